#pragma once

#include <chrono>
#include <memory>

#include "IGuiDispatcher.h"
#include "InputEvents.h"

namespace tandemic {

// How long a reader waits for the GUI thread's verdict on a key before passing the key on.
constexpr std::chrono::milliseconds kKeyVerdictTimeout{1000};

// Carries a key from a reader thread to the handler on the GUI thread and its verdict back.
// The reader waits at most the time-out; a verdict that comes later is ignored (the key has
// passed), but the handler still sees every key, in order.
class TKeyVerdictGate {
public:
    explicit TKeyVerdictGate(IGuiDispatcher& gui,
                             std::chrono::milliseconds timeout = kKeyVerdictTimeout);
    ~TKeyVerdictGate();
    TKeyVerdictGate(const TKeyVerdictGate&) = delete;
    TKeyVerdictGate& operator=(const TKeyVerdictGate&) = delete;

    // Keys asked for after this reach the new handler; an empty handler passes every key.
    // Call it on the GUI thread, so no key still queued there reaches an old handler.
    void SetHandler(TKeyHookFunc handler);

    // Called by the one reader thread; returns the verdict, or kKeyPass on time-out.
    int32_t Ask(const TKeyHookEvent& event);

    // Lets a waiting Ask pass its key at once, and every later one until Resume: the reader
    // is being stopped by the GUI thread, which cannot answer meanwhile.
    void Cancel();
    void Resume();

private:
    struct State;
    IGuiDispatcher& gui_;
    std::chrono::milliseconds timeout_;
    std::shared_ptr<State> state_;
};

}  // namespace tandemic
