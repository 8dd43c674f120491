#include <gtest/gtest.h>

#include <mutex>

#include "EvdevTestSupport.h"
#include "InputPump.h"
#include "SimulatedInputPlatform.h"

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
    std::vector<TRawMouseRecord> records;

    void StartPump(TInputPump& pump, TEvdevTranslator::Options options) {
        pump.SetKeyHandler([this](const TKeyHookEvent& e) {
            std::lock_guard lock(mutex);
            asked.push_back(e);
            return e.VirtualKey == 0x7C ? kKeySwallow : kKeyPass;
        });
        pump.SetMouseReceiver([this](const TRawMouseRecord& r) {
            std::lock_guard lock(mutex);
            records.push_back(r);
        });
        pump.AddNode(std::make_unique<TFdEventReader>(node.TakeRead()), options);
        pump.Start();
    }

    static std::vector<input_event> Press(uint16_t code, int32_t value) {
        return {Ev(EV_MSC, MSC_SCAN, 0), Ev(EV_KEY, code, value), Syn()};
    }
};

}  // namespace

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
    // The handler still gets the key once the GUI thread is free; its verdict is too late.
    EXPECT_EQ(gui.RunPending(), 1u);
    EXPECT_EQ(asked.size(), 1u);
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
