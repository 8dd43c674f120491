#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "IKeyboardLayout.h"

struct xkb_keymap;

namespace tandemic {

struct TXkbNames {
    std::string Rules;  // empty: the library's default
    std::string Model;
    std::string Layout;
    std::string Variant;
    std::string Options;
    friend bool operator==(const TXkbNames&, const TXkbNames&) = default;
};

// The values of /etc/default/keyboard (XKBMODEL, XKBLAYOUT, XKBVARIANT, XKBOPTIONS).
TXkbNames ParseDefaultKeyboard(std::string_view content);

// The configured layout and where it came from, for the log.
struct TXkbChoice {
    TXkbNames Names;
    std::string Source;
};

// The XKB_DEFAULT_* environment when it names a layout, else the file /etc/default/keyboard
// (its content, when it exists) when that names one, else "us".
TXkbChoice ChooseXkbNames(const std::function<std::string(const char*)>& env,
                          const std::optional<std::string>& defaultKeyboard);

// The same for this process and machine.
TXkbNames SystemXkbNames();

// How a character is typed: the chords to press, and the same as key strokes.
struct TXkbTyping {
    std::vector<TKeyChord> Chords;
    std::vector<TKeyStroke> Strokes;
};

// Characters to keys by one layout (group) of an XKB keymap. Virtual keys are the key
// positions (see EvdevKeyTable). Every way of typing is tried on the keymap itself, with the
// lock keys as they may be on: a key and the modifier keys held for it count only where they
// give the character and leave the keyboard as it was.
class TXkbKeyboardLayout : public IKeyboardLayout {
public:
    // Empty when the keymap cannot be compiled (unknown layout, no XKB data).
    static std::unique_ptr<TXkbKeyboardLayout> Create(const TXkbNames& names);
    // The group is the keymap's layout index; one past the last counts from the first again.
    static std::unique_ptr<TXkbKeyboardLayout> FromKeymap(xkb_keymap* keymap, uint32_t group);
    // The configured layout, else "us" (the log says which and why); empty only without XKB
    // data.
    static std::unique_ptr<TXkbKeyboardLayout> CreateForSystem(
        const std::function<void(const std::string&)>& log);

    // With no lock on; AltGr stands for whichever key the keymap has for level 3.
    std::optional<TKeyStroke> KeyForChar(char32_t ch) const override;
    // A character that no key gives may come from a dead key and the key after it, by the
    // desktop's compose rules.
    std::vector<TKeyStroke> KeysForChar(char32_t ch) const override;
    std::vector<TKeyChord> ChordsForChar(char32_t ch, TKeyLocks locks) const override;

private:
    using TTable = std::map<char32_t, TXkbTyping>;

    // One table for each combination of Caps Lock and NumLock.
    static size_t LockIndex(TKeyLocks locks) {
        return (locks.CapsLock ? 1 : 0) | (locks.NumLock ? 2 : 0);
    }
    const TXkbTyping* Find(char32_t ch, TKeyLocks locks) const;

    std::array<TTable, 4> tables_;
};

}  // namespace tandemic
