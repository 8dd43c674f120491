#include <gtest/gtest.h>

#include <condition_variable>
#include <ctime>
#include <deque>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "ClassRawInput.h"
#include "ClassTandemic.h"
#include "EvdevTestSupport.h"
#include "InputPump.h"
#include "SimulatedInputPlatform.h"
#include "TandemicActions.h"
#include "TandemicKeyEngine.h"
#include "TempFolder.h"
#include "WorkThread.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

constexpr TEv kSyn{EV_SYN, SYN_REPORT, 0};

// The reader thread over a pipe node; the virtual keyboard and pointer are pipes too. The
// simulated dispatcher runs the GUI work on the reader thread, so a key that comes out of the
// keyboard pipe has been through the handler.
class InputPumpTest : public ::testing::Test {
protected:
    TPipe node{true};
    TPipe keyboard;
    TPipe pointer;
    TSimulatedGuiDispatcher gui;
    TUinputOutput output{TEventWriter(keyboard.write), TEventWriter(pointer.write)};
    std::mutex mutex;
    std::vector<TKeyHookEvent> asked;
    std::vector<TKeyHookEvent> told;
    std::vector<char> order;  // 'k' a key, 'm' a mouse record, as the GUI thread got them
    std::vector<TRawMouseRecord> records;

    // F13 is swallowed, everything else passes, unless the test chooses otherwise.
    std::function<int32_t(const TKeyHookEvent&)> verdict = [](const TKeyHookEvent& e) {
        return e.VirtualKey == 0x7C ? kKeySwallow : kKeyPass;
    };

    void StartPump(TInputPump& pump, TEvdevTranslator::Options options,
                   std::unique_ptr<TEventReader> reader = nullptr, bool grabWhenReleased = false) {
        pump.SetKeyHandler(
            [this](const TKeyHookEvent& e) {
                std::lock_guard lock(mutex);
                asked.push_back(e);
                order.push_back('k');
                return verdict(e);
            },
            [this](const TKeyHookEvent& e) {
                std::lock_guard lock(mutex);
                told.push_back(e);
                order.push_back('k');
            });
        pump.SetMouseReceiver([this](const TRawMouseRecord& r) {
            std::lock_guard lock(mutex);
            records.push_back(r);
            order.push_back('m');
        });
        if (!reader) reader = std::make_unique<TFdEventReader>(node.TakeRead());
        pump.AddNode(std::move(reader), options, grabWhenReleased);
        pump.Start();
    }

    // Starts the pump, waits until `count` mouse records reached the GUI thread (2 s at most),
    // stops it and returns what came.
    std::vector<TRawMouseRecord> RunUntilRecords(TInputPump& pump, size_t count) {
        {
            std::lock_guard lock(mutex);
            records.clear();
        }
        pump.SetMouseReceiver([this](const TRawMouseRecord& r) {
            std::lock_guard lock(mutex);
            records.push_back(r);
        });
        pump.Start();
        for (int i = 0; i < 2000; ++i) {
            {
                std::lock_guard lock(mutex);
                if (records.size() >= count) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        pump.Stop();
        std::lock_guard lock(mutex);
        return records;
    }

    static std::vector<input_event> Press(uint16_t code, int32_t value) {
        return {Ev(EV_MSC, MSC_SCAN, 0), Ev(EV_KEY, code, value), Syn()};
    }
};

// A node that knows which keys are held, as libevdev does, and counts its grabs.
class THeldKeysReader : public TFdEventReader {
public:
    THeldKeysReader(int fd, std::set<uint16_t> held, bool grabWorks)
        : TFdEventReader(fd), held_(std::move(held)), grabWorks_(grabWorks) {}

    Status Next(input_event& event) override {
        const Status status = TFdEventReader::Next(event);
        if (status == Status::Event && event.type == EV_KEY) {
            if (event.value == 0) held_.erase(event.code);
            if (event.value == 1) held_.insert(event.code);
        }
        return status;
    }
    bool KeysHeld() const override { return !held_.empty(); }
    bool Grab() override {
        ++*grabs;
        return grabWorks_;
    }

    std::shared_ptr<std::atomic<int>> grabs = std::make_shared<std::atomic<int>>(0);

private:
    std::set<uint16_t> held_;
    bool grabWorks_;
};

// The pump as the engine's key source, the way the Linux backend offers it.
class TPumpKeys : public IKeySource {
public:
    explicit TPumpKeys(TInputPump& pump) : pump_(pump) {}
    using IKeySource::Start;
    bool Start(TKeyHookFunc decide, TKeySeenFunc told) override {
        pump_.SetKeyHandler(std::move(decide), std::move(told));
        return started_ = true;
    }
    void SetRoute(TKeyRoutePtr route) override { pump_.SetKeyRoute(std::move(route)); }
    int64_t TakeUntoldCount() override { return pump_.TakeUntoldKeyCount(); }
    void Stop() override {
        pump_.SetKeyHandler(nullptr);
        started_ = false;
    }
    bool Started() const override { return started_; }
    std::optional<bool> NumLockOn() const override { return std::nullopt; }

private:
    TInputPump& pump_;
    bool started_ = false;
};

class TUserFolderHost : public IModelHost {
public:
    explicit TUserFolderHost(std::string folder) : folder_(std::move(folder)) {}
    std::string DeviceType() const override { return "Tandemic Glide"; }
    std::string ProductLayoutsFolder() const override { return folder_; }

private:
    std::string folder_;
};

// A model with a macro "abc" on F13 in the default layer, its key engine with the hook in
// place, and the pump that is the engine's key source: it hands keys to a GUI thread of its
// own and waits `keyTimeout` for a special key's verdict. `seen` lists the virtual keys the
// model heard.
struct TMacroOnF13 {
    TMacroOnF13(TUinputOutput& output, std::chrono::milliseconds keyTimeout)
        : pump(guiThread, output, keyTimeout) {
        model.Host = &host;
        layout = model.CreateLayout("Mine", "", "Standard");
        if (layout == nullptr) return;
        layout->Layer = kLayerDefault;
        TTandemicLayoutItem& f13 = layout->Items[40];
        f13.action = kaMacro;
        f13.keyType = 1;
        f13.keyCode = 0x68;
        f13.strsetting1 = "abc";
        model.RebuildKeyTable();
        model.OnKeyEvent = [this](TKeyHookEvent& e) { seen.push_back(e.VirtualKey); };
        hookInstalled = engine.Hook.Install();
    }
    bool Ready() const { return layout != nullptr && hookInstalled; }

    TempFolder temp;
    TUserFolderHost host{(temp.path() / "user").string() + "/"};
    TWorkThread guiThread;
    TInputPump pump;
    TPumpKeys keys{pump};
    TSimulatedInputPlatform platform;
    TTandemic model;
    TRawInputCapture rawInput{&platform.Mice};
    TTandemicKeyEngine engine{model, rawInput,
                              TInputPlatformRefs{keys, platform.Sink, platform.Layout,
                                                 platform.Clipboard, platform.Clock}};
    TTandemicLayout* layout = nullptr;
    bool hookInstalled = false;
    std::vector<int32_t> seen;
};

TKeyRoutePtr RouteOf(std::initializer_list<int32_t> special) {
    auto route = std::make_shared<TKeyRoute>();
    for (const int32_t vk : special) route->Special[static_cast<size_t>(vk)] = true;
    return route;
}

}  // namespace

// The GUI thread writes a layout file for a key edit and then stays busy until the test lets
// it go. Meanwhile an ordinary key of a half goes out at once; a special key waits for the GUI
// thread, and so does the key pressed after it on the same half, but not a key of the other
// half. Afterwards the model has heard of every key, each half's in the order pressed.
TEST_F(InputPumpTest, AKeyEditOrABusyGuiThreadDelaysNoOrdinaryKey) {
    TMacroOnF13 macro(output, kKeyVerdictTimeout);
    ASSERT_TRUE(macro.Ready());

    TPipe right(true);
    macro.pump.AddNode(std::make_unique<TFdEventReader>(node.TakeRead()), {3, true, false, false});
    macro.pump.AddNode(std::make_unique<TFdEventReader>(right.TakeRead()), {4, true, false, false});
    macro.pump.Start();

    std::promise<void> editDone, letGo;
    std::shared_future<void> letGoFuture = letGo.get_future().share();
    std::atomic<bool> busy{true};
    macro.guiThread.Post([&] {
        macro.layout->Items[7].desc = "edited";
        EXPECT_TRUE(macro.model.SaveLayout(*macro.layout));
        editDone.set_value();
        letGoFuture.wait();
        busy = false;
    });
    editDone.get_future().wait();

    node.Send(Press(KEY_A, 1));
    EXPECT_EQ(Strip(keyboard.Receive(2)), (std::vector<TEv>{{EV_KEY, KEY_A, 1}, kSyn}));
    node.Send(Press(KEY_F13, 1));
    node.Send(Press(KEY_B, 1));
    right.Send(Press(KEY_C, 1));
    EXPECT_EQ(Strip(keyboard.Receive(2)), (std::vector<TEv>{{EV_KEY, KEY_C, 1}, kSyn}));
    EXPECT_TRUE(busy);

    letGo.set_value();
    // F13 is swallowed; B follows it once decided.
    EXPECT_EQ(Strip(keyboard.Receive(2)), (std::vector<TEv>{{EV_KEY, KEY_B, 1}, kSyn}));
    macro.pump.Stop();
    macro.guiThread.InvokeAndWait([&] {
        EXPECT_EQ(macro.model.PendingActions, std::vector<std::string>{"abc"});
        EXPECT_EQ(macro.model.KeyEventCount, 4);
        std::vector<int32_t> left;
        for (const int32_t vk : macro.seen) {
            if (vk != 0x43) left.push_back(vk);
        }
        EXPECT_EQ(left, (std::vector<int32_t>{0x41, 0x7C, 0x42}));
        EXPECT_EQ(macro.seen.size(), 4u);
        macro.engine.Hook.Uninstall();
    });
}

// The keys of one frame (a chord the half reports at once) go out as one frame; a special key
// in a frame holds back only what comes after it.
TEST_F(InputPumpTest, AFrameOfKeysGoesOutAsOneFrame) {
    TInputPump pump(gui, output);
    pump.SetKeyRoute(RouteOf({0x7C}));
    StartPump(pump, {3, true, false, false});
    node.Send({Ev(EV_KEY, KEY_LEFTSHIFT, 1), Ev(EV_KEY, KEY_A, 1), Syn()});
    EXPECT_EQ(Strip(keyboard.Receive(3)),
              (std::vector<TEv>{{EV_KEY, KEY_LEFTSHIFT, 1}, {EV_KEY, KEY_A, 1}, kSyn}));
    node.Send({Ev(EV_KEY, KEY_B, 1), Ev(EV_KEY, KEY_F13, 1), Ev(EV_KEY, KEY_C, 1), Syn()});
    EXPECT_EQ(Strip(keyboard.Receive(4)),
              (std::vector<TEv>{{EV_KEY, KEY_B, 1}, kSyn, {EV_KEY, KEY_C, 1}, kSyn}));
    pump.Stop();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].VirtualKey, 0x7C);
    EXPECT_EQ(told.size(), 4u);
}

// A key and a motion in one frame of a node: the GUI thread gets the key first, as it was
// pressed before the frame ended; a grabbed pointer waits behind it like a later key.
TEST_F(InputPumpTest, AKeyReachesTheGuiThreadBeforeTheMotionOfItsFrame) {
    gui.SetHolding(true);
    TInputPump pump(gui, output);
    pump.SetKeyRoute(RouteOf({0x7C}));
    StartPump(pump, {8, true, true, true});
    node.Send({Ev(EV_KEY, KEY_F13, 1), Ev(EV_REL, REL_X, 4), Syn()});
    while (gui.PendingCount() < 2) std::this_thread::yield();
    pollfd waiting{pointer.read, POLLIN, 0};
    EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "the pointer went ahead of the key";
    gui.SetHolding(false);
    ASSERT_EQ(gui.RunPending(), 2u);
    EXPECT_EQ(Strip(pointer.Receive(2)), (std::vector<TEv>{{EV_REL, REL_X, 4}, kSyn}));
    pump.Stop();
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(order, (std::vector<char>{'k', 'm'}));
}

// Keys read in one go with a special key of the same node, behind it, wait for its verdict
// just as keys read after it do.
TEST_F(InputPumpTest, AKeyReadTogetherWithASpecialKeyBeforeItWaitsForIt) {
    gui.SetHolding(true);
    TInputPump pump(gui, output);
    pump.SetKeyRoute(RouteOf({0x7C}));
    StartPump(pump, {3, true, false, false});
    std::vector<input_event> frames = Press(KEY_F13, 1);
    for (const input_event& e : Press(KEY_A, 1)) frames.push_back(e);
    node.Send(frames);
    // The verdict asked for F13, and A told.
    while (gui.PendingCount() < 2) std::this_thread::yield();
    pollfd waiting{keyboard.read, POLLIN, 0};
    EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "A went ahead of F13";
    gui.SetHolding(false);
    gui.RunPending();
    EXPECT_EQ(Strip(keyboard.Receive(2)), (std::vector<TEv>{{EV_KEY, KEY_A, 1}, kSyn}));
    pump.Stop();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].VirtualKey, 0x7C);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].VirtualKey, 0x41);
}

TEST_F(InputPumpTest, SwallowedKeysAreDroppedAndPassedKeysResent) {
    TInputPump pump(gui, output);
    StartPump(pump, {3, true, false, false});
    node.Send(Press(KEY_F13, 1));  // swallowed
    node.Send(Press(KEY_A, 1));
    node.Send(Press(KEY_PROG1, 1));  // no virtual key: passes without asking
    node.Send(Press(KEY_A, 2));
    EXPECT_EQ(
        Strip(keyboard.Receive(6)),
        (std::vector<TEv>{
            {EV_KEY, KEY_A, 1}, kSyn, {EV_KEY, KEY_PROG1, 1}, kSyn, {EV_KEY, KEY_A, 2}, kSyn}));
    pump.Stop();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].VirtualKey, 0x7C);
    EXPECT_EQ(asked[1].VirtualKey, 0x41);
    EXPECT_TRUE(asked[2].KeyDown);
}

TEST_F(InputPumpTest, AKeyWhoseVerdictDoesNotComeInTimePasses) {
    gui.SetHolding(true);
    TInputPump pump(gui, output, std::chrono::milliseconds(0));
    StartPump(pump, {3, true, false, false});
    node.Send(Press(KEY_F13, 1));
    EXPECT_EQ(Strip(keyboard.Receive(2)), (std::vector<TEv>{{EV_KEY, KEY_F13, 1}, kSyn}));
    pump.Stop();
    // Once the GUI thread is free it hears of the key as of one passed on; the handler, whose
    // verdict would come too late, never gets it.
    EXPECT_EQ(gui.RunPending(), 1u);
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].VirtualKey, 0x7C);
}

TEST_F(InputPumpTest, MouseRecordsGoToTheGuiThreadAndAGrabbedNodeKeepsThePointerMoving) {
    TInputPump pump(gui, output);
    StartPump(pump, {8, true, true, true});
    node.Send({Ev(EV_REL, REL_X, 6), Ev(EV_REL, REL_Y, -2), Syn()});
    node.Send({Ev(EV_KEY, BTN_LEFT, 1), Syn()});
    EXPECT_EQ(Strip(pointer.Receive(5)),
              (std::vector<TEv>{
                  {EV_REL, REL_X, 6}, {EV_REL, REL_Y, -2}, kSyn, {EV_KEY, BTN_LEFT, 1}, kSyn}));
    pump.Stop();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].DeviceHandle, 8);
    EXPECT_EQ(records[0].LastX, 6);
    EXPECT_EQ(records[1].ButtonFlags, kRawLeftDown);
}

TEST_F(InputPumpTest, ANodeThatGoesAwayIsDropped) {
    TInputPump pump(gui, output);
    StartPump(pump, {4, true, false, false});
    EXPECT_EQ(pump.NodeHandles(), (std::vector<int64_t>{4}));
    node.Send(Press(KEY_B, 1));
    node.CloseWrite();
    keyboard.Receive(2);
    for (int i = 0; i < 2000 && !pump.NodeHandles().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(pump.NodeHandles().empty());
    pump.Stop();
    EXPECT_FALSE(pump.Running());
}

// A release is swallowed only when its press did not reach our keyboard: a press that went
// out (here on a time-out of its verdict) is always released there, or the key would repeat.
TEST_F(InputPumpTest, TheReleaseOfAKeyPressedOnOurKeyboardAlwaysGoesOut) {
    verdict = [](const TKeyHookEvent& e) {
        return !e.KeyDown || e.VirtualKey == 0x7C ? kKeySwallow : kKeyPass;
    };
    TInputPump pump(gui, output);
    StartPump(pump, {3, true, false, false});
    node.Send(Press(KEY_A, 1));
    node.Send(Press(KEY_A, 0));    // swallowed, but A is down on our keyboard
    node.Send(Press(KEY_F13, 1));  // swallowed
    node.Send(Press(KEY_F13, 0));  // swallowed: F13 never went down there
    node.Send(Press(KEY_B, 1));
    EXPECT_EQ(Strip(keyboard.Receive(6)),
              (std::vector<TEv>{
                  {EV_KEY, KEY_A, 1}, kSyn, {EV_KEY, KEY_A, 0}, kSyn, {EV_KEY, KEY_B, 1}, kSyn}));
    pump.Stop();
    EXPECT_EQ(asked.size(), 5u);
}

// A half unplugged (or closed) with keys held: they are released on our keyboard, and its
// held Alt no longer makes the other half's keys system keys.
TEST_F(InputPumpTest, ANodeRemovedWithKeysHeldReleasesThem) {
    TInputPump pump(gui, output);
    StartPump(pump, {3, true, false, false});
    node.Send(Press(KEY_LEFTALT, 1));
    node.Send(Press(KEY_A, 1));
    keyboard.Receive(4);
    pump.Stop();
    pump.RemoveNode(3);
    EXPECT_EQ(Strip(keyboard.Receive(4)),
              (std::vector<TEv>{{EV_KEY, KEY_A, 0}, kSyn, {EV_KEY, KEY_LEFTALT, 0}, kSyn}));

    TPipe other(true);
    pump.AddNode(std::make_unique<TFdEventReader>(other.TakeRead()), {4, true, false, false});
    pump.Start();
    other.Send(Press(KEY_B, 1));
    keyboard.Receive(2);
    pump.Stop();
    ASSERT_EQ(asked.size(), 5u);
    EXPECT_FALSE(asked[1].KeyDown);  // A while Alt was held
    // The GUI thread heard both go up when the node went, in the order they went down.
    EXPECT_EQ(std::pair(asked[2].VirtualKey, asked[2].KeyDown), std::pair(0xA4, false));
    EXPECT_EQ(std::pair(asked[3].VirtualKey, asked[3].KeyDown), std::pair(0x41, false));
    EXPECT_TRUE(asked[4].KeyDown);
}

// Keys held when the grab is wanted went down to the system: their releases must reach it
// too. The node is grabbed at the end of the frame that releases the last of them.
TEST_F(InputPumpTest, AGrabWaitsUntilTheHeldKeysAreReleased) {
    auto reader = std::make_unique<THeldKeysReader>(node.TakeRead(),
                                                    std::set<uint16_t>{KEY_A, KEY_LEFTSHIFT}, true);
    const auto grabs = reader->grabs;
    TInputPump pump(gui, output);
    StartPump(pump, {3, true, false, false}, std::move(reader), true);
    node.Send(Press(KEY_A, 2));
    node.Send(Press(KEY_A, 0));
    node.Send(Press(KEY_LEFTSHIFT, 0));  // the last held key: grabbed after this frame
    node.Send(Press(KEY_F13, 1));
    node.Send(Press(KEY_B, 1));
    EXPECT_EQ(Strip(keyboard.Receive(2)), (std::vector<TEv>{{EV_KEY, KEY_B, 1}, kSyn}));
    pump.Stop();
    EXPECT_EQ(*grabs, 1);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].VirtualKey, 0x7C);
    EXPECT_EQ(asked[1].VirtualKey, 0x42);
}

TEST_F(InputPumpTest, AGrabThatFailsAfterWaitingDropsTheNode) {
    auto reader =
        std::make_unique<THeldKeysReader>(node.TakeRead(), std::set<uint16_t>{KEY_A}, false);
    TInputPump pump(gui, output);
    std::atomic<int64_t> failed{0};
    pump.OnGrabFailed = [&](int64_t handle) { failed = handle; };
    StartPump(pump, {6, true, false, false}, std::move(reader), true);
    node.Send(Press(KEY_A, 0));
    for (int i = 0; i < 2000 && !pump.NodeHandles().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pump.Stop();
    EXPECT_EQ(failed, 6);
    EXPECT_TRUE(pump.NodeHandles().empty());
    EXPECT_TRUE(asked.empty());
}

// Hot-plug and the LEDs of our keyboard each have a descriptor of their own to watch.
TEST_F(InputPumpTest, EachWatchRunsWhenItsDescriptorIsReady) {
    TPipe hotPlug(true), leds(true);
    std::atomic<int> hotPlugRuns{0}, ledRuns{0};
    TInputPump pump(gui, output);
    const auto drain = [](int fd) {
        char buffer[64];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
    };
    pump.AddWatch(hotPlug.read, [&] {
        drain(hotPlug.read);
        ++hotPlugRuns;
    });
    pump.AddWatch(leds.read, [&] {
        drain(leds.read);
        ++ledRuns;
    });
    StartPump(pump, {3, true, false, false});
    leds.Send({Ev(EV_LED, LED_NUML, 1)});
    for (int i = 0; i < 2000 && ledRuns == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pump.Stop();
    EXPECT_EQ(ledRuns, 1);
    EXPECT_EQ(hotPlugRuns, 0);
}

namespace {

int64_t MonotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The events of one frame, stamped (monotonic ns) as the kernel stamps a node's frame.
std::vector<input_event> At(int64_t ns, std::vector<input_event> events) {
    for (input_event& e : events) {
        e.input_event_sec = ns / 1000000000;
        e.input_event_usec = (ns % 1000000000) / 1000;
    }
    return events;
}

// A node that counts how its mouse is taken and given back.
class TMouseGrabReader : public TFdEventReader {
public:
    using TFdEventReader::TFdEventReader;
    bool SetMouseGrab(bool on) override {
        std::lock_guard lock(*mutex);
        grabs->push_back(on);
        return true;
    }
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<bool>> grabs = std::make_shared<std::vector<bool>>();
};

}  // namespace

// A half's keyboard and mouse are two nodes: whatever order they are read in, the GUI thread
// gets their events in the order they happened, so motion made before a mode key's release is
// handled while the mode is still on.
TEST_F(InputPumpTest, KeysAndMouseRecordsOfTheNodesReachTheGuiThreadInTheOrderOfTheirStamps) {
    std::vector<std::string> order;
    verdict = [&](const TKeyHookEvent& e) {
        order.push_back(e.KeyDown ? "key down" : "key up");
        return kKeyPass;
    };
    TPipe mouse(true);
    TInputPump pump(gui, output);
    pump.AddNode(std::make_unique<TFdEventReader>(mouse.TakeRead()), {9, false, true, false});
    const int64_t t = MonotonicNs();
    // Written key node first, mouse node second; stamped interleaved.
    node.Send(At(t + 1000, Press(KEY_F14, 1)));
    node.Send(At(t + 4000, Press(KEY_F14, 0)));
    mouse.Send(At(t, {Ev(EV_REL, REL_Y, 1), Syn()}));
    mouse.Send(At(t + 2000, {Ev(EV_REL, REL_Y, 2), Syn()}));
    mouse.Send(At(t + 3000, {Ev(EV_REL, REL_Y, 3), Syn()}));
    mouse.Send(At(t + 5000, {Ev(EV_REL, REL_Y, 4), Syn()}));
    pump.SetKeyHandler(verdict);
    pump.SetMouseReceiver(
        [&](const TRawMouseRecord& r) { order.push_back("move " + std::to_string(r.LastY)); });
    pump.AddNode(std::make_unique<TFdEventReader>(node.TakeRead()), {3, true, false, false});
    pump.Start();
    keyboard.Receive(4);
    for (int i = 0; i < 2000 && order.size() < 6; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pump.Stop();
    EXPECT_EQ(order, (std::vector<std::string>{"move 1", "key down", "move 2", "move 3", "key up",
                                               "move 4"}));
}

// A mouse taken for a mode: frames stamped while it was taken arrive Exclusive and are not
// passed on by the reader (the modes decide), also when they are read after it was given back;
// the others the system has (an ungrabbed node) or the reader passes on (a grabbed one).
TEST_F(InputPumpTest, FramesStampedWhileTheMouseIsTakenAreExclusive) {
    for (const bool keysTaken : {false, true}) {
        SCOPED_TRACE(keysTaken ? "keys and mouse on one grabbed node" : "a mouse node");
        TPipe mouse(true);
        TPipe pointerOut;
        TUinputOutput out{TEventWriter(keyboard.write), TEventWriter(pointerOut.write)};
        TInputPump pump(gui, out);
        auto reader = std::make_unique<TMouseGrabReader>(mouse.TakeRead());
        const auto grabs = reader->grabs;
        pump.AddNode(std::move(reader), {5, keysTaken, true, keysTaken});
        const int64_t before = MonotonicNs();
        ASSERT_TRUE(pump.SetMouseTaken(5, true));
        ASSERT_TRUE(pump.SetMouseTaken(5, true));  // already taken: nothing more
        // Stamps have microseconds: well inside the time taken.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const int64_t during = MonotonicNs();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(pump.SetMouseTaken(5, false));
        const int64_t after = MonotonicNs();
        EXPECT_FALSE(pump.SetMouseTaken(6, true));  // no such node
        mouse.Send(At(before - 1000000, {Ev(EV_REL, REL_X, 1), Syn()}));
        mouse.Send(At(during, {Ev(EV_REL, REL_X, 2), Syn()}));
        mouse.Send(At(after + 1000000, {Ev(EV_REL, REL_X, 3), Syn()}));
        const std::vector<TRawMouseRecord> got = RunUntilRecords(pump, 3);
        ASSERT_EQ(got.size(), 3u);
        EXPECT_FALSE(got[0].Exclusive);
        EXPECT_TRUE(got[1].Exclusive);
        EXPECT_FALSE(got[2].Exclusive);
        // A node grabbed for its keys stays grabbed; a mouse node is grabbed for the mode.
        EXPECT_EQ(*grabs, keysTaken ? std::vector<bool>{} : (std::vector<bool>{true, false}));
        if (keysTaken) {
            EXPECT_EQ(Strip(pointerOut.Receive(4)),
                      (std::vector<TEv>{{EV_REL, REL_X, 1}, kSyn, {EV_REL, REL_X, 3}, kSyn}));
        }
    }
}

// A mouse node with a witness: a reader of the node that never grabs it.
class TWitnessedReader : public TFdEventReader {
public:
    TWitnessedReader(int fd, int witness) : TFdEventReader(fd), witness_(witness) {}
    ~TWitnessedReader() override { ::close(witness_); }
    int WitnessFd() const override { return witness_; }

private:
    int witness_;
};

// With a witness what the system got is known exactly: a frame the witness did not get was kept
// from the system, whenever the grab changed.
TEST_F(InputPumpTest, AFrameTheWitnessMissedIsExclusive) {
    TPipe mouse(true), witness(true);
    TInputPump pump(gui, output);
    pump.AddNode(std::make_unique<TWitnessedReader>(mouse.TakeRead(), witness.TakeRead()),
                 {5, false, true, false});
    const int64_t t = MonotonicNs();
    for (int i = 0; i < 4; ++i) {
        const auto frame = At(t + i * 1000, {Ev(EV_REL, REL_X, i + 1), Syn()});
        // The system got the first and the last.
        if (i == 0 || i == 3) witness.Send(frame);
        mouse.Send(frame);
    }
    const std::vector<TRawMouseRecord> got = RunUntilRecords(pump, 4);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(
        (std::vector<bool>{got[0].Exclusive, got[1].Exclusive, got[2].Exclusive, got[3].Exclusive}),
        (std::vector<bool>{false, true, true, false}));
}

// The witness's queue ran over (its reader was late): the frames it lost went to the system all
// the same while the mouse was not taken, so none of them is handed on as kept from it, which
// would click or move a second time. After the loss the witness is exact again.
TEST_F(InputPumpTest, FramesTheWitnessLostInAnOverrunFollowTheGrab) {
    TPipe mouse(true), witness(true);
    TInputPump pump(gui, output);
    pump.AddNode(std::make_unique<TWitnessedReader>(mouse.TakeRead(), witness.TakeRead()),
                 {5, false, true, false});
    const int64_t t = MonotonicNs();
    const auto frame = [&](int i) {
        return At(t + i * 1000, {Ev(EV_KEY, BTN_LEFT, i % 2 == 0 ? 1 : 0), Syn()});
    };
    // The witness got the first frame; the next two were lost in its overrun, whose mark
    // carries the newest event's stamp; it got the fourth; the fifth was kept from the system.
    witness.Send(frame(0));
    witness.Send(At(t + 2 * 1000, {Ev(EV_SYN, SYN_DROPPED, 0)}));
    witness.Send(frame(3));
    for (int i = 0; i < 5; ++i) mouse.Send(frame(i));
    const std::vector<TRawMouseRecord> got = RunUntilRecords(pump, 5);
    ASSERT_EQ(got.size(), 5u);
    std::vector<bool> exclusive;
    for (const TRawMouseRecord& r : got) exclusive.push_back(r.Exclusive);
    EXPECT_EQ(exclusive, (std::vector<bool>{false, false, false, false, true}));
}

// A half goes away while keys are held: the GUI thread hears each release, in the order the keys
// were pressed, so a hold key's mode ends and nothing stays held in the model. A key it decides
// goes to the handler, a key it was only told of is told.
TEST_F(InputPumpTest, AHalfGoneWithKeysHeldTellsTheGuiThreadOfEachRelease) {
    std::vector<std::string> heard;
    const auto name = [](const TKeyHookEvent& e) {
        return std::to_string(e.VirtualKey) + (e.KeyDown ? " down" : " up");
    };
    TInputPump pump(gui, output);
    pump.SetKeyRoute(RouteOf({0x7C}));  // F13 decided (swallowed), the others told
    StartPump(pump, {3, true, false, false});
    pump.SetKeyHandler(
        [&](const TKeyHookEvent& e) {
            heard.push_back("asked " + name(e));
            return verdict(e);
        },
        [&](const TKeyHookEvent& e) { heard.push_back("told " + name(e)); });
    node.Send(Press(KEY_A, 1));
    node.Send(Press(KEY_F13, 1));
    node.Send(Press(KEY_B, 1));
    node.Send(Press(KEY_B, 0));
    node.Send(Press(KEY_LEFTSHIFT, 1));
    keyboard.Receive(8);
    node.CloseWrite();
    for (int i = 0; i < 2000 && !pump.NodeHandles().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pump.Stop();
    EXPECT_EQ(heard, (std::vector<std::string>{"told 65 down", "asked 124 down", "told 66 down",
                                               "told 66 up", "told 160 down", "told 65 up",
                                               "asked 124 up", "told 160 up"}));
    // Our keyboard releases what it pressed, and only that.
    EXPECT_EQ(Strip(keyboard.Receive(4)),
              (std::vector<TEv>{{EV_KEY, KEY_A, 0}, kSyn, {EV_KEY, KEY_LEFTSHIFT, 0}, kSyn}));
}

namespace {

// A mouse node whose buttons the test holds down or lets up, counting how it is taken.
class TButtonsReader : public TMouseGrabReader {
public:
    using TMouseGrabReader::TMouseGrabReader;
    bool ButtonsDown() const override { return *down; }
    std::shared_ptr<std::atomic<bool>> down = std::make_shared<std::atomic<bool>>(false);
};

std::vector<bool> Grabs(const TMouseGrabReader& reader) {
    std::lock_guard lock(*reader.mutex);
    return *reader.grabs;
}

// A pump with one mouse node (handle 5) whose buttons the test holds down or lets up.
struct TButtonsMouse {
    TButtonsMouse(IGuiDispatcher& gui, TUinputOutput& output) : pump(gui, output) {
        auto reader = std::make_unique<TButtonsReader>(mouse.TakeRead());
        grabs = reader.get();
        down = reader->down;
        pump.AddNode(std::move(reader), {5, false, true, false, false, 1});
    }
    TPipe mouse{true};
    TInputPump pump;
    const TButtonsReader* grabs = nullptr;
    std::shared_ptr<std::atomic<bool>> down;
};

}  // namespace

// The reader takes a half's mouse the moment it reads a mode key's press (from the route),
// before the GUI thread has heard of the key; once it has, its word holds: a mode it switched
// on keeps the mouse, one it did not gives it back. The other half's mouse stays the system's.
TEST_F(InputPumpTest, AModeKeyTakesItsHalfsMouseTheMomentItIsRead) {
    for (const bool modeOn : {true, false}) {
        SCOPED_TRACE(modeOn ? "the GUI thread keeps the mode" : "the mode does not come on");
        TPipe keys(true), leftMouse(true), rightMouse(true);
        TInputPump pump(gui, output);
        auto left = std::make_unique<TMouseGrabReader>(leftMouse.TakeRead());
        auto right = std::make_unique<TMouseGrabReader>(rightMouse.TakeRead());
        const TMouseGrabReader& leftReader = *left;
        const TMouseGrabReader& rightReader = *right;
        pump.AddNode(std::move(left), {7, false, true, false, false, 1});
        pump.AddNode(std::move(right), {8, false, true, false, false, 2});
        auto route = std::make_shared<TKeyRoute>();
        route->Special[0x7D] = true;  // F14
        route->MiceTaken[0x7D] = kTakeLeftMouse;
        pump.SetKeyRoute(route);
        pump.SetKeyHandler([&](const TKeyHookEvent& e) {
            if (e.KeyDown && modeOn) pump.SetMouseTaken(7, true);
            return kKeySwallow;
        });
        pump.AddNode(std::make_unique<TFdEventReader>(keys.TakeRead()), {3, true, false, false});
        gui.SetHolding(true);
        pump.Start();
        keys.Send(Press(KEY_F14, 1));
        for (int i = 0; i < 2000 && Grabs(leftReader).empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(Grabs(leftReader), std::vector<bool>{true}) << "before the GUI thread";
        // The GUI thread gets to the key in time (a key that passed on the stop would only be
        // told of, and its mode never come on).
        gui.RunPending();
        pump.Stop();
        gui.SetHolding(false);
        gui.RunPending();
        EXPECT_EQ(Grabs(leftReader),
                  modeOn ? std::vector<bool>{true} : (std::vector<bool>{true, false}));
        EXPECT_TRUE(Grabs(rightReader).empty());
    }
}

// A button held down went down on one device and must come up there: the mouse changes hands
// at the end of the frame that lets the buttons up, both ways.
TEST_F(InputPumpTest, AMouseChangesHandsOnlyWithItsButtonsUp) {
    TButtonsMouse half(gui, output);
    TPipe& mouse = half.mouse;
    TInputPump& pump = half.pump;
    const auto& down = half.down;
    // Frames stamped as they are made: the time the mouse was taken decides.
    const auto buttonFrame = [&](int32_t value) {
        mouse.Send(At(MonotonicNs(), {Ev(EV_KEY, BTN_LEFT, value), Syn()}));
        *down = value != 0;
    };

    *down = true;  // pressed before the mode: the system has the press
    ASSERT_TRUE(pump.SetMouseTaken(5, true));
    EXPECT_TRUE(Grabs(*half.grabs).empty());
    buttonFrame(0);
    const std::vector<TRawMouseRecord> before = RunUntilRecords(pump, 1);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_FALSE(before[0].Exclusive) << "the release must reach the system";
    EXPECT_EQ(Grabs(*half.grabs), std::vector<bool>{true});

    buttonFrame(1);  // pressed during the mode: our pointer has the press
    RunUntilRecords(pump, 1);
    ASSERT_TRUE(pump.SetMouseTaken(5, false));
    EXPECT_EQ(Grabs(*half.grabs), std::vector<bool>{true});
    buttonFrame(0);
    const std::vector<TRawMouseRecord> after = RunUntilRecords(pump, 1);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].ButtonFlags, kRawLeftUp);
    EXPECT_TRUE(after[0].Exclusive) << "the release must reach our pointer too";
    EXPECT_EQ(Grabs(*half.grabs), (std::vector<bool>{true, false}));
}

// The device lets a button up before the frame that says so reaches its readers: until the reader
// has read that release too, the mouse stays where the press went, so the release follows it
// there, both ways.
TEST_F(InputPumpTest, AReleaseNotReadYetKeepsTheMouseWhereItsPressWent) {
    for (const bool modeEnds : {false, true}) {
        SCOPED_TRACE(modeEnds ? "pressed in the mode, the mode ends" : "pressed, a mode starts");
        TButtonsMouse half(gui, output);
        TPipe& mouse = half.mouse;
        TInputPump& pump = half.pump;
        const auto& down = half.down;
        if (modeEnds) {
            ASSERT_TRUE(pump.SetMouseTaken(5, true));
        }
        const std::vector<bool> before = Grabs(*half.grabs);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        mouse.Send(At(MonotonicNs(), {Ev(EV_KEY, BTN_LEFT, 1), Syn()}));
        ASSERT_EQ(RunUntilRecords(pump, 1).size(), 1u);

        *down = false;  // the release is made, its frame not read yet
        ASSERT_TRUE(pump.SetMouseTaken(5, !modeEnds));
        EXPECT_EQ(Grabs(*half.grabs), before) << "changed hands before the release was read";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        mouse.Send(At(MonotonicNs(), {Ev(EV_REL, REL_Y, 5), Syn()}));
        mouse.Send(At(MonotonicNs(), {Ev(EV_KEY, BTN_LEFT, 0), Syn()}));
        const std::vector<TRawMouseRecord> got = RunUntilRecords(pump, 2);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[1].ButtonFlags, kRawLeftUp);
        EXPECT_EQ(got[1].Exclusive, modeEnds) << "the release went elsewhere than its press";
        EXPECT_EQ(Grabs(*half.grabs),
                  modeEnds ? (std::vector<bool>{true, false}) : std::vector<bool>{true});
    }
}

// A half goes away while a button pressed during its mode is down: our pointer, which got that
// press from the mode, gets its release.
TEST_F(InputPumpTest, AHalfGoneWithAButtonOurPointerHoldsReleasesIt) {
    TPipe mouse(true);
    TInputPump pump(gui, output);
    pump.AddNode(std::make_unique<TMouseGrabReader>(mouse.TakeRead()),
                 {5, false, true, false, false, 1});
    ASSERT_TRUE(pump.SetMouseTaken(5, true));
    // Stamps have microseconds: well after the mouse was taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    mouse.Send(At(MonotonicNs(), {Ev(EV_KEY, BTN_LEFT, 1), Syn()}));
    mouse.Send(At(MonotonicNs(), {Ev(EV_KEY, BTN_RIGHT, 1), Syn()}));
    mouse.Send(At(MonotonicNs(), {Ev(EV_KEY, BTN_RIGHT, 0), Syn()}));
    mouse.CloseWrite();
    const std::vector<TRawMouseRecord> got = RunUntilRecords(pump, 4);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ((std::vector<uint16_t>{got[0].ButtonFlags, got[1].ButtonFlags, got[2].ButtonFlags,
                                     got[3].ButtonFlags}),
              (std::vector<uint16_t>{kRawLeftDown, kRawRightDown, kRawRightUp, kRawLeftUp}));
    EXPECT_TRUE(got[3].Exclusive) << "the release must go out through our pointer";
    EXPECT_EQ(got[3].DeviceHandle, 5);
}

// ---- A key has one outcome; a node goes away while the GUI thread looks at it.

// The GUI thread is busy past the key's time: the macro key goes out as a key, and once the
// GUI thread is free the model hears of it (counted, seen by the window) but runs no macro.
TEST_F(InputPumpTest, AMacroKeyThatWentOutOnATimeOutRunsNoMacro) {
    TMacroOnF13 macro(output, std::chrono::milliseconds(0));
    ASSERT_TRUE(macro.Ready());
    macro.pump.AddNode(std::make_unique<TFdEventReader>(node.TakeRead()), {3, true, false, false});
    macro.pump.Start();

    std::promise<void> busy, letGo;
    std::shared_future<void> letGoFuture = letGo.get_future().share();
    macro.guiThread.Post([&] {
        busy.set_value();
        letGoFuture.wait();
    });
    busy.get_future().wait();
    node.Send(Press(KEY_F13, 1));
    node.Send(Press(KEY_F13, 0));
    EXPECT_EQ(Strip(keyboard.Receive(4)),
              (std::vector<TEv>{{EV_KEY, KEY_F13, 1}, kSyn, {EV_KEY, KEY_F13, 0}, kSyn}));
    letGo.set_value();
    macro.pump.Stop();
    macro.guiThread.InvokeAndWait([&] {
        EXPECT_TRUE(macro.model.PendingActions.empty());
        EXPECT_EQ(macro.model.KeyEventCount, 2);
        EXPECT_EQ(macro.seen, (std::vector<int32_t>{0x7C, 0x7C}));
        macro.engine.Hook.Uninstall();
    });
}

// Another thread takes the node's mouse and reads its state while the node goes away (a mode
// switch, the NumLock state): whether it finds the node is up to the timing, but nothing of
// the node is touched by two threads unguarded. Many rounds, as the moment is short.
TEST_F(InputPumpTest, ANodeGoingAwayWhileAnotherThreadLooksAtIt) {
    TInputPump pump(gui, output);
    std::atomic<bool> done{false};
    std::thread looker([&] {
        for (bool taken = true; !done; taken = !taken) {
            pump.SetMouseTaken(5, taken);
            pump.VisitNode(5, [](TEventReader&) {});
        }
    });
    for (int round = 0; round < 20; ++round) {
        TPipe half(true);
        pump.AddNode(std::make_unique<TFdEventReader>(half.TakeRead()), {5, true, true, false});
        pump.Start();
        half.Send(Press(KEY_B, 1));
        half.Send(Press(KEY_B, 0));
        keyboard.Receive(4);
        half.CloseWrite();
        for (int i = 0; i < 2000 && !pump.NodeHandles().empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        pump.Stop();
        EXPECT_TRUE(pump.NodeHandles().empty()) << round;
    }
    done = true;
    looker.join();
    EXPECT_FALSE(pump.SetMouseTaken(5, true));
    EXPECT_FALSE(pump.VisitNode(5, [](TEventReader&) {}));
}
