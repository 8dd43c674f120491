/*
 * Holds the fixed table of the "Standard" key set and three ways to read it: the whole table as a
 * span, a lookup by display name, and the image file name of one entry. Each entry carries a
 * category, a display name, the three bytes a half sends (type, code, extra) and the legend its
 * cap is drawn with. Entries that share a type and code are told apart by the extra byte. Each
 * shifted symbol repeats the code of an unshifted key and adds the shift bit, the layer entries
 * use 0 for hold and 1 for set, and the two freeze entries differ in the same way. The eight
 * modifier entries each carry one distinct bit, 0x01 through 0x80, as their code, and the entries
 * of each category stand together in table order.
 */
#include "KeyCatalogue.h"

#include <cstring>

namespace tandemic::datagen {

namespace {

// Short aliases keep each table row on one line. kShifted goes in keyExtra, which for plain keys
// holds modifier bits, and it equals the keyCode of "Shift - Left".
constexpr std::uint8_t kKey = kKeyTypeKey;
constexpr std::uint8_t kShifted = kModShift;

// clang-format off
constexpr KeyEntry kStandardKeys[] = {
    {"Letters", "A", kKey, 0x04, 0, {Icon::None, "A"}},
    {"Letters", "B", kKey, 0x05, 0, {Icon::None, "B"}},
    {"Letters", "C", kKey, 0x06, 0, {Icon::None, "C"}},
    {"Letters", "D", kKey, 0x07, 0, {Icon::None, "D"}},
    {"Letters", "E", kKey, 0x08, 0, {Icon::None, "E"}},
    {"Letters", "F", kKey, 0x09, 0, {Icon::None, "F"}},
    {"Letters", "G", kKey, 0x0A, 0, {Icon::None, "G"}},
    {"Letters", "H", kKey, 0x0B, 0, {Icon::None, "H"}},
    {"Letters", "I", kKey, 0x0C, 0, {Icon::None, "I"}},
    {"Letters", "J", kKey, 0x0D, 0, {Icon::None, "J"}},
    {"Letters", "K", kKey, 0x0E, 0, {Icon::None, "K"}},
    {"Letters", "L", kKey, 0x0F, 0, {Icon::None, "L"}},
    {"Letters", "M", kKey, 0x10, 0, {Icon::None, "M"}},
    {"Letters", "N", kKey, 0x11, 0, {Icon::None, "N"}},
    {"Letters", "O", kKey, 0x12, 0, {Icon::None, "O"}},
    {"Letters", "P", kKey, 0x13, 0, {Icon::None, "P"}},
    {"Letters", "Q", kKey, 0x14, 0, {Icon::None, "Q"}},
    {"Letters", "R", kKey, 0x15, 0, {Icon::None, "R"}},
    {"Letters", "S", kKey, 0x16, 0, {Icon::None, "S"}},
    {"Letters", "T", kKey, 0x17, 0, {Icon::None, "T"}},
    {"Letters", "U", kKey, 0x18, 0, {Icon::None, "U"}},
    {"Letters", "V", kKey, 0x19, 0, {Icon::None, "V"}},
    {"Letters", "W", kKey, 0x1A, 0, {Icon::None, "W"}},
    {"Letters", "X", kKey, 0x1B, 0, {Icon::None, "X"}},
    {"Letters", "Y", kKey, 0x1C, 0, {Icon::None, "Y"}},
    {"Letters", "Z", kKey, 0x1D, 0, {Icon::None, "Z"}},
    {"Digits", "1", kKey, 0x1E, 0, {Icon::None, "1"}},
    {"Digits", "2", kKey, 0x1F, 0, {Icon::None, "2"}},
    {"Digits", "3", kKey, 0x20, 0, {Icon::None, "3"}},
    {"Digits", "4", kKey, 0x21, 0, {Icon::None, "4"}},
    {"Digits", "5", kKey, 0x22, 0, {Icon::None, "5"}},
    {"Digits", "6", kKey, 0x23, 0, {Icon::None, "6"}},
    {"Digits", "7", kKey, 0x24, 0, {Icon::None, "7"}},
    {"Digits", "8", kKey, 0x25, 0, {Icon::None, "8"}},
    {"Digits", "9", kKey, 0x26, 0, {Icon::None, "9"}},
    {"Digits", "0", kKey, 0x27, 0, {Icon::None, "0"}},
    {"Function Keys", "F1", kKey, 0x3A, 0, {Icon::None, "1", "F"}},
    {"Function Keys", "F2", kKey, 0x3B, 0, {Icon::None, "2", "F"}},
    {"Function Keys", "F3", kKey, 0x3C, 0, {Icon::None, "3", "F"}},
    {"Function Keys", "F4", kKey, 0x3D, 0, {Icon::None, "4", "F"}},
    {"Function Keys", "F5", kKey, 0x3E, 0, {Icon::None, "5", "F"}},
    {"Function Keys", "F6", kKey, 0x3F, 0, {Icon::None, "6", "F"}},
    {"Function Keys", "F7", kKey, 0x40, 0, {Icon::None, "7", "F"}},
    {"Function Keys", "F8", kKey, 0x41, 0, {Icon::None, "8", "F"}},
    {"Function Keys", "F9", kKey, 0x42, 0, {Icon::None, "9", "F"}},
    {"Function Keys", "F10", kKey, 0x43, 0, {Icon::None, "10", "F"}},
    {"Function Keys", "F11", kKey, 0x44, 0, {Icon::None, "11", "F"}},
    {"Function Keys", "F12", kKey, 0x45, 0, {Icon::None, "12", "F"}},
    {"Function Keys", "F13", kKey, 0x68, 0, {Icon::None, "13", "F"}},
    {"Function Keys", "F14", kKey, 0x69, 0, {Icon::None, "14", "F"}},
    {"Function Keys", "F15", kKey, 0x6A, 0, {Icon::None, "15", "F"}},
    {"Function Keys", "F16", kKey, 0x6B, 0, {Icon::None, "16", "F"}},
    {"Function Keys", "F17", kKey, 0x6C, 0, {Icon::None, "17", "F"}},
    {"Function Keys", "F18", kKey, 0x6D, 0, {Icon::None, "18", "F"}},
    {"Function Keys", "F19", kKey, 0x6E, 0, {Icon::None, "19", "F"}},
    {"Function Keys", "F20", kKey, 0x6F, 0, {Icon::None, "20", "F"}},
    {"Function Keys", "F21", kKey, 0x70, 0, {Icon::None, "21", "F"}},
    {"Function Keys", "F22", kKey, 0x71, 0, {Icon::None, "22", "F"}},
    {"Function Keys", "F23", kKey, 0x72, 0, {Icon::None, "23", "F"}},
    {"Function Keys", "F24", kKey, 0x73, 0, {Icon::None, "24", "F"}},
    {"Editing", "Backspace", kKey, 0x2A, 0, {Icon::None, "", "Back", "space"}},
    {"Editing", "Caps Lock", kKey, 0x39, 0, {Icon::None, "", "Caps", "Lock"}},
    {"Editing", "Delete", kKey, 0x4C, 0, {Icon::None, "", "Del"}},
    {"Editing", "Enter", kKey, 0x28, 0, {Icon::None, "", "Enter"}},
    {"Editing", "Escape", kKey, 0x29, 0, {Icon::None, "", "Esc"}},
    {"Editing", "Insert", kKey, 0x49, 0, {Icon::None, "", "Ins"}},
    {"Editing", "Space", kKey, 0x2C, 0, {Icon::None, "", "Space"}},
    {"Editing", "Tab", kKey, 0x2B, 0, {Icon::None, "", "Tab"}},

    {"Navigation", "Up Arrow", kKey, 0x52, 0, {Icon::ArrowUp}},
    {"Navigation", "Down Arrow", kKey, 0x51, 0, {Icon::ArrowDown}},
    {"Navigation", "Left Arrow", kKey, 0x50, 0, {Icon::ArrowLeft}},
    {"Navigation", "Right Arrow", kKey, 0x4F, 0, {Icon::ArrowRight}},
    {"Navigation", "Home", kKey, 0x4A, 0, {Icon::None, "", "Home"}},
    {"Navigation", "End", kKey, 0x4D, 0, {Icon::None, "", "End"}},
    {"Navigation", "Page Up", kKey, 0x4B, 0, {Icon::None, "", "PgUp"}},
    {"Navigation", "Page Down", kKey, 0x4E, 0, {Icon::None, "", "PgDn"}},

    {"Symbols", "Grave", kKey, 0x35, 0, {Icon::None, "`"}},
    {"Symbols", "Minus", kKey, 0x2D, 0, {Icon::None, "-"}},
    {"Symbols", "Equals", kKey, 0x2E, 0, {Icon::None, "="}},
    {"Symbols", "Left Bracket", kKey, 0x2F, 0, {Icon::None, "["}},
    {"Symbols", "Right Bracket", kKey, 0x30, 0, {Icon::None, "]"}},
    {"Symbols", "Backslash", kKey, 0x31, 0, {Icon::None, "\\"}},
    {"Symbols", "Semicolon", kKey, 0x33, 0, {Icon::None, ";"}},
    {"Symbols", "Quote", kKey, 0x34, 0, {Icon::None, "'"}},
    {"Symbols", "Comma", kKey, 0x36, 0, {Icon::None, ","}},
    {"Symbols", "Period", kKey, 0x37, 0, {Icon::None, "."}},
    {"Symbols", "Slash", kKey, 0x38, 0, {Icon::None, "/"}},
    {"Symbols", "Tilde", kKey, 0x35, kShifted, {Icon::None, "~"}},
    {"Symbols", "Exclamation Mark", kKey, 0x1E, kShifted, {Icon::None, "!"}},
    {"Symbols", "At Sign", kKey, 0x1F, kShifted, {Icon::None, "@"}},
    {"Symbols", "Hash", kKey, 0x20, kShifted, {Icon::None, "#"}},
    {"Symbols", "Dollar", kKey, 0x21, kShifted, {Icon::None, "$"}},
    {"Symbols", "Percent", kKey, 0x22, kShifted, {Icon::None, "%"}},
    {"Symbols", "Caret", kKey, 0x23, kShifted, {Icon::None, "^"}},
    {"Symbols", "Ampersand", kKey, 0x24, kShifted, {Icon::None, "&"}},
    {"Symbols", "Asterisk", kKey, 0x25, kShifted, {Icon::None, "*"}},
    {"Symbols", "Left Parenthesis", kKey, 0x26, kShifted, {Icon::None, "("}},
    {"Symbols", "Right Parenthesis", kKey, 0x27, kShifted, {Icon::None, ")"}},
    {"Symbols", "Underscore", kKey, 0x2D, kShifted, {Icon::None, "_"}},
    {"Symbols", "Plus", kKey, 0x2E, kShifted, {Icon::None, "+"}},
    {"Symbols", "Left Brace", kKey, 0x2F, kShifted, {Icon::None, "{"}},
    {"Symbols", "Right Brace", kKey, 0x30, kShifted, {Icon::None, "}"}},
    {"Symbols", "Pipe", kKey, 0x31, kShifted, {Icon::None, "|"}},
    {"Symbols", "Colon", kKey, 0x33, kShifted, {Icon::None, ":"}},
    {"Symbols", "Double Quote", kKey, 0x34, kShifted, {Icon::None, "\""}},
    {"Symbols", "Less Than", kKey, 0x36, kShifted, {Icon::None, "<"}},
    {"Symbols", "Greater Than", kKey, 0x37, kShifted, {Icon::None, ">"}},
    {"Symbols", "Question Mark", kKey, 0x38, kShifted, {Icon::None, "?"}},

    {"Keypad", "Num Lock", kKey, 0x53, 0, {Icon::None, "", "Num", "Lock"}},
    {"Keypad", "Keypad Divide", kKey, 0x54, 0, {Icon::None, "/", "pad"}},
    {"Keypad", "Keypad Multiply", kKey, 0x55, 0, {Icon::None, "*", "pad"}},
    {"Keypad", "Keypad Minus", kKey, 0x56, 0, {Icon::None, "-", "pad"}},
    {"Keypad", "Keypad Plus", kKey, 0x57, 0, {Icon::None, "+", "pad"}},
    {"Keypad", "Keypad Enter", kKey, 0x58, 0, {Icon::None, "", "pad", "Enter"}},
    {"Keypad", "Keypad 1", kKey, 0x59, 0, {Icon::None, "1", "pad"}},
    {"Keypad", "Keypad 2", kKey, 0x5A, 0, {Icon::None, "2", "pad"}},
    {"Keypad", "Keypad 3", kKey, 0x5B, 0, {Icon::None, "3", "pad"}},
    {"Keypad", "Keypad 4", kKey, 0x5C, 0, {Icon::None, "4", "pad"}},
    {"Keypad", "Keypad 5", kKey, 0x5D, 0, {Icon::None, "5", "pad"}},
    {"Keypad", "Keypad 6", kKey, 0x5E, 0, {Icon::None, "6", "pad"}},
    {"Keypad", "Keypad 7", kKey, 0x5F, 0, {Icon::None, "7", "pad"}},
    {"Keypad", "Keypad 8", kKey, 0x60, 0, {Icon::None, "8", "pad"}},
    {"Keypad", "Keypad 9", kKey, 0x61, 0, {Icon::None, "9", "pad"}},
    {"Keypad", "Keypad 0", kKey, 0x62, 0, {Icon::None, "0", "pad"}},
    {"Keypad", "Keypad Period", kKey, 0x63, 0, {Icon::None, ".", "pad"}},

    {"Modifiers", "Ctrl - Left", kKeyTypeModifier, 0x01, 0, {Icon::None, "", "Ctrl", "left"}},
    {"Modifiers", "Shift - Left", kKeyTypeModifier, 0x02, 0, {Icon::None, "", "Shift", "left"}},
    {"Modifiers", "Alt - Left", kKeyTypeModifier, 0x04, 0, {Icon::None, "", "Alt", "left"}},
    {"Modifiers", "Super - Left", kKeyTypeModifier, 0x08, 0, {Icon::None, "", "Super", "left"}},
    {"Modifiers", "Ctrl - Right", kKeyTypeModifier, 0x10, 0, {Icon::None, "", "Ctrl", "right"}},
    {"Modifiers", "Shift - Right", kKeyTypeModifier, 0x20, 0, {Icon::None, "", "Shift", "right"}},
    {"Modifiers", "Alt - Right", kKeyTypeModifier, 0x40, 0, {Icon::None, "", "Alt", "right"}},
    {"Modifiers", "Super - Right", kKeyTypeModifier, 0x80, 0, {Icon::None, "", "Super", "right"}},

    {"System", "Print Screen", kKey, 0x46, 0, {Icon::None, "", "Print", "Scrn"}},
    {"System", "Scroll Lock", kKey, 0x47, 0, {Icon::None, "", "Scroll", "Lock"}},
    {"System", "Pause", kKey, 0x48, 0, {Icon::None, "", "Pause"}},
    {"System", "Menu", kKey, 0x65, 0, {Icon::None, "", "Menu"}},
    {"System", "Power", kKeyTypeSystem, 0x81, 0, {Icon::Power}},
    {"System", "Sleep", kKeyTypeSystem, 0x82, 0, {Icon::Sleep}},
    {"System", "Wake", kKeyTypeSystem, 0x83, 0, {Icon::None, "", "Wake"}},

    // Consumer usages: keyCode is the low byte, keyExtra the high byte.
    {"Media", "Play Pause", kKeyTypeConsumer, 0xCD, 0x00, {Icon::PlayPause}},
    {"Media", "Stop", kKeyTypeConsumer, 0xB7, 0x00, {Icon::Stop}},
    {"Media", "Next Track", kKeyTypeConsumer, 0xB5, 0x00, {Icon::NextTrack}},
    {"Media", "Previous Track", kKeyTypeConsumer, 0xB6, 0x00, {Icon::PreviousTrack}},
    {"Media", "Mute", kKeyTypeConsumer, 0xE2, 0x00, {Icon::Mute}},
    {"Media", "Volume Up", kKeyTypeConsumer, 0xE9, 0x00, {Icon::VolumeUp}},
    {"Media", "Volume Down", kKeyTypeConsumer, 0xEA, 0x00, {Icon::VolumeDown}},
    {"Media", "Brightness Up", kKeyTypeConsumer, 0x6F, 0x00, {Icon::BrightnessUp}},
    {"Media", "Brightness Down", kKeyTypeConsumer, 0x70, 0x00, {Icon::BrightnessDown}},
    {"Media", "Mail", kKeyTypeConsumer, 0x8A, 0x01, {Icon::Mail}},
    {"Media", "Calculator", kKeyTypeConsumer, 0x92, 0x01, {Icon::Calculator}},
    {"Media", "My Computer", kKeyTypeConsumer, 0x94, 0x01, {Icon::Computer}},
    {"Media", "Browser Search", kKeyTypeConsumer, 0x21, 0x02, {Icon::Search}},
    {"Media", "Browser Home", kKeyTypeConsumer, 0x23, 0x02, {Icon::House}},
    {"Media", "Browser Back", kKeyTypeConsumer, 0x24, 0x02, {Icon::None, "", "Web", "back"}},
    {"Media", "Browser Forward", kKeyTypeConsumer, 0x25, 0x02, {Icon::None, "", "Web", "fwd"}},
    {"Media", "Browser Stop", kKeyTypeConsumer, 0x26, 0x02, {Icon::None, "", "Web", "stop"}},
    {"Media", "Browser Refresh", kKeyTypeConsumer, 0x27, 0x02, {Icon::Refresh}},
    {"Media", "Browser Favorites", kKeyTypeConsumer, 0x2A, 0x02, {Icon::Star}},

    {"Mouse", "Left Click", kKeyTypeMouseButton, 0x01, 0, {Icon::MouseLeft}},
    {"Mouse", "Right Click", kKeyTypeMouseButton, 0x02, 0, {Icon::MouseRight}},
    {"Mouse", "Middle Click", kKeyTypeMouseButton, 0x04, 0, {Icon::MouseMiddle}},
    {"Mouse", "Back Button", kKeyTypeMouseButton, 0x08, 0, {Icon::None, "", "Mouse", "back"}},
    {"Mouse", "Forward Button", kKeyTypeMouseButton, 0x10, 0, {Icon::None, "", "Mouse", "fwd"}},
    {"Mouse", "Scroll Up", kKeyTypeMouseScroll, 0x01, 0, {Icon::ScrollUp}},
    {"Mouse", "Scroll Down", kKeyTypeMouseScroll, 0xFF, 0, {Icon::ScrollDown}},
    {"Mouse", "Mouse Faster", kKeyTypeMouseSpeed, 0x01, 0, {Icon::None, "", "Speed", "up"}},
    {"Mouse", "Mouse Slower", kKeyTypeMouseSpeed, 0x02, 0, {Icon::None, "", "Speed", "down"}},
    {"Mouse", "Freeze Mouse", kKeyTypeMouseFreeze, 0x03, 0x00, {Icon::None, "", "Mouse", "freeze"}},
    {"Mouse", "Freeze Mouse Toggle", kKeyTypeMouseFreeze, 0x03, 0x01, {Icon::None, "", "Toggle", "freeze"}},

    {"Layers", "Layer Shift - Default", kKeyTypeLayer, 0, 0, {Icon::None, "", "Def", "hold"}},
    {"Layers", "Layer Shift - Blue", kKeyTypeLayer, 1, 0, {Icon::None, "", "Blue", "hold"}},
    {"Layers", "Layer Shift - Yellow", kKeyTypeLayer, 2, 0, {Icon::None, "", "Yellow", "hold"}},
    {"Layers", "Layer Shift - Red", kKeyTypeLayer, 3, 0, {Icon::None, "", "Red", "hold"}},
    {"Layers", "Layer Shift - Green", kKeyTypeLayer, 4, 0, {Icon::None, "", "Green", "hold"}},
    {"Layers", "Layer Shift - Orange", kKeyTypeLayer, 5, 0, {Icon::None, "", "orange", "hold"}},
    {"Layers", "Layer Set - Default", kKeyTypeLayer, 0, 1, {Icon::None, "", "Def", "set"}},
    {"Layers", "Layer Set - Blue", kKeyTypeLayer, 1, 1, {Icon::None, "", "Blue", "set"}},
    {"Layers", "Layer Set - Yellow", kKeyTypeLayer, 2, 1, {Icon::None, "", "Yellow", "set"}},
    {"Layers", "Layer Set - Red", kKeyTypeLayer, 3, 1, {Icon::None, "", "Red", "set"}},
    {"Layers", "Layer Set - Green", kKeyTypeLayer, 4, 1, {Icon::None, "", "Green", "set"}},
    {"Layers", "Layer Set - Orange", kKeyTypeLayer, 5, 1, {Icon::None, "", "orange", "set"}},

    {"Backlight", "Backlight Up", kKeyTypeBacklight, 0x01, 0, {Icon::None, "", "Light", "up"}},
    {"Backlight", "Backlight Toggle", kKeyTypeBacklight, 0x02, 0, {Icon::None, "", "Light", "on/off"}},
    {"Backlight", "Backlight Down", kKeyTypeBacklight, 0x03, 0, {Icon::None, "", "Light", "down"}},
};
// clang-format on

}  // namespace

// The span covers the static array itself, so it stays valid for the whole run and lists the
// entries in table order, category by category.
std::span<const KeyEntry> StandardKeys() { return kStandardKeys; }

// Linear scan with an exact, case-sensitive byte comparison. It returns the first entry with that
// display name, or nullptr when none matches. The argument must be a non-null, NUL-terminated
// string because strcmp reads it. The display names in the table are all distinct, so the first
// match is the only one.
const KeyEntry* FindStandardKey(const char* name) {
    for (const auto& key : kStandardKeys) {
        if (std::strcmp(key.name, name) == 0) {
            return &key;
        }
    }
    return nullptr;
}

QString KeyImageFileName(const KeyEntry& key) {
    // Two hexadecimal digits, zero-padded and upper-cased: 0x0A becomes "0A" and 0xCD becomes
    // "CD".
    auto hex = [](std::uint8_t b) {
        return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    };
    // The type and code pairs always appear; "A" gives "0104".
    QString codes = hex(key.keyType) + hex(key.keyCode);
    // The extra pair is left out when it is zero, which still separates a plain key from its
    // shifted twin: "Grave.0135.png" against "Tilde.013502.png". A consumer usage whose high byte
    // is zero gets only four digits, as in "Play Pause.03CD.png", while "Mail" gives
    // "Mail.038A01.png". The layer entries give "Layer Shift - Blue.2001.png" and "Layer Set -
    // Blue.200101.png".
    if (key.keyExtra != 0) {
        codes += hex(key.keyExtra);
    }
    // The display name is used as it stands, spaces and hyphens included, so "Ctrl - Left" gives
    // "Ctrl - Left.0201.png". Because every name is distinct, no two entries share a file name.
    return QString::fromUtf8(key.name) + QLatin1Char('.') + codes + QStringLiteral(".png");
}

}  // namespace tandemic::datagen
