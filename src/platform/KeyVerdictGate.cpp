#include "KeyVerdictGate.h"

#include <condition_variable>
#include <mutex>

namespace tandemic {

struct TKeyVerdictGate::State {
    std::mutex mutex;
    std::condition_variable answered;
    std::atomic<bool> cancelled{false};
    // Touched on the GUI thread only (under the mutex, as the destructor may run elsewhere).
    std::shared_ptr<TKeyHookFunc> decide;
    std::shared_ptr<TKeySeenFunc> told;
    std::function<void()> wake;
};

TKeyVerdictGate::TKeyVerdictGate(IGuiDispatcher& gui, std::chrono::milliseconds timeout)
    : gui_(gui), timeout_(timeout), state_(std::make_shared<State>()) {}

TKeyVerdictGate::~TKeyVerdictGate() {
    // Work still queued on the GUI thread keeps the state alive but calls no handler.
    std::lock_guard lock(state_->mutex);
    state_->decide.reset();
    state_->told.reset();
    state_->wake = nullptr;
}

void TKeyVerdictGate::SetHandler(TKeyHookFunc decide, TKeySeenFunc told) {
    std::lock_guard lock(state_->mutex);
    state_->decide = decide ? std::make_shared<TKeyHookFunc>(std::move(decide)) : nullptr;
    state_->told = told ? std::make_shared<TKeySeenFunc>(std::move(told)) : nullptr;
}

void TKeyVerdictGate::SetRoute(TKeyRoutePtr route) { route_.store(std::move(route)); }

void TKeyVerdictGate::SetOnAnswer(std::function<void()> wake) {
    std::lock_guard lock(state_->mutex);
    state_->wake = std::move(wake);
}

bool TKeyVerdictGate::Decides(const TKeyHookEvent& event) const {
    const TKeyRoutePtr route = route_.load();
    return route == nullptr || route->Decides(event.VirtualKey);
}

std::shared_ptr<TKeyVerdictGate::TTicket> TKeyVerdictGate::NewTicket() const {
    auto ticket = std::make_shared<TTicket>();
    ticket->Deadline = std::chrono::steady_clock::now() + timeout_;
    return ticket;
}

namespace {

using TTicket = TKeyVerdictGate::TTicket;

// The reader's side of a key whose time is up: it passes, unless the handler has it already.
bool SettlePassed(TTicket& ticket) {
    uint8_t waiting = TTicket::Waiting;
    return ticket.At.compare_exchange_strong(waiting, TTicket::Passed) ||
           waiting == TTicket::Passed;
}

}  // namespace

std::shared_ptr<TKeyVerdictGate::TTicket> TKeyVerdictGate::UnwaitedTicket() {
    auto ticket = std::make_shared<TTicket>();
    ticket->Deadline = std::chrono::steady_clock::time_point::max();
    return ticket;
}

void TKeyVerdictGate::Post(const TKeyHookEvent& event, std::shared_ptr<TTicket> ticket) {
    gui_.Post([state = state_, ticket = std::move(ticket), event] {
        std::shared_ptr<TKeyHookFunc> decide;
        std::shared_ptr<TKeySeenFunc> told;
        {
            std::lock_guard lock(state->mutex);
            decide = state->decide;
            told = state->told;
        }
        // The handler gets the key only in time; once it has it, the reader waits for it.
        uint8_t waiting = TTicket::Waiting;
        const bool unwaited = ticket->Deadline == std::chrono::steady_clock::time_point::max();
        const bool inTime = (unwaited || (!state->cancelled &&
                                          std::chrono::steady_clock::now() < ticket->Deadline)) &&
                            ticket->At.compare_exchange_strong(waiting, TTicket::Deciding);
        if (!inTime) {
            // The key has passed, or passes now: the GUI thread hears of it as of any key
            // passed on, and nothing is done for it.
            SettlePassed(*ticket);
            if (told) (*told)(event);
            return;
        }
        const int32_t verdict = decide ? (*decide)(event) : kKeyPass;
        std::function<void()> wake;
        {
            std::lock_guard lock(state->mutex);
            ticket->Given = verdict;
            ticket->At = TTicket::Answered;
            wake = state->wake;
        }
        state->answered.notify_all();
        if (wake) wake();
    });
}

void TKeyVerdictGate::Tell(const TKeyHookEvent& event) {
    if (const TKeyRoutePtr route = route_.load(); route != nullptr && !route->TellPassed) {
        ++untold_;
        return;
    }
    gui_.Post([state = state_, event] {
        std::shared_ptr<TKeySeenFunc> told;
        {
            std::lock_guard lock(state->mutex);
            told = state->told;
        }
        if (told) (*told)(event);
    });
}

std::optional<int32_t> TKeyVerdictGate::Verdict(TTicket& ticket) const {
    switch (ticket.At.load()) {
        case TTicket::Answered:
            return ticket.Given.load();
        case TTicket::Passed:
            return kKeyPass;
        case TTicket::Deciding:
            return std::nullopt;
        default:
            break;
    }
    // The clock only when it decides: on some machines reading it costs a system call.
    if (!state_->cancelled && std::chrono::steady_clock::now() < ticket.Deadline) {
        return std::nullopt;
    }
    if (SettlePassed(ticket)) return kKeyPass;
    // The handler took it just now.
    return Verdict(ticket);
}

int32_t TKeyVerdictGate::Ask(const TKeyHookEvent& event) {
    const std::shared_ptr<TTicket> ticket = NewTicket();
    Post(event, ticket);
    std::unique_lock lock(state_->mutex);
    for (;;) {
        if (const std::optional<int32_t> verdict = Verdict(*ticket)) return *verdict;
        if (ticket->At == TTicket::Deciding) {
            state_->answered.wait(lock, [&] { return ticket->At == TTicket::Answered; });
        } else {
            state_->answered.wait_until(lock, ticket->Deadline, [&] {
                return ticket->At != TTicket::Waiting || state_->cancelled;
            });
        }
    }
}

void TKeyVerdictGate::Cancel() {
    {
        std::lock_guard lock(state_->mutex);
        state_->cancelled = true;
    }
    state_->answered.notify_all();
    std::function<void()> wake;
    {
        std::lock_guard lock(state_->mutex);
        wake = state_->wake;
    }
    if (wake) wake();
}

void TKeyVerdictGate::Resume() { state_->cancelled = false; }

}  // namespace tandemic
