#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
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

// Characters to keys by one layout (group) of an XKB keymap. Virtual keys are the key
// positions (see EvdevKeyTable); AltGr characters need the level-3 key.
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

    std::optional<TKeyStroke> KeyForChar(char32_t ch) const override;
    // A character that no key gives may come from a dead key and the key after it, by the
    // desktop's compose rules.
    std::vector<TKeyStroke> KeysForChar(char32_t ch) const override;

private:
    // How one keysym of the keymap is typed, and how plain that way is (lower is plainer).
    struct TXkbKey {
        std::tuple<int, uint32_t, uint32_t> Rank;
        TKeyStroke Stroke;
        uint32_t Sym = 0;
    };

    void AddDeadKeySequences(const std::map<uint32_t, TXkbKey>& deadKeys,
                             const std::map<char32_t, TXkbKey>& keys);

    std::map<char32_t, TKeyStroke> table_;
    std::map<char32_t, std::vector<TKeyStroke>> sequences_;
};

}  // namespace tandemic
