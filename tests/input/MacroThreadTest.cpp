/*
 * Tests the macro thread that plays queued macro texts as key input, with the test's own thread
 * acting as the GUI thread. PumpedGui holds work posted to that thread and runs it only while a
 * test pumps, so each test decides when the thread's requests to the GUI side are answered.
 * HeldClock gives virtual time that a test can freeze at a limit, which keeps the thread inside a
 * pause. Each test fills pending and starts the thread, whose take callback is expected to run on
 * the GUI thread and empty pending. It then pumps until the simulated sink holds the expected
 * number of keys and compares them with the keys that the same text gives through a separate
 * emitter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "ClassTandemic.h"
#include "SimulatedInputPlatform.h"
#include "TandemicKeyEngine.h"
#include "classtandemicmacrothread.h"

using namespace tandemic;
using namespace std::chrono_literals;

namespace {

using Keys = std::vector<TKeyInput>;

// The test's own thread is the GUI thread: posted work runs only while the test pumps.
class PumpedGui : public IGuiDispatcher {
public:
    void Post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        posted_.notify_all();
    }
    void InvokeAndWait(std::function<void()> work) override {
        // On the GUI thread the work runs inline, because posting it and then waiting would block
        // the only thread that can run it.
        if (OnGuiThread()) return work();
        std::mutex done;
        std::condition_variable finished;
        bool ran = false;
        // The posted work captures done, finished and ran by reference, so this call must not
        // return before that work has run. From any other thread it blocks until a pump reaches
        // the work, and if nothing pumps it waits for ever.
        Post([&] {
            work();
            std::lock_guard lock(done);
            ran = true;
            finished.notify_all();
        });
        std::unique_lock lock(done);
        finished.wait(lock, [&] { return ran; });
    }
    bool OnGuiThread() const override { return std::this_thread::get_id() == gui_; }

    // Runs posted work until the condition holds; false when it still fails after the limit.
    bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // The condition is checked before each queued item, so a pump stops as soon as the
        // condition holds, even if work is still queued.
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::function<void()> work;
            {
                std::unique_lock lock(mutex_);
                // Each wait lasts at most 1 ms, so the loop keeps checking time-based conditions
                // and the deadline even when nothing is posted.
                posted_.wait_for(lock, 1ms, [&] { return !queue_.empty(); });
                if (queue_.empty()) continue;
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            work();
        }
        return true;
    }
    // Pumps for a while of real time.
    void PumpFor(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        // The extra second on the limit means the time condition ends the pump rather than the
        // deadline, so PumpFor runs for about the given time.
        PumpUntil([&] { return std::chrono::steady_clock::now() >= end; }, time + 1s);
    }
    size_t Pending() const {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
    // This is set when PumpedGui is built, so the thread that constructs the fixture counts as the
    // GUI thread; here that is the thread running the test.
    std::thread::id gui_ = std::this_thread::get_id();
};

// Virtual time that cannot pass the limit: a sleep that would cross it waits there (briefly
// yielding real time) until the test moves the limit.
class HeldClock : public IClock {
public:
    // Every read is counted, so a test can show that the idle macro thread never polled the time.
    int64_t TickMs() const override {
        ++reads_;
        return tick_;
    }
    // How often anyone looked at the time.
    int64_t Reads() const { return reads_; }
    TLocalDateTime LocalNow() const override { return {2026, 1, 21, 10, 5, 0, 0, 3}; }
    void SleepMs(int64_t ms) override {
        // limit_ is read once so that the comparison and the clamp use the same limit while the
        // test moves it from its own thread.
        const int64_t limit = limit_;
        // At or past the limit, a sleep records nothing and does not advance; it only yields 50
        // us, so a caller that sleeps in a loop stays held until Release. With HoldAt(1000),
        // SleepMs(2000) from tick 0 records 2000 and moves the tick to min(2000, 1000) = 1000,
        // after which Held() is true.
        if (tick_ >= limit) {
            std::this_thread::sleep_for(50us);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            sleeps_.push_back(ms);
        }
        tick_ = std::min(tick_ + ms, limit);
    }

    void HoldAt(int64_t limit) { limit_ = limit; }
    void Release() { limit_ = std::numeric_limits<int64_t>::max(); }
    bool Held() const { return tick_ >= limit_; }
    std::vector<int64_t> Sleeps() const {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

private:
    mutable std::atomic<int64_t> reads_{0};
    std::atomic<int64_t> tick_{0};
    std::atomic<int64_t> limit_{std::numeric_limits<int64_t>::max()};
    mutable std::mutex mutex_;
    std::vector<int64_t> sleeps_;
};

class MacroThreadTest : public ::testing::Test {
protected:
    PumpedGui gui;
    HeldClock clock;
    TSimulatedInputPlatform p;
    TMacroLocale locale = TMacroLocale::English();
    std::vector<std::string> pending;  // the model's queue, touched on the GUI thread only
    // Counts how often the thread asked the GUI thread for the queue, that is, how often the take
    // callback ran.
    int takes = 0;
    TMacroServices services{p.Screen, p.Launcher, p.Clipboard, clock, locale, {}, {}};
    std::unique_ptr<TTandemicMacroThread> thread;

    void StartThread() { StartThread(services); }
    void StartThread(const TMacroServices& with) {
        // The take callback checks that it runs on the GUI thread, counts itself and hands over
        // all of pending, leaving it empty, so no text is taken twice.
        thread = std::make_unique<TTandemicMacroThread>(gui, p.Sink, p.Layout, with, [this] {
            EXPECT_TRUE(gui.OnGuiThread());
            ++takes;
            return std::exchange(pending, {});
        });
        thread->Start();
    }

    void TearDown() override {
        if (thread) thread->Stop();
    }

    Keys Typed(const std::string& text) const {
        // Expected keys come from running the text through a separate emitter and sink with the
        // same layout, so the tests need not spell out key codes.
        TSimulatedInputSink sink;
        TEventEmitter emitter(sink, p.Layout);
        emitter.AddText(text);
        emitter.Flush();
        return sink.Keys();
    }
    bool KeysAre(size_t count) const { return p.Sink.Keys().size() == count; }
};

}  // namespace

TEST_F(MacroThreadTest, PlaysQueuedMacrosInOrder) {
    pending = {"ab", "{enter}", "cd"};
    StartThread();
    // "ab" and "cd" give four key events each and {enter} gives two, so 10 keys mean all three
    // macros were played. "e" and "f" then add four more, for 14.
    ASSERT_TRUE(gui.PumpUntil([&] { return KeysAre(10); }));
    EXPECT_EQ(p.Sink.KeyBatches(),
              (std::vector<Keys>{Typed("ab"), {{13, 0}, {13, kKeyEventKeyUp}}, Typed("cd")}));
    EXPECT_TRUE(pending.empty());

    // Texts queued later keep their order too.
    pending = {"e", "f"};
    thread->MacroQueued();
    ASSERT_TRUE(gui.PumpUntil([&] { return KeysAre(14); }));
    const Keys all = p.Sink.Keys();
    EXPECT_EQ(Keys(all.begin() + 10, all.end()), Typed("ef"));
}

TEST_F(MacroThreadTest, SleepsUntilAMacroIsQueuedAndStartsItAtOnce) {
    // Time stands still: a thread that looked at the queue after a pause would never look.
    clock.HoldAt(0);
    StartThread();
    // The start takes what was queued before it (nothing), then the thread sleeps: it asks the
    // GUI thread for nothing more and never looks at the clock.
    ASSERT_TRUE(gui.PumpUntil([&] { return takes == 1; }));
    EXPECT_EQ(gui.Pending(), 0u);

    pending = {"a"};
    thread->MacroQueued();
    ASSERT_TRUE(gui.PumpUntil([&] { return KeysAre(2); }));
    EXPECT_EQ(p.Sink.Keys(), Typed("a"));
    EXPECT_EQ(takes, 2);
    EXPECT_EQ(thread->Takes(), 2);
    EXPECT_EQ(gui.Pending(), 0u);
    EXPECT_EQ(clock.Reads(), 0);
    EXPECT_TRUE(clock.Sleeps().empty());
}

TEST_F(MacroThreadTest, ALongPauseDoesNotBlockTheGuiThread) {
    clock.HoldAt(1000);
    pending = {"a{pause 2000}b", "c"};
    StartThread();
    // With the clock held at 1000 the 2000 ms pause cannot end: two keys ("a") are out and the
    // thread is stuck in the pause.
    ASSERT_TRUE(gui.PumpUntil([&] { return KeysAre(2) && clock.Held(); }));
    const int takesBeforePause = takes;

    // The GUI thread goes on working and queueing while the macro thread waits.
    bool ran = false;
    gui.Post([&] {
        ran = true;
        pending.push_back("d");
        thread->MacroQueued();
        pending.push_back("e");
        thread->MacroQueued();
    });
    gui.PumpFor(30ms);
    EXPECT_TRUE(ran);
    // takes is unchanged, so the thread did not fetch the queue while paused, and d and e are
    // still waiting in pending.
    EXPECT_EQ(takes, takesBeforePause);
    EXPECT_EQ(pending, (std::vector<std::string>{"d", "e"}));
    EXPECT_EQ(p.Sink.Keys(), Typed("a"));

    // What was queued meanwhile is the next batch, taken at once and played in order.
    clock.Release();
    // After Release the pause ends, and "b", "c", "d" and "e" follow "a": five characters give 10
    // keys. One extra take shows that d and e, queued by two MacroQueued calls, came as a single
    // batch.
    ASSERT_TRUE(gui.PumpUntil([&] { return KeysAre(10); }));
    EXPECT_EQ(p.Sink.Keys(), Typed("abcde"));
    EXPECT_EQ(takes, takesBeforePause + 1);
}

TEST_F(MacroThreadTest, StoppingDuringAPauseEndsTheThreadAtOnce) {
    clock.HoldAt(1000);
    pending = {"{65 down}a{pause 100000}b", "c"};
    StartThread();
    // The key held down and "a" give three keys before the pause, which the held clock keeps from
    // ending.
    ASSERT_TRUE(gui.PumpUntil([&] { return KeysAre(3) && clock.Held(); }));

    const auto start = std::chrono::steady_clock::now();
    thread->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_FALSE(thread->Running());
    // Nothing after the pause is typed; the key left down is let go.
    EXPECT_EQ(p.Sink.Keys().back(), (TKeyInput{65, kKeyEventKeyUp}));
    // There are four keys: the three sent before the pause plus the release of key 65.
    EXPECT_EQ(p.Sink.Keys().size(), 4u);
}

TEST_F(MacroThreadTest, StoppingWhileTheGuiThreadIsBusyDoesNotWaitForIt) {
    StartThread();
    // Nobody pumps: the thread's copy of the queue waits for the GUI thread.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (gui.Pending() == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(100us);
    }
    ASSERT_EQ(gui.Pending(), 1u);

    const auto start = std::chrono::steady_clock::now();
    thread->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    // The thread object is destroyed before its queued item runs. pending is filled only after
    // that, so a late take would show in takes.
    thread.reset();

    // The copy that runs late takes nothing from the queue.
    pending = {"x"};
    gui.PumpUntil([&] { return gui.Pending() == 0; });
    EXPECT_EQ(takes, 0);
    EXPECT_EQ(pending, std::vector<std::string>{"x"});
}

TEST_F(MacroThreadTest, AFailingMacroDoesNotEndTheThread) {
    struct ThrowingLauncher : TSimulatedLauncher {
        bool StartWithArguments(const std::string&, const std::vector<std::string>&) override {
            throw std::runtime_error("cannot fork");
        }
    } launcher;
    std::vector<std::string> log;
    const TMacroServices failing{
        p.Screen, launcher, p.Clipboard, clock, locale, {}, [&](const std::string& line) {
            EXPECT_TRUE(gui.OnGuiThread());
            log.push_back(line);
        }};
    pending = {"{run x}", "ab"};
    StartThread(failing);
    // Four keys mean "ab" was still played after the failing command, and the log line shows the
    // failure was reported on the GUI side.
    ASSERT_TRUE(gui.PumpUntil([&] { return KeysAre(4) && !log.empty(); }));
    thread->Stop();
    EXPECT_EQ(log, std::vector<std::string>{"macro command {run x} failed: cannot fork"});
}

TEST_F(MacroThreadTest, ScreenAndClipboardAreUsedOnTheGuiThread) {
    struct GuiOnlyScreen : TSimulatedScreen {
        PumpedGui* gui = nullptr;
        mutable std::atomic<int> offGui{0};
        void SetCursorPos(TScreenPoint point) override {
            if (!gui->OnGuiThread()) ++offGui;
            TSimulatedScreen::SetCursorPos(point);
        }
        std::vector<TScreenRect> Monitors() const override {
            if (!gui->OnGuiThread()) ++offGui;
            return TSimulatedScreen::Monitors();
        }
    } screen;
    screen.gui = &gui;
    // Two 1920 by 1080 monitors sit side by side, so "monitor right" should put the cursor at the
    // centre of the second one: 1920 + 960 = 2880, and 540.
    screen.SetMonitors({{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}});
    p.Clipboard.SetText("x");
    const TMacroServices onGui{screen, p.Launcher, p.Clipboard, clock, locale, {}, {}};
    pending = {"{monitor right}{clearclipboardformat}a"};
    StartThread(onGui);
    ASSERT_TRUE(gui.PumpUntil([&] { return KeysAre(2); }));
    thread->Stop();
    EXPECT_EQ(screen.CursorPos(), (TScreenPoint{2880, 540}));
    EXPECT_EQ(screen.offGui, 0);
    EXPECT_EQ(p.Clipboard.Writes(), 2);
}

TEST_F(MacroThreadTest, PlaysTheModelsQueue) {
    TTandemic model;
    model.QueueAction("ab");
    model.QueueAction("");
    model.QueueAction("{enter}");
    thread = std::make_unique<TTandemicMacroThread>(gui, p.Sink, p.Layout, services,
                                                    [&] { return TakePendingActions(model); });
    // OnActionQueued wakes the thread each time the model queues a text; it is set after the
    // thread exists because the lambda uses it. The empty text adds no keys: "ab" gives four and
    // {enter} two, for 6, and "c" then brings the count to 8.
    model.OnActionQueued = [&] { thread->MacroQueued(); };
    thread->Start();
    ASSERT_TRUE(gui.PumpUntil([&] { return KeysAre(6); }));
    model.QueueAction("c");
    ASSERT_TRUE(gui.PumpUntil([&] { return KeysAre(8); }));
    thread->Stop();
    EXPECT_TRUE(model.PendingActions.empty());
    const Keys all = p.Sink.Keys();
    EXPECT_EQ(Keys(all.begin() + 6, all.end()), Typed("c"));
}
