#pragma once

// Where the tests find the data folders the build wrote, and what they expect of each product.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "DeviceKeyMaps.h"

namespace tandemic::test {

inline std::string DataFolder() { return std::string(TANDEMIC_DATA_DIR) + "/"; }

struct ProductCase {
    std::string name;
    std::string left;   // model word of the left half
    std::string right;  // and of the right half
};

inline const std::vector<ProductCase>& Products() {
    static const std::vector<ProductCase> products = {
        {"Tandemic Crest", "Crest", "Crest"},
        {"Tandemic Glide", "Glide", "Glide"},
        {"Tandemic Glide and Crest", "Glide", "Crest"},
        {"Tandemic Crest and Glide", "Crest", "Glide"},
    };
    return products;
}

inline const std::array<std::uint8_t, 84>& MapOf(const std::string& model) {
    return model == "Glide" ? GlideKeyMap : CrestKeyMap;
}

// The key position indexes of a half's physical keys.
inline std::vector<int> PhysicalKeys(const std::string& model, int dev) {
    std::vector<int> keys;
    const auto& map = MapOf(model);
    for (int row = 0; row < kKeyMapRows; ++row) {
        for (int col = 0; col < kKeyMapColumns; ++col) {
            if (map[row * kKeyMapColumns + col] != kNoKey) {
                keys.push_back(col * 6 + row + (dev == 1 ? 66 : 0));
            }
        }
    }
    return keys;
}

// The two wheel entries of a half: 132, 133 left; 134, 135 right.
inline std::vector<int> WheelEntries(int dev) { return {132 + 2 * dev, 133 + 2 * dev}; }

}  // namespace tandemic::test
