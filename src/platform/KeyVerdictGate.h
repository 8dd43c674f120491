#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "IGuiDispatcher.h"
#include "InputEvents.h"
#include "KeyRoute.h"

namespace tandemic {

// How long a key waits for the GUI thread's verdict before it is passed on.
constexpr std::chrono::milliseconds kKeyVerdictTimeout{1000};

// Carries keys from a reader thread to the GUI thread. A key the route leaves to the GUI thread
// goes to the handler there and its verdict comes back; the reader passes every other key on by
// itself and the GUI thread is only told of it afterwards. Either way the GUI thread sees every
// key, in the order the reader handed them over. Each key has exactly one outcome: the handler
// decides it only when it gets to the key before its time is up; a key whose time ran out has
// passed, and the GUI thread is then told of it like any key passed on (the handler never sees
// it, so nothing is acted on for a key that went out).
class TKeyVerdictGate {
public:
    // A key on its way to the handler. Who settles it first, the handler starting in time or
    // the reader finding its time up, decides its outcome.
    struct TTicket {
        enum Stage : uint8_t { Waiting, Deciding, Answered, Passed };
        std::chrono::steady_clock::time_point Deadline;
        std::atomic<uint8_t> At{Waiting};
        std::atomic<int32_t> Given{kKeyPass};

        // False once the handler has it: then the reader waits for the verdict past the time.
        bool CanTimeOut() const {
            const uint8_t at = At.load();
            return at == Waiting || at == Passed;
        }
    };

    explicit TKeyVerdictGate(IGuiDispatcher& gui,
                             std::chrono::milliseconds timeout = kKeyVerdictTimeout);
    ~TKeyVerdictGate();
    TKeyVerdictGate(const TKeyVerdictGate&) = delete;
    TKeyVerdictGate& operator=(const TKeyVerdictGate&) = delete;

    // Keys handed over after this reach the new handlers; without a handler every key passes.
    // Call it on the GUI thread, so no key still queued there reaches an old handler.
    void SetHandler(TKeyHookFunc decide, TKeySeenFunc told = nullptr);
    // Which keys the handler decides; none (the start) means every key. Any thread.
    void SetRoute(TKeyRoutePtr route);
    // Run on the GUI thread after each verdict: wakes a reader that does not wait in Ask. Set it
    // before the first key.
    void SetOnAnswer(std::function<void()> wake);

    // Reader side. Whether the handler decides this key.
    bool Decides(const TKeyHookEvent& event) const;
    // A ticket whose time runs from now.
    std::shared_ptr<TTicket> NewTicket() const;
    // A ticket of a key nobody waits for (a release told after its half went away): it has no
    // time to run out, and the handler decides it whenever the GUI thread gets to it.
    static std::shared_ptr<TTicket> UnwaitedTicket();
    // Hands the key to the handler and returns at once; the verdict comes in the ticket.
    void Post(const TKeyHookEvent& event, std::shared_ptr<TTicket> ticket);
    // Tells the GUI thread of a key passed on without asking, or only counts it when the route
    // does not want to hear of such keys.
    void Tell(const TKeyHookEvent& event);
    // The keys counted untold since the last call. Any thread.
    int64_t TakeUntoldCount() { return untold_.exchange(0); }
    // The verdict of a posted key: the handler's, or kKeyPass once its time is up or the gate is
    // cancelled before the handler got to it; none while it may still come (also past the time,
    // while the handler is deciding it).
    std::optional<int32_t> Verdict(TTicket& ticket) const;
    // Posts the key and waits for its verdict.
    int32_t Ask(const TKeyHookEvent& event);

    // Lets every key waiting for a verdict pass at once, and every later one until Resume: the
    // reader is being stopped by the GUI thread, which cannot answer meanwhile. A key the
    // handler is deciding right now (the handler itself stopping the reader) keeps its verdict.
    void Cancel();
    void Resume();

private:
    struct State;
    IGuiDispatcher& gui_;
    std::chrono::milliseconds timeout_;
    std::shared_ptr<State> state_;
    std::atomic<TKeyRoutePtr> route_;
    std::atomic<int64_t> untold_{0};
};

}  // namespace tandemic
