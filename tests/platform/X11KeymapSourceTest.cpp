/*
 * Starts a private Xvfb server, connects a TX11KeymapSource to it and checks the shared layout it
 * fills as the server goes German, French, then two groups switched by locking. Each check replays
 * the emitted keys on TServerView, an xkbcommon view of the server's keymap on a connection of its
 * own, so the keys must really type the text there. A second test checks that an unreachable
 * display gives no source, one log line and an empty layout.
 */
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <xcb/xcb.h>
// The XKB protocol header names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <chrono>
#include <functional>

#include "TypingCheck.h"
#include "X11KeymapSource.h"
#include "XvfbServer.h"

using namespace tandemic;

namespace {

// Keys holds one entry per character of kChars, in order, and each entry lists the keys for that
// character, so é on German has two: the dead accent, then E.
struct TLayoutCase {
    const char* Name;
    std::vector<std::vector<TTypedKey>> Keys;  // for y z @ € é
};

// The same five characters twice: as code points for KeysFor and as UTF-8 for EmittedFor.
const std::u32string kChars = U"yz@€é";
const std::string kText = "yz@€é";

// German has no key for é: its dead acute accent, then e.
const TLayoutCase kGerman{
    "German",
    {{{KEY_Z}}, {{KEY_Y}}, {{KEY_Q, false, true}}, {{KEY_E, false, true}}, {{KEY_EQUAL}, {KEY_E}}}};
// On French, z sits on KEY_W and é has a key of its own, KEY_2, so every character here is a
// single key.
const TLayoutCase kFrench{
    "French", {{{KEY_Y}}, {{KEY_W}}, {{KEY_0, false, true}}, {{KEY_E, false, true}}, {{KEY_2}}}};

// The server's own view, on a connection apart from the one under test.
class TServerView {
public:
    explicit TServerView(const std::string& display)
        : connection_(xcb_connect(display.c_str(), nullptr)),
          context_(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES)) {
        // Enables the XKB extension on this connection, which xkbcommon-x11 needs before it can
        // read the device's keymap or state.
        xkb_x11_setup_xkb_extension(connection_, 1, 0, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                    nullptr, nullptr, nullptr, nullptr);
        device_ = xkb_x11_get_core_keyboard_device_id(connection_);
    }
    ~TServerView() {
        xkb_context_unref(context_);
        xcb_disconnect(connection_);
    }

    // What the keys type on the server's keymap in its present group.
    std::string TextOfKeys(const std::vector<TKeyInput>& keys) {
        // Keymap and state are fetched anew on each call, so a layout set by setxkbmap or a group
        // locked since the last call is seen.
        xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context_, connection_, device_,
                                                            XKB_KEYMAP_COMPILE_NO_FLAGS);
        xkb_state* state = xkb_x11_state_new_from_device(keymap, connection_, device_);
        const std::string text = tandemic::TextOfKeys(state, keys);
        xkb_state_unref(state);
        xkb_keymap_unref(keymap);
        return text;
    }

    void LockGroup(uint8_t group) {
        // The checked request and xcb_request_check wait for the server's answer, so a refused
        // lock fails the test here and not at a later check.
        xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_xkb_latch_lock_state_checked(connection_, XCB_XKB_ID_USE_CORE_KBD, 0,
                                                          0, 1, group, 0, 0, 0));
        ASSERT_EQ(error, nullptr);
    }

private:
    xcb_connection_t* connection_;
    xkb_context* context_;
    int32_t device_ = -1;
};

void ExpectTypes(const IKeyboardLayout& layout, TServerView& server, const TLayoutCase& c) {
    SCOPED_TRACE(c.Name);
    // Checks both the keys chosen for each character and that the emitted sequence types kText on
    // the server; the log must stay empty.
    EXPECT_EQ(KeysFor(layout, kChars), c.Keys);
    std::vector<std::string> log;
    const std::vector<TKeyInput> keys = EmittedFor(layout, kText, &log);
    EXPECT_EQ(server.TextOfKeys(keys), kText);
    EXPECT_TRUE(log.empty()) << log.front();
}

int SetLayout(const std::string& display, const char* layout) {
    return RunProgram({"setxkbmap", "-display", display, "-layout", layout});
}

}  // namespace

// A macro types the characters of the server's layout, and a layout or group changed on the
// server while the program runs is followed.
TEST(X11KeymapSource, TypesTheServersLayoutAndFollowsItsChanges) {
    if (!TXvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed: no X server to test on";
    TXvfbServer server;
    ASSERT_FALSE(server.Display().empty()) << server.Failure();
    const std::string& display = server.Display();
    ASSERT_EQ(SetLayout(display, "de"), 0);

    TSharedKeyboardLayout layout;
    std::vector<std::string> log;
    auto source =
        TX11KeymapSource::Connect(display, layout, [&](const std::string& l) { log.push_back(l); });
    ASSERT_TRUE(source);
    TServerView view(display);
    ExpectTypes(layout, view, kGerman);

    ASSERT_EQ(SetLayout(display, "fr"), 0);
    // Layout changes reach the source only as X events, so FollowUntil pumps it until z maps to
    // the new layout's key: KEY_W means French, KEY_Y German.
    ASSERT_TRUE(FollowUntil(*source, [&] { return KeysFor(layout, U"z")[0].at(0).Code == KEY_W; }));
    ExpectTypes(layout, view, kFrench);

    // Two layouts on the server: the active group decides.
    ASSERT_EQ(SetLayout(display, "de,fr"), 0);
    ASSERT_TRUE(FollowUntil(*source, [&] { return KeysFor(layout, U"z")[0].at(0).Code == KEY_Y; }));
    ExpectTypes(layout, view, kGerman);
    // Group 1 of "de,fr" is French; no new setxkbmap is run.
    view.LockGroup(1);
    ASSERT_TRUE(FollowUntil(*source, [&] { return KeysFor(layout, U"z")[0].at(0).Code == KEY_W; }));
    ExpectTypes(layout, view, kFrench);
    view.LockGroup(0);
    ASSERT_TRUE(FollowUntil(*source, [&] { return KeysFor(layout, U"z")[0].at(0).Code == KEY_Y; }));

    // Each switch, including the return to group 0, logs one line, five in all.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Keyboard layout from the X server: German",
                       "Keyboard layout from the X server: French",
                       "Keyboard layout from the X server: German",
                       "Keyboard layout from the X server: French",
                       "Keyboard layout from the X server: German",
                   }));
}

TEST(X11KeymapSource, NoServerIsNoSource) {
    TSharedKeyboardLayout layout;
    std::vector<std::string> log;
    EXPECT_FALSE(
        TX11KeymapSource::Connect(":-1", layout, [&](const std::string& l) { log.push_back(l); }));
    EXPECT_EQ(
        log,
        (std::vector<std::string>{"Cannot open the X display :-1 to read its keyboard layout"}));
    EXPECT_FALSE(layout.KeyForChar(U'a'));
}
