#include <gtest/gtest.h>

#include <thread>

#include "KeyVerdictGate.h"
#include "SimulatedInputPlatform.h"

using namespace tandemic;

namespace {

TKeyHookEvent Key(int32_t vk, bool down = true) {
    TKeyHookEvent e;
    e.VirtualKey = e.SecondCode = vk;
    e.KeyDown = down;
    return e;
}

}  // namespace

TEST(KeyVerdictGate, ReturnsTheHandlersVerdict) {
    TSimulatedGuiDispatcher gui;
    TKeyVerdictGate gate(gui);
    std::vector<int32_t> seen;
    gate.SetHandler([&](const TKeyHookEvent& e) {
        seen.push_back(e.VirtualKey);
        return e.VirtualKey == 0x7C ? kKeySwallowAndPaste : kKeyPass;
    });
    EXPECT_EQ(gate.Ask(Key(0x41)), kKeyPass);
    EXPECT_EQ(gate.Ask(Key(0x7C)), kKeySwallowAndPaste);
    EXPECT_EQ(seen, (std::vector<int32_t>{0x41, 0x7C}));
}

TEST(KeyVerdictGate, PassesWithoutHandler) {
    TSimulatedGuiDispatcher gui;
    TKeyVerdictGate gate(gui);
    EXPECT_EQ(gate.Ask(Key(0x41)), kKeyPass);
}

// A key whose time ran out before the GUI thread got to it has passed: the handler never sees
// it (a macro key must not both type its key and run its macro), the GUI thread is told of it
// as of any key passed on, in order, and later keys are decided again.
TEST(KeyVerdictGate, AKeyWhoseTimeRanOutIsOnlyToldOfOnceTheGuiThreadIsFree) {
    TSimulatedGuiDispatcher gui;
    gui.SetHolding(true);  // the GUI thread is busy
    TKeyVerdictGate gate(gui, std::chrono::milliseconds(0));
    std::vector<int32_t> decided, told;
    gate.SetHandler(
        [&](const TKeyHookEvent& e) {
            decided.push_back(e.VirtualKey);
            return kKeySwallow;
        },
        [&](const TKeyHookEvent& e) { told.push_back(e.VirtualKey); });
    EXPECT_EQ(gate.Ask(Key(0x7C)), kKeyPass);
    EXPECT_EQ(gate.Ask(Key(0x7D)), kKeyPass);
    EXPECT_EQ(gui.RunPending(), 2u);
    EXPECT_TRUE(decided.empty());
    EXPECT_EQ(told, (std::vector<int32_t>{0x7C, 0x7D}));

    TKeyVerdictGate inTime(gui);
    inTime.SetHandler([](const TKeyHookEvent&) { return kKeySwallow; });
    gui.SetHolding(false);
    EXPECT_EQ(inTime.Ask(Key(0x7E)), kKeySwallow);
}

// Whoever settles a posted key first decides its one outcome: the reader finding its time up,
// the GUI thread finding it late, a cancel, or the handler starting in time, whose verdict
// then counts however long it takes.
TEST(KeyVerdictGate, APostedKeyHasExactlyOneOutcome) {
    enum class Then { ReaderLooksLate, GuiComesLate, Cancelled, HandlerRunsPastTheTime };
    for (const Then then : {Then::ReaderLooksLate, Then::GuiComesLate, Then::Cancelled,
                            Then::HandlerRunsPastTheTime}) {
        SCOPED_TRACE(static_cast<int>(then));
        TSimulatedGuiDispatcher gui;
        gui.SetHolding(true);
        TKeyVerdictGate gate(gui, std::chrono::hours(1));
        const auto ticket = gate.NewTicket();
        int decided = 0, told = 0;
        std::optional<int32_t> whileDeciding;
        gate.SetHandler(
            [&](const TKeyHookEvent&) {
                ++decided;
                if (then == Then::HandlerRunsPastTheTime) {
                    // The time runs out while the handler works on the key.
                    ticket->Deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
                    whileDeciding = gate.Verdict(*ticket);
                }
                return kKeySwallow;
            },
            [&](const TKeyHookEvent&) { ++told; });
        gate.Post(Key(0x7C), ticket);
        EXPECT_EQ(gate.Verdict(*ticket), std::nullopt);  // still in time
        switch (then) {
            case Then::ReaderLooksLate:
                ticket->Deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
                EXPECT_EQ(gate.Verdict(*ticket), kKeyPass);
                break;
            case Then::GuiComesLate:
                ticket->Deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
                break;
            case Then::Cancelled:
                gate.Cancel();
                EXPECT_EQ(gate.Verdict(*ticket), kKeyPass);
                break;
            case Then::HandlerRunsPastTheTime:
                break;
        }
        gui.RunPending();
        const bool handled = then == Then::HandlerRunsPastTheTime;
        EXPECT_EQ(decided, handled ? 1 : 0);
        EXPECT_EQ(told, handled ? 0 : 1);
        EXPECT_EQ(gate.Verdict(*ticket), handled ? kKeySwallow : kKeyPass);
        if (handled) {
            EXPECT_EQ(whileDeciding, std::nullopt);
        }
    }
}

TEST(KeyVerdictGate, WaitsForAVerdictFromAnotherThread) {
    // A GUI thread that answers a little later than the key is asked for.
    class TThreadGui : public IGuiDispatcher {
    public:
        void Post(std::function<void()> work) override { threads.emplace_back(std::move(work)); }
        void InvokeAndWait(std::function<void()> work) override { work(); }
        bool OnGuiThread() const override { return false; }
        std::vector<std::jthread> threads;
    } gui;
    TKeyVerdictGate gate(gui);
    gate.SetHandler([](const TKeyHookEvent&) { return kKeySwallow; });
    EXPECT_EQ(gate.Ask(Key(0x41)), kKeySwallow);
}

TEST(KeyVerdictGate, NoHandlerRunsAfterTheGateIsGone) {
    TSimulatedGuiDispatcher gui;
    gui.SetHolding(true);
    int calls = 0;
    {
        TKeyVerdictGate gate(gui, std::chrono::milliseconds(0));
        gate.SetHandler([&](const TKeyHookEvent&) { return ++calls, kKeySwallow; });
        gate.Ask(Key(0x41));
    }
    gui.RunPending();
    EXPECT_EQ(calls, 0);
}

TEST(MonitorNearest, PicksTheMonitorHoldingOrClosestToThePoint) {
    const std::vector<TScreenRect> monitors{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        TScreenPoint point;
        TScreenRect expected;
    } cases[] = {
        {{100, 100}, monitors[0]},  {{1919, 500}, monitors[0]}, {{1920, 500}, monitors[1]},
        {{5000, 500}, monitors[1]}, {{-10, 540}, monitors[0]},  {{2000, 1050}, monitors[1]},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MonitorNearest(monitors, c.point), c.expected) << c.point.X << "," << c.point.Y;
    }
    EXPECT_EQ(MonitorNearest({}, {0, 0}), TScreenRect{});
}

TEST(KeyVerdictGate, ACancelledGatePassesKeysAtOnceUntilResumed) {
    TSimulatedGuiDispatcher gui;
    gui.SetHolding(true);
    // A time-out long enough that only the cancel can end the wait.
    TKeyVerdictGate gate(gui, std::chrono::hours(1));
    gate.SetHandler([](const TKeyHookEvent&) { return kKeySwallow; });
    std::jthread reader([&] { EXPECT_EQ(gate.Ask(Key(0x41)), kKeyPass); });
    while (gui.PendingCount() == 0) std::this_thread::yield();
    gate.Cancel();
    reader.join();
    EXPECT_EQ(gate.Ask(Key(0x42)), kKeyPass);
    gate.Resume();
    gui.SetHolding(false);
    EXPECT_EQ(gate.Ask(Key(0x43)), kKeySwallow);
}
