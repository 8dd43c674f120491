#include "KeyVerdictGate.h"

#include <condition_variable>
#include <mutex>

namespace tandemic {

struct TKeyVerdictGate::State {
    std::mutex mutex;
    std::condition_variable answered;
    uint64_t asked = 0;   // sequence number of the key the reader waits for
    uint64_t answer = 0;  // sequence number of the last verdict given in time
    int32_t verdict = kKeyPass;
    bool cancelled = false;
    // Touched on the GUI thread only.
    std::shared_ptr<TKeyHookFunc> handler;
};

TKeyVerdictGate::TKeyVerdictGate(IGuiDispatcher& gui, std::chrono::milliseconds timeout)
    : gui_(gui), timeout_(timeout), state_(std::make_shared<State>()) {}

TKeyVerdictGate::~TKeyVerdictGate() {
    // Work still queued on the GUI thread keeps the state alive but calls no handler.
    std::lock_guard lock(state_->mutex);
    state_->handler.reset();
}

void TKeyVerdictGate::SetHandler(TKeyHookFunc handler) {
    std::lock_guard lock(state_->mutex);
    state_->handler = handler ? std::make_shared<TKeyHookFunc>(std::move(handler)) : nullptr;
}

int32_t TKeyVerdictGate::Ask(const TKeyHookEvent& event) {
    uint64_t seq;
    {
        std::lock_guard lock(state_->mutex);
        seq = ++state_->asked;
    }
    gui_.Post([state = state_, seq, event] {
        std::shared_ptr<TKeyHookFunc> handler;
        {
            std::lock_guard lock(state->mutex);
            handler = state->handler;
        }
        const int32_t verdict = handler ? (*handler)(event) : kKeyPass;
        std::lock_guard lock(state->mutex);
        if (state->asked == seq) {
            state->verdict = verdict;
            state->answer = seq;
            state->answered.notify_one();
        }
    });
    std::unique_lock lock(state_->mutex);
    const bool answered = state_->answered.wait_for(
        lock, timeout_, [&] { return state_->answer == seq || state_->cancelled; });
    return answered && state_->answer == seq ? state_->verdict : kKeyPass;
}

void TKeyVerdictGate::Cancel() {
    std::lock_guard lock(state_->mutex);
    state_->cancelled = true;
    state_->answered.notify_all();
}

void TKeyVerdictGate::Resume() {
    std::lock_guard lock(state_->mutex);
    state_->cancelled = false;
}

}  // namespace tandemic
