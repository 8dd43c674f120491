#pragma once

// The bytes a half stores: its key tables (written as block type 2) and its configuration block
// (block type 1). Pure functions over the layouts, so they test without files or devices.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ClassTandemicLayout.h"

namespace tandemic {

class TTandemic;

using TKeyMap = std::array<uint8_t, 84>;

// GlideKeyMap when the upper-cased name contains "GLIDE", otherwise CrestKeyMap.
const TKeyMap& ModelKeyMap(std::string_view deviceName);
// The key-area position of (row, column) on that model, 0xFF for none (also outside the map).
int KeyPosition(int row, int column, std::string_view deviceName);
// The number of key positions of that model (46 Glide, 33 Crest).
int CountKeyPositions(std::string_view deviceName);

// The layouts of the six layers in the order Default, Blue, Yellow, Red, Green, Orange; null for a
// layer without one.
using TLayerLayouts = std::array<const TTandemicLayout*, 6>;

// The key tables of one half (0 left, 1 right) of the named device. A layer without a layout is
// encoded as the Default layer; without a Default layout nothing can be built.
std::optional<std::string> BuildDeviceTables(int half, std::string_view deviceName,
                                             const TLayerLayouts& layers);

// The same over the model: each layer's layout with user layouts before presets.
std::optional<std::string> BuildDeviceTables(const TTandemic& model, int half,
                                             std::string_view deviceName);

// The modifier byte of a key combination: Ctrl bit 0, Shift bit 1, Alt bit 2, Win bit 3, each set
// when its flag is 1.
uint8_t ModifierByte(const TTandemicLayoutItem& item);

inline constexpr size_t kDeviceConfigSize = 226;
inline constexpr size_t kDeviceConfigTextMax = 25;

// At most maxBytes of UTF-8 text, cut before a character that would not fit whole.
std::string_view Utf8Prefix(std::string_view text, size_t maxBytes);

// The 226-byte configuration block. An empty map is chosen by the name's model word; a given map
// or second table replaces the first bytes of its default (at most 84).
std::string BuildDeviceConfig(std::string_view name, std::string_view serial, bool mouseEnabled,
                              int dpi, uint8_t backlight, bool invertX, bool invertY,
                              std::string_view map, std::string_view secondTable);

}  // namespace tandemic
