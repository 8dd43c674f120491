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

struct TCopyCall {
    bool done = false;
    std::vector<std::string> texts;
};

}  // namespace

struct TTandemicMacroThread::TShared {
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> stopping{false};
    std::atomic<int32_t> pollInterval{kBusyPollMs};
    TTakePendingMacros takePending;
};

TTandemicMacroThread::TTandemicMacroThread(IGuiDispatcher& gui, IInputSink& sink,
                                           const IKeyboardLayout& layout, TMacroServices services,
                                           TTakePendingMacros takePending)
    : gui_(gui),
      services_(std::move(services)),
      shared_(std::make_shared<TShared>()),
      Emitter(sink, layout) {
    shared_->takePending = std::move(takePending);
    Emitter.OnLog = services_.OnLog;
    services_.Sleep = [this](int64_t ms) { return Wait(ms); };
}

TTandemicMacroThread::~TTandemicMacroThread() { Stop(); }

void TTandemicMacroThread::Start() {
    if (thread_.joinable() || shared_->stopping) return;
    thread_ = std::thread([this] { Execute(); });
}

void TTandemicMacroThread::Stop() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->changed.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

int32_t TTandemicMacroThread::PollInterval() const { return shared_->pollInterval; }

void TTandemicMacroThread::Execute() {
    Queue.clear();
    while (!shared_->stopping) {
        if (!Wait(shared_->pollInterval)) break;
        if (!CopyQueue()) break;
        if (Queue.empty()) {
            shared_->pollInterval = kIdlePollMs;
            continue;
        }
        for (const std::string& text : Queue) {
            if (shared_->stopping) break;
            try {
                TTandemicMacro macro(services_, Emitter);
                macro.Play(text);
            } catch (const std::exception& e) {
                Log(std::string("macro failed: ") + e.what());
            } catch (...) {
                Log("macro failed");
            }
        }
        Queue.clear();
        shared_->pollInterval = kBusyPollMs;
    }
}

// The copy is posted rather than invoked and waited for: a thread blocked on the GUI thread
// could not be joined from there when the program ends.
bool TTandemicMacroThread::CopyQueue() {
    auto call = std::make_shared<TCopyCall>();
    gui_.Post([shared = shared_, call] {
        if (shared->stopping) return;
        std::vector<std::string> texts;
        try {
            if (shared->takePending) texts = shared->takePending();
        } catch (...) {
            // Nothing taken; the thread polls again.
        }
        {
            std::lock_guard lock(shared->mutex);
            call->texts = std::move(texts);
            call->done = true;
        }
        shared->changed.notify_all();
    });
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [&] { return call->done || shared_->stopping; });
    if (!call->done) return false;
    Queue = std::move(call->texts);
    return true;
}

bool TTandemicMacroThread::Wait(int64_t ms) {
    IClock& clock = services_.Clock;
    const int64_t end = clock.TickMs() + std::max<int64_t>(ms, 0);
    while (!shared_->stopping) {
        const int64_t now = clock.TickMs();
        if (now >= end) return true;
        clock.SleepMs(std::min(end - now, kWaitSliceMs));
    }
    return false;
}

void TTandemicMacroThread::Log(const std::string& line) const {
    if (!services_.OnLog) return;
    try {
        services_.OnLog(line);
    } catch (...) {
        // A failing log must not end the thread.
    }
}

}  // namespace tandemic
