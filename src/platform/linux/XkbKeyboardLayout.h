#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "IKeyboardLayout.h"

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

// The configured layout: the XKB_DEFAULT_* environment when it names a layout, else
// /etc/default/keyboard, else "us".
TXkbNames SystemXkbNames();

// Characters to keys by an XKB keymap, the first layout (group) of it. Virtual keys are the
// key positions (see EvdevKeyTable); AltGr characters need the level-3 key.
class TXkbKeyboardLayout : public IKeyboardLayout {
public:
    // Empty when the keymap cannot be compiled (unknown layout, no XKB data).
    static std::unique_ptr<TXkbKeyboardLayout> Create(const TXkbNames& names);
    // The configured layout, else "us" (the log says why); empty only without XKB data.
    static std::unique_ptr<TXkbKeyboardLayout> CreateForSystem(
        const std::function<void(const std::string&)>& log);

    std::optional<TKeyStroke> KeyForChar(char32_t ch) const override;

private:
    std::map<char32_t, TKeyStroke> table_;
};

}  // namespace tandemic
