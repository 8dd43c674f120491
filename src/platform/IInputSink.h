#pragma once

#include <span>

#include "InputEvents.h"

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
};

}  // namespace tandemic
