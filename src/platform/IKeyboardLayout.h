#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "KeyLocks.h"

namespace tandemic {

// Shift-state bits of a key stroke (as in the virtual-key scan result).
constexpr uint8_t kShiftStateShift = 1;
constexpr uint8_t kShiftStateCtrl = 2;
constexpr uint8_t kShiftStateAlt = 4;
// Ctrl and Alt together mean the level-3 key (AltGr).
constexpr uint8_t kShiftStateAltGr = kShiftStateCtrl | kShiftStateAlt;

// The Shift key (the left one) and the right Alt key, as text is typed with them by default.
constexpr uint8_t kVkShiftKey = 0x10;
constexpr uint8_t kVkAltGrKey = 0xA5;

struct TKeyStroke {
    uint8_t VirtualKey = 0;
    uint8_t ShiftState = 0;

    friend bool operator==(const TKeyStroke&, const TKeyStroke&) = default;
};

// A key to press and the modifier keys held around it: pressed in this order before it,
// released in the reverse order after it.
struct TKeyChord {
    uint8_t VirtualKey = 0;
    std::vector<uint8_t> Held;

    friend bool operator==(const TKeyChord&, const TKeyChord&) = default;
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

    // What to press, in order, for the character on a keyboard with these locks on, so that
    // it comes out as asked. Empty when the layout cannot produce it. Without a lock state of
    // its own a layout holds Shift and the right Alt key as the shift states say.
    virtual std::vector<TKeyChord> ChordsForChar(char32_t ch,
                                                 [[maybe_unused]] TKeyLocks locks) const {
        std::vector<TKeyChord> chords;
        for (const TKeyStroke& stroke : KeysForChar(ch)) {
            TKeyChord& chord = chords.emplace_back(TKeyChord{stroke.VirtualKey, {}});
            if ((stroke.ShiftState & kShiftStateAltGr) == kShiftStateAltGr) {
                chord.Held.push_back(kVkAltGrKey);
            }
            if (stroke.ShiftState & kShiftStateShift) chord.Held.push_back(kVkShiftKey);
        }
        return chords;
    }
};

}  // namespace tandemic
