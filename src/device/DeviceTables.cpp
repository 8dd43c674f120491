/*
 * Turns a model's layer layouts into the key-table block a half stores, and builds the
 * configuration block that holds a half's name, serial, settings and key map. The per-model maps
 * of DeviceKeyMaps.h drive both. ModelKeyMap picks a map from the device name, CountKeyPositions
 * sizes each layer's key area, and each map entry says where a matrix key's three bytes go.
 * BuildDeviceTables writes a 3-byte header, then six layer blocks, each holding settings, two
 * wheel entries and the key area. It falls back to the Default layer for absent layers and for
 * keys whose action is kaDefault. Utf8Prefix keeps text fields within their size without splitting
 * a character.
 */
#include "DeviceTables.h"

#include <algorithm>

#include "ClassTandemic.h"
#include "DeviceKeyMaps.h"
#include "UtilsUnit.h"

namespace tandemic {

namespace {

constexpr size_t kLayerCount = 6;
constexpr size_t kSettingsSize = 30;
// This gives 3 + 30 + 6 = 39 bytes before each layer's key area.
constexpr size_t kLayerHeader = 3 + kSettingsSize + 6;  // zeros, settings, wheel entries
// Only matrix columns 0..9 are encoded. In both key maps, columns 10..13 hold no key.
constexpr int kEncodedColumns = 10;
constexpr int32_t kUnsetKeyType = 28;  // what a file gives spare entries it does not hold

// Only the low byte is stored; higher bits are dropped.
char low8(int32_t value) { return static_cast<char>(value & 0xFF); }

void putCode(std::string& out, size_t at, int32_t type, int32_t code, int32_t extra) {
    out[at] = low8(type);
    out[at + 1] = low8(code);
    out[at + 2] = low8(extra);
}

// The layer's settings, kept in four spare entries of the half.
void putSettings(std::string& out, size_t at, const TTandemicLayout& layout, int half) {
    const auto& items = layout.Items;
    // The left half reads items 136..139 and the right half reads 140..143.
    const size_t first = 136 + 4 * static_cast<size_t>(half);
    // The entries count as unset only when all four hold the unset type with code 0. Fixed bytes
    // are then written instead of the items.
    const bool unset = std::all_of(items.begin() + static_cast<std::ptrdiff_t>(first),
                                   items.begin() + static_cast<std::ptrdiff_t>(first + 4),
                                   [](const TTandemicLayoutItem& item) {
                                       return item.keyType == kUnsetKeyType && item.keyCode == 0;
                                   });
    if (unset) {
        out[at] = 0x30;
        putCode(out, at + 6, 0x34, 0x02, 0x00);
        putCode(out, at + 12, 0x34, 0x01, 0x00);
        return;
    }
    out[at] = 0x32;
    out[at + 2] = 0x0E;
    // The spare entries go out in the order 0, 3, 1, 2.
    constexpr size_t kOffsets[4] = {6, 18, 24, 12};
    for (size_t j = 0; j < 4; ++j) {
        const auto& item = items[first + j];
        putCode(out, at + kOffsets[j], item.keyType, item.keyCode, 0);
    }
}

}  // namespace

const TKeyMap& ModelKeyMap(std::string_view deviceName) {
    // The match ignores case. Any name without "GLIDE", including an unknown one, gets the Crest
    // map.
    return AsciiUpper(deviceName).find("GLIDE") != std::string::npos ? GlideKeyMap : CrestKeyMap;
}

int KeyPosition(int row, int column, std::string_view deviceName) {
    // An out-of-range row or column gives kNoKey (255) instead of reading past the map.
    if (row < 0 || row >= kKeyMapRows || column < 0 || column >= kKeyMapColumns) return kNoKey;
    return ModelKeyMap(deviceName)[static_cast<size_t>(row * kKeyMapColumns + column)];
}

int CountKeyPositions(std::string_view deviceName) {
    const auto& map = ModelKeyMap(deviceName);
    // This gives 46 for Glide and 33 for Crest.
    return static_cast<int>(
        std::count_if(map.begin(), map.end(), [](uint8_t p) { return p != kNoKey; }));
}

// Each flag counts only when its setting is exactly 1.
uint8_t ModifierByte(const TTandemicLayoutItem& item) {
    uint8_t result = 0;
    if (item.intsetting1 == 1) result |= 0x01;  // Ctrl
    if (item.intsetting3 == 1) result |= 0x02;  // Shift
    if (item.intsetting2 == 1) result |= 0x04;  // Alt
    if (item.intsetting4 == 1) result |= 0x08;  // Win
    return result;
}

std::optional<std::string> BuildDeviceTables(int half, std::string_view deviceName,
                                             const TLayerLayouts& layers) {
    const TTandemicLayout* defaults = layers[0];
    // A missing Default layout or a half other than 0 or 1 yields none, before anything is built.
    if (!defaults || (half != 0 && half != 1)) return std::nullopt;
    const TKeyMap& map = ModelKeyMap(deviceName);
    const size_t positions = static_cast<size_t>(CountKeyPositions(deviceName));
    // For Glide, each layer is 39 + 3 * 46 = 177 bytes, for 3 + 6 * 177 = 1065 in all. Crest gives
    // 138 per layer and 831 in all.
    const size_t layerSize = kLayerHeader + 3 * positions;
    std::string out(3 + kLayerCount * layerSize, '\0');
    // The second header byte is 6, equal to kLayerCount; the other two header bytes stay zero.
    out[1] = 0x06;

    for (size_t k = 0; k < kLayerCount; ++k) {
        // A missing layer copies the whole Default layout.
        const TTandemicLayout& layout = layers[k] ? *layers[k] : *defaults;
        const size_t block = 3 + k * layerSize;
        putSettings(out, block + 3, layout, half);

        // The left wheel takes items 132 and 133 and the right takes 134 and 135. They are written
        // at block+33 and block+36.
        const size_t wheel = 132 + 2 * static_cast<size_t>(half);
        for (size_t w = 0; w < 2; ++w) {
            const auto& item = layout.Items[wheel + w];
            putCode(out, block + 33 + 3 * w, item.keyType, item.keyCode, item.keyExtra);
        }

        const size_t keyArea = block + kLayerHeader;
        for (int column = 0; column < kEncodedColumns; ++column) {
            for (int row = 0; row < kKeyMapRows; ++row) {
                const uint8_t p = map[static_cast<size_t>(row * kKeyMapColumns + column)];
                if (p == kNoKey) continue;
                // Items run column by column, six rows each, with the right half 66 items further
                // on. For example, column 2, row 1 of the right half is item 79. On Glide that
                // place is position 11, so its bytes go to keyArea+33.
                const size_t i = static_cast<size_t>(column * 6 + row + 66 * half);
                const auto& own = layout.Items[i];
                // Action 0: the key does what it does on the Default layer.
                const auto& source = own.action == kaDefault ? defaults->Items[i] : own;
                int32_t extra = source.keyExtra;
                // Only the two modifier actions replace the extra byte with this layer's modifier
                // flags. Otherwise the source item's keyExtra is kept.
                if (own.action == kaKeyWithModifiers || own.action == kaKeyWithModifiersHeld)
                    extra = ModifierByte(own);
                putCode(out, keyArea + 3 * p, source.keyType, source.keyCode, extra);
            }
        }
    }
    return out;
}

std::optional<std::string> BuildDeviceTables(const TTandemic& model, int half,
                                             std::string_view deviceName) {
    TLayerLayouts layers{};
    for (size_t k = 0; k < layers.size(); ++k) {
        // Slots are filled from kLayerDefault upward, each through LayoutForLayerUserFirst.
        layers[k] = model.LayoutForLayerUserFirst(static_cast<int32_t>(k) + kLayerDefault);
    }
    return BuildDeviceTables(half, deviceName, layers);
}

std::string_view Utf8Prefix(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t cut = maxBytes;
    // Back over the continuation bytes (10xxxxxx) of the character the cut would split; a
    // character has at most three of them, so text that is not UTF-8 loses no more than that.
    for (int step = 0; step < 3 && cut > 0; ++step) {
        if ((static_cast<uint8_t>(text[cut]) & 0xC0) != 0x80) break;
        --cut;
    }
    // Only a lead byte starts a character; stray continuation bytes are cut as bytes.
    if (cut == maxBytes || static_cast<uint8_t>(text[cut]) < 0xC0) cut = maxBytes;
    return text.substr(0, cut);
}

std::string BuildDeviceConfig(std::string_view name, std::string_view serial, bool mouseEnabled,
                              int dpi, uint8_t backlight, bool invertX, bool invertY,
                              std::string_view map, std::string_view secondTable) {
    std::string out;
    out.reserve(kDeviceConfigSize);
    const auto putText = [&](std::string_view text) {
        const std::string_view stored = Utf8Prefix(text, kDeviceConfigTextMax);
        // The length byte holds the stored byte count. Zero padding then keeps every text field at
        // 1 + kDeviceConfigTextMax bytes.
        out += static_cast<char>(stored.size());
        out += stored;
        out.append(kDeviceConfigTextMax - stored.size(), '\0');
    };
    putText(name);
    putText(serial);
    out += '\x03';
    out += static_cast<char>(backlight);
    out += static_cast<char>(mouseEnabled ? 1 : 0);
    // DPI is stored in hundreds, so 800 becomes 8.
    out += low8(dpi / 100);
    out += static_cast<char>(invertX ? 1 : 0);
    out += static_cast<char>(invertY ? 1 : 0);

    std::string keyMap(84, static_cast<char>(kNoKey));
    // An empty map is chosen by name. A name containing both words gets Crest, which is checked
    // second. A name with neither keeps all kNoKey.
    if (map.empty()) {
        const std::string upperName = AsciiUpper(name);
        if (upperName.find("GLIDE") != std::string::npos) {
            keyMap.assign(GlideKeyMap.begin(), GlideKeyMap.end());
        }
        if (upperName.find("CREST") != std::string::npos) {
            keyMap.assign(CrestKeyMap.begin(), CrestKeyMap.end());
        }
    } else {
        // A longer map is cut to 84 bytes. A shorter one keeps kNoKey in the remaining places.
        keyMap.replace(0, std::min<size_t>(map.size(), 84), map.substr(0, 84));
    }
    out += keyMap;

    // The second table is padded with 0x08 past what is given, so an empty table gives 84 bytes of
    // 0x08.
    std::string second(84, '\x08');
    second.replace(0, std::min<size_t>(secondTable.size(), 84), secondTable.substr(0, 84));
    out += second;
    return out;
}

}  // namespace tandemic
