#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "IKeyboardLayout.h"
#include "InputEvents.h"
#include "KeyLocks.h"

struct xkb_state;

namespace tandemic {

class IKeymapSource;

// Reads the source's connection until `done` holds, or five seconds pass.
bool FollowUntil(IKeymapSource& source, const std::function<bool()>& done);

// A key position as the desktop receives it from our uinput keyboard, with the level keys
// held for it.
struct TTypedKey {
    uint16_t Code = 0;  // evdev key code
    bool Shift = false;
    bool AltGr = false;
    friend bool operator==(const TTypedKey&, const TTypedKey&) = default;
};

// How the layout types each character; nothing for a character it cannot type.
std::vector<std::vector<TTypedKey>> KeysFor(const IKeyboardLayout& layout,
                                            const std::u32string& text);

// The records the macro emitter sends for a text on the layout, to a keyboard with the locks.
std::vector<TKeyInput> EmittedFor(const IKeyboardLayout& layout, const std::string& text,
                                  std::vector<std::string>* log = nullptr, TKeyLocks locks = {});

// What a desktop client reads when the records reach a keyboard in `state`: the text of
// each key press, as xkbcommon gives it, dead keys composed by the rules of the C locale.
std::string TextOfKeys(xkb_state* state, const std::vector<TKeyInput>& keys);

}  // namespace tandemic
