// The key tables written into a half, built from fuzzed layout files: one for the Default layer
// and one that other layers may take. Read back here with the model's key map, every byte of
// the block must be what the layouts say: per layer the settings of the four spare entries,
// the two wheel entries, and at each key position the codes of the key mapped there (the
// Default layer's for a key left to it, the modifier byte for a key combination); every other
// byte stays zero.

#include <array>

#include "ClassTandemicLayout.h"
#include "DeviceKeyMaps.h"
#include "DeviceTables.h"
#include "FuzzSupport.h"

using namespace tandemic;

namespace {

uint8_t At(const std::string& block, size_t at) { return static_cast<uint8_t>(block[at]); }

uint8_t Low(int32_t value) { return static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFF); }

// Checks three bytes and marks them as read.
void CheckCode(const std::string& block, std::vector<bool>& read, size_t at, int32_t type,
               int32_t code, int32_t extra) {
    for (size_t i = 0; i < 3; ++i) {
        FUZZ_CHECK(!read[at + i]);
        read[at + i] = true;
    }
    FUZZ_CHECK(At(block, at) == Low(type));
    FUZZ_CHECK(At(block, at + 1) == Low(code));
    FUZZ_CHECK(At(block, at + 2) == Low(extra));
}

TTandemicLayout Load(std::string_view text) {
    TTandemicLayout layout;
    if (layout.LoadFromJsonText(text) != LayoutLoadResult::Loaded) return TTandemicLayout();
    return layout;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    const uint8_t flags = in.Byte();
    const uint16_t choice = in.U16();
    const TTandemicLayout defaults = Load(in.Field());
    const TTandemicLayout other = Load(in.Rest());

    static const std::array<const char*, 4> kNames = {"Tandemic Crest", "Tandemic Glide",
                                                      "gLiDe left", ""};
    const std::string_view name = kNames[(flags >> 1) & 3];
    const bool glide = (flags >> 1 & 3) == 1 || (flags >> 1 & 3) == 2;
    const int half = flags & 1;
    // Per layer after the Default one: none, the Default layout, or the other one.
    TLayerLayouts layers{&defaults};
    for (size_t k = 1; k < 6; ++k) {
        const unsigned pick = (choice >> (2 * k)) & 3;
        layers[k] = pick == 0 ? nullptr : pick == 1 ? &defaults : &other;
    }
    if (flags & 8) {
        layers[0] = nullptr;
        FUZZ_CHECK(!BuildDeviceTables(half, name, layers));
        return 0;
    }
    const std::optional<std::string> block = BuildDeviceTables(half, name, layers);
    FUZZ_CHECK(block);

    const TKeyMap& map = glide ? GlideKeyMap : CrestKeyMap;
    const size_t positions = glide ? 46 : 33;
    const size_t layerSize = 39 + 3 * positions;
    FUZZ_CHECK(block->size() == 3 + 6 * layerSize);
    std::vector<bool> read(block->size(), false);
    FUZZ_CHECK(At(*block, 1) == 0x06);
    read[1] = true;

    for (size_t k = 0; k < 6; ++k) {
        const TTandemicLayout& layout = layers[k] ? *layers[k] : defaults;
        const auto& items = layout.Items;
        const size_t start = 3 + k * layerSize;

        // The settings: the spare entries 136 + 4h .. 139 + 4h.
        const size_t spare = 136 + 4 * static_cast<size_t>(half);
        bool unset = true;
        for (size_t j = 0; j < 4; ++j) {
            unset = unset && items[spare + j].keyType == 28 && items[spare + j].keyCode == 0;
        }
        const size_t settings = start + 3;
        if (unset) {
            FUZZ_CHECK(At(*block, settings) == 0x30);
            read[settings] = true;
            CheckCode(*block, read, settings + 6, 0x34, 0x02, 0);
            CheckCode(*block, read, settings + 12, 0x34, 0x01, 0);
        } else {
            FUZZ_CHECK(At(*block, settings) == 0x32 && At(*block, settings + 2) == 0x0E);
            read[settings] = read[settings + 2] = true;
            const size_t offsets[4] = {6, 18, 24, 12};
            for (size_t j = 0; j < 4; ++j) {
                const auto& item = items[spare + j];
                CheckCode(*block, read, settings + offsets[j], item.keyType, item.keyCode, 0);
            }
        }

        for (size_t w = 0; w < 2; ++w) {
            const auto& item = items[132 + 2 * static_cast<size_t>(half) + w];
            CheckCode(*block, read, start + 33 + 3 * w, item.keyType, item.keyCode, item.keyExtra);
        }

        // Each position from the key the map puts there; columns past 9 are not sent.
        for (size_t p = 0; p < positions; ++p) {
            for (int row = 0; row < kKeyMapRows; ++row) {
                for (int column = 0; column < 10; ++column) {
                    if (map[static_cast<size_t>(row * kKeyMapColumns + column)] != p) continue;
                    const size_t i = static_cast<size_t>(66 * half + 6 * column + row);
                    const auto& own = items[i];
                    const auto& source = own.action == 0 ? defaults.Items[i] : own;
                    int32_t extra = source.keyExtra;
                    if (own.action == 21 || own.action == 22) {
                        extra = (own.intsetting1 == 1 ? 1 : 0) | (own.intsetting3 == 1 ? 2 : 0) |
                                (own.intsetting2 == 1 ? 4 : 0) | (own.intsetting4 == 1 ? 8 : 0);
                    }
                    CheckCode(*block, read, start + 39 + 3 * p, source.keyType, source.keyCode,
                              extra);
                }
            }
        }
    }
    for (size_t at = 0; at < block->size(); ++at) FUZZ_CHECK(read[at] || At(*block, at) == 0);
    return 0;
}
