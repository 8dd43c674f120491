#pragma once

// The key-image set "Standard": every key a user can give a key position, with the codes the
// half sends for it and how its cap is drawn. The preset layouts name their keys from here, so a
// preset can only use keys that have a picture.

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

namespace tandemic::datagen {

// Key types of the current layout format.
inline constexpr std::uint8_t kKeyTypeKey = 0x01;  // HID keyboard usage; keyExtra = modifier bits
inline constexpr std::uint8_t kKeyTypeModifier = 0x02;  // keyCode = HID modifier bit
inline constexpr std::uint8_t kKeyTypeConsumer = 0x03;  // HID consumer usage, low byte / high byte
inline constexpr std::uint8_t kKeyTypeSystem = 0x04;    // HID system control usage
inline constexpr std::uint8_t kKeyTypeMouseButton = 0x10;
inline constexpr std::uint8_t kKeyTypeMouseScroll = 0x11;
inline constexpr std::uint8_t kKeyTypeMouseSpeed = 0x14;
inline constexpr std::uint8_t kKeyTypeLayer = 0x20;  // keyCode = layer 0..5, keyExtra 0 hold, 1 set
inline constexpr std::uint8_t kKeyTypeMouseFreeze = 0x21;
inline constexpr std::uint8_t kKeyTypeBacklight = 0x22;
inline constexpr std::uint8_t kKeyTypeUnsetSetting = 0x1C;

// HID modifier bits, as keyExtra of a plain key and as keyCode of a modifier key.
inline constexpr std::uint8_t kModShift = 0x02;

// Pictures drawn instead of text.
enum class Icon {
    None,
    ArrowUp,
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    PlayPause,
    Stop,
    NextTrack,
    PreviousTrack,
    Mute,
    VolumeUp,
    VolumeDown,
    Power,
    Sleep,
    Mail,
    Calculator,
    Computer,
    House,
    Search,
    Star,
    Refresh,
    BrightnessUp,
    BrightnessDown,
    MouseLeft,
    MouseRight,
    MouseMiddle,
    ScrollUp,
    ScrollDown,
};

// What the cap shows: an icon, or one big legend of one or two characters, or one or two lines
// of small text. A small caption may stand above a big legend or below an icon.
struct Legend {
    Icon icon = Icon::None;
    const char* big = "";
    const char* line1 = "";
    const char* line2 = "";
};

struct KeyEntry {
    const char* category;
    const char* name;  // the display name, as it stands in the file name
    std::uint8_t keyType;
    std::uint8_t keyCode;
    std::uint8_t keyExtra;
    Legend legend;
};

std::span<const KeyEntry> StandardKeys();

// The entry of that display name.
const KeyEntry* FindStandardKey(const char* name);

// "<name>.<TT><CC>.png", with a third pair only when keyExtra is not zero.
QString KeyImageFileName(const KeyEntry& key);

}  // namespace tandemic::datagen
