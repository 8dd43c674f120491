// The keyboard hook on the kernel's evdev and uinput: the halves' keyboard nodes grabbed, every
// key passed on through "Tandemic virtual keyboard", the LEDs the system sets passed back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "EvdevNodes.h"
#include "GuestHalf.h"
#include "InputEvents.h"
#include "LinuxInputBackend.h"
#include "WorkThread.h"

namespace tandemic::system {
namespace {

using namespace std::chrono_literals;

// The hook's verdict of the checks: every key goes on.
TKeyHookFunc AllKeysPass() {
    return [](const TKeyHookEvent&) { return kKeyPass; };
}

// The program's route with its debug log off: F13 to F24 special, as its key table makes them for
// a layout with macros on them, and no word to the GUI thread of other keys. The checks tap other
// keys.
TKeyRoutePtr FunctionKeysSpecial() {
    auto route = std::make_shared<TKeyRoute>();
    for (size_t vk = 0x7C; vk <= 0x87; ++vk) route->Special[vk] = true;
    route->TellPassed = false;
    return route;
}

struct HookCheck : ::testing::Test {
    TWorkThread gui;
    std::mutex logMutex;
    std::condition_variable logChanged;
    std::vector<std::string> log;
    std::unique_ptr<TLinuxInputBackend> backend;

    void StartHook() {
        backend = std::make_unique<TLinuxInputBackend>(gui, [this](const std::string& line) {
            std::cout << "  hook: " << line << std::endl;
            std::lock_guard lock(logMutex);
            log.push_back(line);
            logChanged.notify_all();
        });
        bool started = false;
        gui.InvokeAndWait([&] {
            backend->Keys().SetRoute(FunctionKeysSpecial());
            started = backend->Keys().Start(AllKeysPass());
        });
        ASSERT_TRUE(started);
        SettleUdev();
    }

    // Waits until `times` hook log lines contain `text`.
    bool Logged(const std::string& text, std::chrono::milliseconds timeout = 10s,
                size_t times = 1) {
        std::unique_lock lock(logMutex);
        return logChanged.wait_for(lock, timeout, [&] {
            return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const auto& line) {
                       return line.find(text) != std::string::npos;
                   })) >= times;
        });
    }

    void TearDown() override {
        if (backend) gui.InvokeAndWait([this] { backend->Keys().Stop(); });
        backend.reset();
    }
};

// A tap of `usage` on the half must come out of the virtual keyboard as `code` down and up.
void ExpectTap(GuestHalf& half, EventNode& virtualKeyboard, const std::string& usage, int code) {
    half.Command("tap " + usage);
    const auto down = virtualKeyboard.NextKey(3s);
    ASSERT_TRUE(down) << "no key from the virtual keyboard";
    EXPECT_EQ(down->code, code);
    EXPECT_EQ(down->value, 1);
    const auto up = virtualKeyboard.NextKey(3s);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->code, code);
    EXPECT_EQ(up->value, 0);
}

TEST_F(HookCheck, KeysOfHalvesComeOutOfTheVirtualKeyboardOnly) {
    GuestHalf left("Tandemic Glide - Left", GuestHalf::Shape::OneInterface);
    StartHook();
    ASSERT_TRUE(Logged("Taking the keys of"));
    EventNode virtualKeyboard(VirtualKeyboardNode());
    ASSERT_TRUE(virtualKeyboard.valid()) << "no Tandemic virtual keyboard";
    EventNode leftNode(HalfKeyboardNode("Tandemic Glide - Left"));
    ASSERT_TRUE(leftNode.valid()) << "no keyboard node of the left half";

    ExpectTap(left, virtualKeyboard, "04", KEY_A);
    EXPECT_FALSE(leftNode.NextKey(300ms)) << "a key leaked through " << leftNode.path();

    // A half plugged in while the hook runs is taken too, also one with split interfaces.
    GuestHalf right("Tandemic Crest - Right", GuestHalf::Shape::Split);
    ASSERT_TRUE(Logged("(Tandemic Crest - Right"));
    EventNode rightNode(HalfKeyboardNode("Tandemic Crest - Right"));
    ASSERT_TRUE(rightNode.valid());
    ExpectTap(right, virtualKeyboard, "05", KEY_B);
    EXPECT_FALSE(rightNode.NextKey(300ms)) << "a key leaked through " << rightNode.path();

    // Modifiers keep their side.
    const std::vector<std::pair<int, int>> chord = {
        {KEY_LEFTSHIFT, 1}, {KEY_RIGHTALT, 1},  {KEY_RIGHTCTRL, 1}, {KEY_A, 1},
        {KEY_A, 0},         {KEY_RIGHTCTRL, 0}, {KEY_RIGHTALT, 0},  {KEY_LEFTSHIFT, 0}};
    for (const char* command :
         {"press E1", "press E6", "press E4", "tap 04", "release E4", "release E6", "release E1"}) {
        right.Command(command);
    }
    for (const auto& [code, value] : chord) {
        const auto event = virtualKeyboard.NextKey(3s);
        ASSERT_TRUE(event);
        EXPECT_EQ(std::make_pair(static_cast<int>(event->code), event->value),
                  std::make_pair(code, value));
    }

    // Unplugged while keys are held: none may stay down on the virtual keyboard.
    right.Command("press E0");
    right.Command("press 06");
    for (int code : {KEY_LEFTCTRL, KEY_C}) {
        const auto held = virtualKeyboard.NextKey(3s);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->code, code);
        EXPECT_EQ(held->value, 1);
    }
    right.Command("unplug");
    std::vector<int> released;
    while (const auto event = virtualKeyboard.NextKey(1s)) {
        if (event->value == 0) released.push_back(event->code);
    }
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (std::vector<int>{KEY_LEFTCTRL, KEY_C}));
    EXPECT_TRUE(virtualKeyboard.KeysDown().empty());

    // Plugged in again, it is taken again.
    right.Command("plug");
    right.WaitUntilPlugged();
    ASSERT_TRUE(Logged("(Tandemic Crest - Right", 10s, 2));
    EventNode replugged(HalfKeyboardNode("Tandemic Crest - Right"));
    ASSERT_TRUE(replugged.valid());
    ExpectTap(right, virtualKeyboard, "07", KEY_D);
    EXPECT_FALSE(replugged.NextKey(300ms)) << "a key leaked through " << replugged.path();

    // Caps Lock set on the virtual keyboard (as the desktop does) reaches the half's LEDs.
    left.Discard("led ");
    virtualKeyboard.Write(EV_LED, LED_CAPSL, 1);
    EXPECT_TRUE(left.WaitFor("led 02", 3s)) << "the half's Caps Lock LED stayed off";
    left.Discard("led ");
    virtualKeyboard.Write(EV_LED, LED_CAPSL, 0);
    EXPECT_TRUE(left.WaitFor("led 00", 3s)) << "the half's Caps Lock LED stayed on";
}

// A key held while the hook starts went down to the system, so its release must go there too;
// the half is taken from then on.
TEST_F(HookCheck, HalfWithAKeyHeldAtStartIsTakenOnceReleased) {
    GuestHalf half("Tandemic Glide - Left", GuestHalf::Shape::OneInterface);
    EventNode own(HalfKeyboardNode("Tandemic Glide - Left"));
    ASSERT_TRUE(own.valid());
    half.Command("press 04");
    const auto pressed = own.NextKey(3s);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(pressed->value, 1);

    StartHook();
    ASSERT_TRUE(Logged("once its keys are released"));
    EventNode virtualKeyboard(VirtualKeyboardNode());
    ASSERT_TRUE(virtualKeyboard.valid());
    half.Command("release 04");
    std::optional<input_event> released;
    do {
        released = own.NextKey(3s);
    } while (released && released->value == 2);  // the system's auto-repeat while it was held
    ASSERT_TRUE(released) << "the release never reached the system";
    EXPECT_EQ(released->code, KEY_A);
    EXPECT_EQ(released->value, 0);
    EXPECT_FALSE(virtualKeyboard.NextKey(300ms)) << "a release of a key the system never saw";

    ExpectTap(half, virtualKeyboard, "05", KEY_B);
    EXPECT_FALSE(own.NextKey(300ms)) << "a key leaked through " << own.path();
}

// The mice stopping while the keys go on (as at the end of a run, before the keys stop) close
// what was read for its mouse alone and open nothing again; the keys still come through.
TEST_F(HookCheck, StoppingTheMiceWhileTheKeysGoOnOpensNoNodeAgain) {
    GuestHalf left("Tandemic Glide - Left", GuestHalf::Shape::OneInterface);
    GuestHalf right("Tandemic Crest - Right", GuestHalf::Shape::Split);
    StartHook();
    bool started = false;
    gui.InvokeAndWait([&] { started = backend->Mice().Start([](const TRawMouseRecord&) {}); });
    ASSERT_TRUE(started);
    ASSERT_TRUE(Logged("Reading the mouse of"));
    const auto opened = [this] {
        std::lock_guard lock(logMutex);
        return std::count_if(log.begin(), log.end(), [](const std::string& line) {
            return line.rfind("Taking the keys of", 0) == 0 ||
                   line.rfind("Reading the mouse of", 0) == 0;
        });
    };
    const auto before = opened();
    gui.InvokeAndWait([&] { backend->Mice().Stop(); });
    EventNode virtualKeyboard(VirtualKeyboardNode());
    ASSERT_TRUE(virtualKeyboard.valid());
    ExpectTap(left, virtualKeyboard, "04", KEY_A);
    ExpectTap(right, virtualKeyboard, "05", KEY_B);
    EXPECT_EQ(opened(), before) << "a node was opened again when the mice stopped";
}

// The minimal forwarder (key_forwarder beside this binary) on one node, until destroyed.
class Forwarder {
public:
    static constexpr const char* kName = "Minimal key forwarder";

    explicit Forwarder(const std::string& node) {
        int fromChild[2];
        if (::pipe2(fromChild, O_CLOEXEC) != 0) return;
        const std::string program = BinaryFolder() + "/key_forwarder";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fromChild[1], STDOUT_FILENO);
            ::execl(program.c_str(), program.c_str(), node.c_str(), kName, nullptr);
            ::_exit(127);
        }
        ::close(fromChild[1]);
        char line[16] = {};
        const ssize_t n = ::read(fromChild[0], line, sizeof line - 1);
        ::close(fromChild[0]);
        ready_ = n > 0 && std::string(line).rfind("ready", 0) == 0;
    }
    ~Forwarder() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    Forwarder(const Forwarder&) = delete;
    Forwarder& operator=(const Forwarder&) = delete;

    bool ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

// Taps A on the half `taps` times; appends, per tap but the first `unmeasured` (while the new
// reader and device settle), the time from the half's report to the key-down on `output`, in ms.
void MeasureTaps(GuestHalf& half, EventNode& output, int taps, int unmeasured,
                 std::vector<double>& milliseconds) {
    // A loaded guest may hold the key long enough for the system's auto-repeat.
    const auto nextChange = [&output] {
        auto key = output.NextKey(3s);
        while (key && key->value == 2) key = output.NextKey(3s);
        return key;
    };
    for (int i = 0; i < taps; ++i) {
        half.Command("tap 04");
        const auto sent = half.WaitFor("input ");
        half.WaitFor("input ");
        const auto down = nextChange();
        const auto up = nextChange();
        ASSERT_TRUE(sent && down && up) << "a tap did not come through " << output.path();
        ASSERT_EQ(down->value, 1);
        const double at = static_cast<double>(down->input_event_sec) * 1e3 +
                          static_cast<double>(down->input_event_usec) / 1e3;
        if (i >= unmeasured) milliseconds.push_back(at - std::stod(sent->substr(6)) / 1e6);
    }
}

struct LatencyFigures {
    double median;
    double p99;
};

LatencyFigures Figures(std::vector<double> milliseconds) {
    std::sort(milliseconds.begin(), milliseconds.end());
    return {milliseconds[milliseconds.size() / 2], milliseconds[milliseconds.size() * 99 / 100]};
}

// Our hook against the minimal forwarder, in alternating rounds on the same half, so that both
// meet the same load of the emulated guest.
TEST_F(HookCheck, KeyLatencyFromUhidToTheVirtualKeyboard) {
    // Short rounds, so that both meet the same swings of the host's load.
    constexpr int kRounds = 16;
    constexpr int kTapsPerRound = 22;
    constexpr int kUnmeasured = 2;
    GuestHalf half("Tandemic Glide - Left", GuestHalf::Shape::OneInterface);
    const std::string halfNode = HalfKeyboardNode("Tandemic Glide - Left");
    ASSERT_FALSE(halfNode.empty());

    std::vector<double> ours;
    std::vector<double> forwarded;
    for (int round = 0; round < kRounds; ++round) {
        {
            Forwarder forwarder(halfNode);
            ASSERT_TRUE(forwarder.ready()) << "the forwarder did not start";
            SettleUdev();
            EventNode output(FindEventNode([](libevdev* dev) {
                return std::string(libevdev_get_name(dev)) == Forwarder::kName;
            }));
            ASSERT_TRUE(output.valid()) << "no node of the forwarder's device";
            MeasureTaps(half, output, kTapsPerRound, kUnmeasured, forwarded);
        }
        if (round == 0) {
            StartHook();
        } else {
            bool started = false;
            gui.InvokeAndWait([&] { started = backend->Keys().Start(AllKeysPass()); });
            ASSERT_TRUE(started);
        }
        ASSERT_TRUE(Logged("Taking the keys of", 10s, static_cast<size_t>(round) + 1));
        EventNode virtualKeyboard(VirtualKeyboardNode());
        ASSERT_TRUE(virtualKeyboard.valid());
        MeasureTaps(half, virtualKeyboard, kTapsPerRound, kUnmeasured, ours);
        gui.InvokeAndWait([this] { backend->Keys().Stop(); });
    }
    const LatencyFigures hook = Figures(ours);
    const LatencyFigures minimal = Figures(forwarded);
    std::printf(
        "key latency, /dev/uhid write to the output device's key-down (%zu taps each, %d "
        "alternating rounds, in the guest):\n"
        "  hook:      median %.2f ms, p99 %.2f ms\n"
        "  forwarder: median %.2f ms, p99 %.2f ms\n"
        "  hook median %.2fx the forwarder's, hook p99 the forwarder's %+.2f ms\n",
        ours.size(), kRounds, hook.median, hook.p99, minimal.median, minimal.p99,
        hook.median / minimal.median, hook.p99 - minimal.p99);
}

}  // namespace
}  // namespace tandemic::system
