#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>

namespace tandemic {

// Which keys of the halves the GUI thread decides. Every other key is passed on by the thread
// that reads it, at once, and the GUI thread is told afterwards. Made on the GUI thread whenever
// the key table or a mode that takes every key changes, and never changed once handed over.
struct TKeyRoute {
    std::bitset<256> Special;  // virtual keys with a PC-side action in the key table
    bool AllKeys = false;      // a mode of the window that takes each key
    // The GUI thread is told of each key passed on (its debug log shows every key); otherwise
    // the source only counts them, and the GUI thread is not woken for them at all.
    bool TellPassed = true;
    // Mouse-mode keys: whose mice the reader takes from the system the moment it reads the
    // key's press (kTakeLeftMouse, kTakeRightMouse or kTakeEveryMouse), so no motion made after
    // it reaches the desktop; the GUI thread then keeps them taken or gives them back.
    std::array<uint8_t, 256> MiceTaken{};

    bool Decides(int32_t virtualKey) const {
        return AllKeys ||
               (virtualKey >= 0 && virtualKey < 256 && Special[static_cast<size_t>(virtualKey)]);
    }
};

inline constexpr uint8_t kTakeLeftMouse = 1;
inline constexpr uint8_t kTakeRightMouse = 2;
inline constexpr uint8_t kTakeEveryMouse = 4;

using TKeyRoutePtr = std::shared_ptr<const TKeyRoute>;

}  // namespace tandemic
