#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "InputEvents.h"

namespace tandemic {

// Relative motion, buttons and wheel of every mouse the source reads, each record tagged with
// the identity of its device. Reading does not take the pointer away from the system.
// 1 when a device name names the left half, 2 the right half, else 0.
inline int32_t HalfFromDeviceName(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower.find("tandemic") == std::string::npos) return 0;
    if (lower.find("left") != std::string::npos) return 1;
    if (lower.find("right") != std::string::npos) return 2;
    return 0;
}

class IRawMouseSource {
public:
    using Receiver = std::function<void(const TRawMouseRecord&)>;

    virtual ~IRawMouseSource() = default;

    // Records arrive on the GUI thread. False when nothing can be read (the reason is logged).
    virtual bool Start(Receiver receiver) = 0;
    virtual void Stop() = 0;

    // The product name of a device seen by the source; empty for an unknown handle.
    virtual std::string DeviceName(int64_t handle) const = 0;

    // Which devices' mice to take from the system (handle and product name in, true to take);
    // also asked for devices that come later. Records of a taken device arrive Exclusive.
    // Empty: every device goes back to the system. GUI thread.
    using TakeMice = std::function<bool(int64_t handle, const std::string& name)>;
    virtual void SetExclusive(TakeMice take) = 0;
};

}  // namespace tandemic
