#pragma once

#include <functional>
#include <string>

#include "InputEvents.h"

namespace tandemic {

// Relative motion, buttons and wheel of every mouse the source reads, each record tagged with
// the identity of its device. Reading does not take the pointer away from the system.
class IRawMouseSource {
public:
    using Receiver = std::function<void(const TRawMouseRecord&)>;

    virtual ~IRawMouseSource() = default;

    // Records arrive on the GUI thread. False when nothing can be read (the reason is logged).
    virtual bool Start(Receiver receiver) = 0;
    virtual void Stop() = 0;

    // The product name of a device seen by the source; empty for an unknown handle.
    virtual std::string DeviceName(int64_t handle) const = 0;
};

}  // namespace tandemic
