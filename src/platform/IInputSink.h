#pragma once

#include <span>

#include "InputEvents.h"
#include "KeyLocks.h"

namespace tandemic {

// Synthetic input. Safe to call from any thread.
class IInputSink {
public:
    virtual ~IInputSink() = default;

    // Sends the records as one unit: no other input comes between them.
    virtual void SendKeys(std::span<const TKeyInput> keys) = 0;
    virtual void MoveMouse(int32_t dx, int32_t dy) = 0;
    virtual void PressMouseButton(TMouseButton button, bool down) = 0;
    // 120 per notch; positive turns away from the user.
    virtual void TurnWheel(int32_t amount) = 0;

    // The locks the desktop applies to the keys sent here; none while it has told us nothing.
    virtual TKeyLocks Locks() const { return {}; }
};

}  // namespace tandemic
