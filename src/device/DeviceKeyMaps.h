#pragma once

// Which key-matrix places of a half carry a key, per model. Each map is 6 rows of 14 columns;
// entry [row * 14 + column] is the key's position number in the half's key area, kNoKey where the
// model has no key. Both halves of a model use the same map.

#include <array>
#include <cstdint>

namespace tandemic {

inline constexpr int kKeyMapRows = 6;
inline constexpr int kKeyMapColumns = 14;
inline constexpr std::uint8_t kNoKey = 0xFF;

namespace keymap_detail {
inline constexpr std::uint8_t NK = kNoKey;  // keeps the tables below readable as a grid
}  // namespace keymap_detail

// clang-format off

// 46 positions, 0..45.
inline constexpr std::array<std::uint8_t, 84> GlideKeyMap = [] {
    using keymap_detail::NK;
    return std::array<std::uint8_t, 84>{
        0,  1,  2,  3,  4,  5,  6,  7,  8,  NK, NK, NK, NK, NK,
        9,  10, 11, 12, 13, 14, 15, 16, 17, NK, NK, NK, NK, NK,
        18, 19, 20, 21, 22, 23, 24, 25, 26, NK, NK, NK, NK, NK,
        27, 28, 29, 30, 31, 32, 33, 34, 35, NK, NK, NK, NK, NK,
        36, 37, NK, NK, 38, 39, 40, 41, 42, NK, NK, NK, NK, NK,
        43, 44, NK, NK, NK, NK, NK, NK, NK, 45, NK, NK, NK, NK,
    };
}();

// 33 positions, 0..32.
inline constexpr std::array<std::uint8_t, 84> CrestKeyMap = [] {
    using keymap_detail::NK;
    return std::array<std::uint8_t, 84>{
        0,  1,  2,  3,  4,  5,  6,  7,  NK, NK, NK, NK, NK, NK,
        8,  9,  10, 11, 12, 13, 14, 15, NK, NK, NK, NK, NK, NK,
        16, 17, 18, 19, 20, 21, 22, 23, NK, NK, NK, NK, NK, NK,
        24, 25, 26, 27, 28, 29, NK, 30, NK, NK, NK, NK, NK, NK,
        31, 32, NK, NK, NK, NK, NK, NK, NK, NK, NK, NK, NK, NK,
        NK, NK, NK, NK, NK, NK, NK, NK, NK, NK, NK, NK, NK, NK,
    };
}();

// clang-format on

}  // namespace tandemic
