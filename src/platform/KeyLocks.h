#pragma once

namespace tandemic {

// The lock keys that are on for a keyboard, as its LEDs show them. The desktop applies them
// to every key it receives, ours included.
struct TKeyLocks {
    bool CapsLock = false;
    bool NumLock = false;

    friend bool operator==(const TKeyLocks&, const TKeyLocks&) = default;
};

}  // namespace tandemic
