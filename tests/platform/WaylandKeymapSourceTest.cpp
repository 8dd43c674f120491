/*
 * Runs TWaylandKeymapSource against a small in-process Wayland compositor. It checks that the
 * source takes its layout from the keymap the compositor sends, follows the group the compositor
 * reports and any replacement keymap, and keeps the last layout when a keymap fails to compile.
 * TTestCompositor serves its display on its own thread; the test queues changes on it and then
 * pumps the client with FollowUntil until the layout shows the change. Results are checked by the
 * keys KeysFor picks and by what those keys type on a keymap compiled separately.
 */
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-server.h>
#include <xkbcommon/xkbcommon.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "TypingCheck.h"
#include "WaylandKeymapSource.h"

using namespace tandemic;

namespace {

// Compiles a keymap from the evdev rules and pc105 model for a comma-separated layout list, and
// returns the text the compositor sends.
std::string KeymapText(const char* layouts) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    const xkb_rule_names names{"evdev", "pc105", layouts, nullptr, nullptr};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    std::string result = text;
    std::free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return result;
}

// A compositor with one seat and one keyboard, on its own thread, talking to one client over a
// socket pair. It hands the keymap over as a file descriptor, as compositors do.
class TTestCompositor {
public:
    // The server end of the socket pair becomes the display's only client, and the other end waits
    // for TakeClientFd. The thread starts last, once the display and seat exist.
    explicit TTestCompositor(std::string keymap, bool withSeat = true)
        : display_(wl_display_create()), keymap_(std::move(keymap)) {
        int fds[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
        wl_client_create(display_, fds[0]);
        clientFd_ = fds[1];
        if (withSeat) wl_global_create(display_, &wl_seat_interface, 5, this, BindSeat);
        thread_ = std::thread([this] { Run(); });
    }
    // The thread must be joined before the display is torn down, because Run uses the display
    // until it sees stop_, at most one 10 ms dispatch later.
    ~TTestCompositor() {
        stop_ = true;
        thread_.join();
        // The display does not take its clients with it.
        wl_display_destroy_clients(display_);
        wl_display_destroy(display_);
        if (clientFd_ >= 0) ::close(clientFd_);
    }

    // The client's end of the connection.
    int TakeClientFd() { return std::exchange(clientFd_, -1); }

    // The keymap for keyboards to come and, at once, for those there are.
    void ReplaceKeymap(std::string text) {
        // The change runs on the compositor thread, so keymap_ and keyboards_ are touched only
        // there.
        Post([this, text = std::move(text)] {
            keymap_ = text;
            for (wl_resource* keyboard : keyboards_) SendKeymap(keyboard);
        });
    }
    void SendGroup(uint32_t group) {
        // The group goes in the last argument of the modifiers event, with every modifier mask
        // zero.
        Post([this, group] {
            for (wl_resource* keyboard : keyboards_) {
                wl_keyboard_send_modifiers(keyboard, wl_display_next_serial(display_), 0, 0, 0,
                                           group);
            }
        });
    }

private:
    void Post(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }

    void Run() {
        wl_event_loop* loop = wl_display_get_event_loop(display_);
        while (!stop_) {
            std::vector<std::function<void()>> work;
            {
                std::lock_guard lock(mutex_);
                // Swapping the queue out lets the work run without holding the mutex.
                work.swap(work_);
            }
            for (auto& w : work) w();
            // The first flush sends events the work queued. The 10 ms timeout bounds how long new
            // work and stop_ go unseen. The second flush sends replies to requests just handled.
            wl_display_flush_clients(display_);
            wl_event_loop_dispatch(loop, 10);
            wl_display_flush_clients(display_);
        }
    }

    void SendKeymap(wl_resource* keyboard) {
        const int fd = ::memfd_create("keymap", MFD_CLOEXEC);
        // The size counts the terminating NUL, which pwrite copies from c_str, so the client maps
        // a NUL-terminated keymap of the announced size.
        const size_t size = keymap_.size() + 1;
        ::ftruncate(fd, static_cast<off_t>(size));
        ::pwrite(fd, keymap_.c_str(), size, 0);
        wl_keyboard_send_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                static_cast<uint32_t>(size));
        ::close(fd);
    }

    // Creating a keyboard registers it, sends it the current keymap, and lets its resource
    // destructor remove it from keyboards_.
    static void BindSeat(wl_client* client, void* data, uint32_t version, uint32_t id) {
        static const struct wl_seat_interface kSeat {
            [](wl_client*, wl_resource*, uint32_t) {},
                [](wl_client* client, wl_resource* seat, uint32_t id) {
                    auto* self = static_cast<TTestCompositor*>(wl_resource_get_user_data(seat));
                    wl_resource* keyboard = wl_resource_create(client, &wl_keyboard_interface,
                                                               wl_resource_get_version(seat), id);
                    static const struct wl_keyboard_interface kKeyboard {
                        [](wl_client*, wl_resource* r) { wl_resource_destroy(r); }
                    };
                    wl_resource_set_implementation(keyboard, &kKeyboard, self, [](wl_resource* r) {
                        auto* self = static_cast<TTestCompositor*>(wl_resource_get_user_data(r));
                        std::erase(self->keyboards_, r);
                    });
                    self->keyboards_.push_back(keyboard);
                    self->SendKeymap(keyboard);
                },
                [](wl_client*, wl_resource*, uint32_t) {},
                [](wl_client*, wl_resource* r) { wl_resource_destroy(r); },
        };
        wl_resource* seat = wl_resource_create(client, &wl_seat_interface, version, id);
        wl_resource_set_implementation(seat, &kSeat, data, nullptr);
        wl_seat_send_capabilities(seat, WL_SEAT_CAPABILITY_KEYBOARD | WL_SEAT_CAPABILITY_POINTER);
    }

    wl_display* display_;
    // Compositor thread only, once it runs.
    std::string keymap_;
    std::vector<wl_resource*> keyboards_;
    int clientFd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::function<void()>> work_;
};

// What the emitted keys type on a keymap compiled apart from the one under test.
std::string TypedOn(const char* layouts, uint32_t group, const IKeyboardLayout& layout,
                    const std::string& text) {
    // Locks the group as the layout with no modifiers set, then replays the emitted keys; the
    // tests expect the original text back.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    const xkb_rule_names names{"evdev", "pc105", layouts, nullptr, nullptr};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_state* state = xkb_state_new(keymap);
    xkb_state_update_mask(state, 0, 0, 0, 0, 0, group);
    const std::string typed = TextOfKeys(state, EmittedFor(layout, text));
    xkb_state_unref(state);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return typed;
}

// German swaps Y and Z, puts @ and € on AltGr with Q and E, and types é as a dead key on =
// followed by E. French puts z on W, @ on AltGr 0 and é on the 2 key.
const std::vector<std::vector<TTypedKey>> kGermanKeys{
    {{KEY_Z}}, {{KEY_Y}}, {{KEY_Q, false, true}}, {{KEY_E, false, true}}, {{KEY_EQUAL}, {KEY_E}}};
const std::vector<std::vector<TTypedKey>> kFrenchKeys{
    {{KEY_Y}}, {{KEY_W}}, {{KEY_0, false, true}}, {{KEY_E, false, true}}, {{KEY_2}}};

}  // namespace

// The keymap arrives as a file descriptor; the group comes from the keyboard's modifiers, and a
// new keymap replaces the old one while the program runs.
TEST(WaylandKeymapSource, FollowsTheCompositorsKeymapAndGroup) {
    // The keymap holds German then French. Group 0 is checked right after ConnectToFd, so the
    // keymap must already have been read by then.
    TTestCompositor compositor(KeymapText("de,fr"));
    TSharedKeyboardLayout layout;
    std::vector<std::string> log;
    auto source = TWaylandKeymapSource::ConnectToFd(
        compositor.TakeClientFd(), layout, [&](const std::string& l) { log.push_back(l); });
    ASSERT_TRUE(source);
    EXPECT_EQ(KeysFor(layout, U"yz@€é"), kGermanKeys);
    EXPECT_EQ(TypedOn("de,fr", 0, layout, "yz@€é"), "yz@€é");

    compositor.SendGroup(1);
    ASSERT_TRUE(FollowUntil(*source, [&] { return KeysFor(layout, U"z")[0].at(0).Code == KEY_W; }));
    EXPECT_EQ(KeysFor(layout, U"yz@€é"), kFrenchKeys);
    EXPECT_EQ(TypedOn("de,fr", 1, layout, "yz@€é"), "yz@€é");

    compositor.ReplaceKeymap(KeymapText("de"));
    ASSERT_TRUE(FollowUntil(*source, [&] { return KeysFor(layout, U"z")[0].at(0).Code == KEY_Y; }));
    EXPECT_EQ(KeysFor(layout, U"yz@€é"), kGermanKeys);

    // A keymap that does not compile leaves the last one in use.
    compositor.ReplaceKeymap("xkb_keymap { this is not a keymap");
    // A keymap that fails only adds a fourth log line, so waiting on the log shows it was read.
    ASSERT_TRUE(FollowUntil(*source, [&] { return log.size() == 4; }));
    EXPECT_EQ(KeysFor(layout, U"yz@€é"), kGermanKeys);

    EXPECT_EQ(log, (std::vector<std::string>{
                       "Keyboard layout from the Wayland compositor: German",
                       "Keyboard layout from the Wayland compositor: French",
                       "Keyboard layout from the Wayland compositor: German",
                       "The Wayland compositor's keymap cannot be read; the keyboard layout stays "
                       "as it was",
                   }));
}

TEST(WaylandKeymapSource, ACompositorWithoutKeyboardIsNoSource) {
    // Without a seat, ConnectToFd yields no source, logs why and leaves the shared layout empty.
    TTestCompositor compositor(KeymapText("de"), false);
    TSharedKeyboardLayout layout;
    std::vector<std::string> log;
    EXPECT_FALSE(TWaylandKeymapSource::ConnectToFd(
        compositor.TakeClientFd(), layout, [&](const std::string& l) { log.push_back(l); }));
    EXPECT_EQ(log, (std::vector<std::string>{"The Wayland compositor gives no keymap"}));
    EXPECT_FALSE(layout.KeyForChar(U'a'));
}
