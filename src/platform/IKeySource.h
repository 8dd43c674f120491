#pragma once

#include <optional>

#include "InputEvents.h"

namespace tandemic {

// The keys of the halves. While started, every key event is handed to the handler on the GUI
// thread; its verdict decides whether the key goes on to the rest of the system.
class IKeySource {
public:
    virtual ~IKeySource() = default;

    // False when the keys cannot be taken (the reason is logged); nothing is started then.
    virtual bool Start(TKeyHookFunc handler) = 0;
    virtual void Stop() = 0;
    virtual bool Started() const = 0;

    // The NumLock state of a taken half; empty when none is known.
    virtual std::optional<bool> NumLockOn() const = 0;
};

}  // namespace tandemic
