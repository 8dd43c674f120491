#pragma once

#include <cstdint>
#include <optional>
#include <vector>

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

    // The one key that types the character; empty when no single key does.
    virtual std::optional<TKeyStroke> KeyForChar(char32_t ch) const = 0;

    // The keys that type the character, in order: its own key, else where the layout has one,
    // a dead key and the key it combines with. Empty when the layout cannot produce it.
    virtual std::vector<TKeyStroke> KeysForChar(char32_t ch) const {
        const std::optional<TKeyStroke> key = KeyForChar(ch);
        if (!key) return {};
        return {*key};
    }
};

}  // namespace tandemic
