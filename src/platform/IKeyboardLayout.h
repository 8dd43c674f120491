#pragma once

#include <cstdint>
#include <optional>

namespace tandemic {

// Shift-state bits of a key stroke (as in the virtual-key scan result).
constexpr uint8_t kShiftStateShift = 1;
constexpr uint8_t kShiftStateCtrl = 2;
constexpr uint8_t kShiftStateAlt = 4;
// Ctrl and Alt together mean the level-3 key (AltGr).
constexpr uint8_t kShiftStateAltGr = kShiftStateCtrl | kShiftStateAlt;

struct TKeyStroke {
    uint8_t VirtualKey = 0;
    uint8_t ShiftState = 0;

    friend bool operator==(const TKeyStroke&, const TKeyStroke&) = default;
};

// The current keyboard layout: which key and shift state type a character.
class IKeyboardLayout {
public:
    virtual ~IKeyboardLayout() = default;

    // Empty when the layout cannot produce the character.
    virtual std::optional<TKeyStroke> KeyForChar(char32_t ch) const = 0;
};

}  // namespace tandemic
