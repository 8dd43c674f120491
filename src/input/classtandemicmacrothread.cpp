/*
 * Plays queued macro texts on one worker thread, while every screen, clipboard, pending-queue and
 * log access is carried out on the GUI thread. MacroQueued raises a flag under the shared mutex.
 * Execute waits for that flag, takes the pending texts through a posted GUI call, and plays each
 * text with its own TTandemicMacro. TShared (mutex, condition variable, stop flag) is held by
 * shared_ptr, so closures still waiting on the GUI thread can check the stop flag after this
 * object is gone. Stop raises the flag, wakes every waiter and joins the thread.
 */
#include "classtandemicmacrothread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace tandemic {

namespace {

// Waits are cut into slices of this length so that a stop is seen soon.
constexpr int64_t kWaitSliceMs = 20;

using TGuiCall = std::function<bool(std::function<void()>)>;

// Forwards each screen call through call_ and captures the result by reference. When the call is
// skipped because of a stop, CursorPos returns a default point and Monitors returns an empty list.
class TGuiScreen : public IScreen {
public:
    TGuiScreen(IScreen& screen, TGuiCall call) : screen_(screen), call_(std::move(call)) {}

    TScreenPoint CursorPos() const override {
        TScreenPoint point;
        call_([&] { point = screen_.CursorPos(); });
        return point;
    }
    void SetCursorPos(TScreenPoint point) override {
        call_([&] { screen_.SetCursorPos(point); });
    }
    std::vector<TScreenRect> Monitors() const override {
        std::vector<TScreenRect> monitors;
        call_([&] { monitors = screen_.Monitors(); });
        return monitors;
    }

private:
    IScreen& screen_;
    TGuiCall call_;
};

// Same scheme as TGuiScreen: a Text call skipped by a stop returns an empty string.
class TGuiClipboard : public IClipboard {
public:
    TGuiClipboard(IClipboard& clipboard, TGuiCall call)
        : clipboard_(clipboard), call_(std::move(call)) {}

    std::string Text() const override {
        std::string text;
        call_([&] { text = clipboard_.Text(); });
        return text;
    }
    void SetText(const std::string& text) override {
        call_([&] { clipboard_.SetText(text); });
    }

private:
    IClipboard& clipboard_;
    TGuiCall call_;
};

// One posted call. The GUI side writes started, done and failure under the shared mutex, and the
// waiting worker reads them there.
struct TGuiWork {
    std::function<void()> work;
    bool started = false;
    bool done = false;
    std::exception_ptr failure;
};

}  // namespace

struct TTandemicMacroThread::TShared {
    std::mutex mutex;
    std::condition_variable changed;
    // Atomic so that loops can poll it without the lock; it is still written under the mutex so
    // that a waiter on changed cannot miss it.
    std::atomic<bool> stopping{false};
    // Set by MacroQueued, cleared when the thread takes the queue; under mutex.
    bool queued = true;  // whatever was queued before the start
    // Atomic, so Takes can read it from any thread without taking the mutex.
    std::atomic<int64_t> takes{0};
};

// screen_ and clipboard_ are declared before services_, so they exist when services_ binds
// *screen_ and *clipboard_. The sleep hook is Wait, so a macro pause ends early on Stop.
TTandemicMacroThread::TTandemicMacroThread(IGuiDispatcher& gui, IInputSink& sink,
                                           const IKeyboardLayout& layout, TMacroServices services,
                                           TTakePendingMacros takePending)
    : gui_(gui),
      shared_(std::make_shared<TShared>()),
      screen_(std::make_unique<TGuiScreen>(
          services.Screen, [this](std::function<void()> work) { return CallOnGui(work); })),
      clipboard_(std::make_unique<TGuiClipboard>(
          services.Clipboard, [this](std::function<void()> work) { return CallOnGui(work); })),
      services_{*screen_,
                services.Launcher,
                *clipboard_,
                services.Clock,
                services.Locale,
                [this](int64_t ms) { return Wait(ms); },
                LogOnGui(services.OnLog)},
      takePending_(std::move(takePending)),
      Emitter(sink, layout) {
    // The emitter logs through the same GUI-posting sink as the macros.
    Emitter.OnLog = services_.OnLog;
}

TTandemicMacroThread::~TTandemicMacroThread() { Stop(); }

void TTandemicMacroThread::Start() {
    // A second Start while the thread runs does nothing. Because stopping is never cleared, a
    // stopped object cannot start again.
    if (thread_.joinable() || shared_->stopping) return;
    thread_ = std::thread([this] { Execute(); });
}

void TTandemicMacroThread::Stop() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->changed.notify_all();
    // The join is skipped when Stop runs on the worker itself, since a thread cannot join itself.
    // A second call, such as the one from the destructor, finds the thread no longer joinable.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TTandemicMacroThread::MacroQueued() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->queued = true;
    }
    shared_->changed.notify_all();
}

int64_t TTandemicMacroThread::Takes() const { return shared_->takes; }

bool TTandemicMacroThread::WaitForQueue() {
    std::unique_lock lock(shared_->mutex);
    // queued starts true, so the first call returns at once. The flag is cleared even on a stop
    // wake-up.
    shared_->changed.wait(lock, [&] { return shared_->queued || shared_->stopping; });
    shared_->queued = false;
    return !shared_->stopping;
}

void TTandemicMacroThread::Execute() {
    Queue.clear();
    while (!shared_->stopping) {
        // Texts queued while the last batch played make the next batch, in their order.
        if (!WaitForQueue()) break;
        if (!CopyQueue()) break;
        for (const std::string& text : Queue) {
            if (shared_->stopping) break;
            try {
                // Each text gets a fresh macro, so no state carries over from one text to the
                // next. A failing text is logged and the loop goes on to the next.
                TTandemicMacro macro(services_, Emitter);
                macro.Play(text);
            } catch (const std::exception& e) {
                Log(std::string("macro failed: ") + e.what());
            } catch (...) {
                Log("macro failed");
            }
        }
        Queue.clear();
    }
}

// Posted rather than invoked and waited for: a thread blocked on the GUI thread could not be
// joined from there when the program ends.
bool TTandemicMacroThread::CallOnGui(std::function<void()> work) {
    // On the GUI thread the work runs inline: posting and then waiting there would block the only
    // thread able to run the post.
    if (gui_.OnGuiThread()) {
        work();
        return true;
    }
    auto call = std::make_shared<TGuiWork>();
    call->work = std::move(work);
    // The closure holds shared and call, never this, so it can still run after this object is
    // destroyed.
    gui_.Post([shared = shared_, call] {
        {
            std::lock_guard lock(shared->mutex);
            // If the stop came first, the work is skipped, and the worker's wait ends through
            // stopping && !started.
            if (shared->stopping) return;
            call->started = true;
        }
        std::exception_ptr failure;
        try {
            call->work();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(shared->mutex);
            call->failure = failure;
            call->done = true;
        }
        shared->changed.notify_all();
    });
    std::unique_lock lock(shared_->mutex);
    // Work that has started uses our locals: wait for it even when stopping.
    shared_->changed.wait(lock,
                          [&] { return call->done || (shared_->stopping && !call->started); });
    // An exception thrown by the work is raised again on the worker. done is false only when a
    // stop skipped the work.
    if (call->failure) std::rethrow_exception(call->failure);
    return call->done;
}

bool TTandemicMacroThread::CopyQueue() {
    std::vector<std::string> texts;
    bool taken = false;
    try {
        taken = CallOnGui([&] {
            // When takePending_ is empty, texts stays empty, but the call still counts as a take.
            if (takePending_) texts = takePending_();
        });
    } catch (...) {
        // Nothing taken; the next text queued tries again.
        return !shared_->stopping;
    }
    if (!taken) return false;
    ++shared_->takes;
    Queue = std::move(texts);
    return true;
}

bool TTandemicMacroThread::Wait(int64_t ms) {
    IClock& clock = services_.Clock;
    // A negative ms counts as 0. For example, ms = 50 sleeps about 20, 20 and 10 ms, checking the
    // stop flag between slices. The result is false when a stop cut the wait short.
    const int64_t end = clock.TickMs() + std::max<int64_t>(ms, 0);
    while (!shared_->stopping) {
        const int64_t now = clock.TickMs();
        if (now >= end) return true;
        clock.SleepMs(std::min(end - now, kWaitSliceMs));
    }
    return false;
}

// The log is the main window's: lines are handed to the GUI thread, and dropped once the
// program is ending.
TLogEvent TTandemicMacroThread::LogOnGui(TLogEvent log) {
    if (!log) return {};
    // gui is captured by reference, so the dispatcher must outlive every use of the returned sink.
    // shared is checked when the line runs, not when it is posted.
    return [&gui = gui_, shared = shared_, log = std::move(log)](const std::string& line) {
        gui.Post([shared, log, line] {
            if (!shared->stopping) log(line);
        });
    };
}

void TTandemicMacroThread::Log(const std::string& line) const {
    // An empty sink means logging is off.
    if (!services_.OnLog) return;
    try {
        services_.OnLog(line);
    } catch (...) {
        // A failing log must not end the thread.
    }
}

}  // namespace tandemic
