#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "DeviceKeyMaps.h"

using namespace tandemic;

namespace {

struct MapCase {
    const char* model;
    const std::array<std::uint8_t, 84>* map;
    int positions;
};

const MapCase kMaps[] = {{"Glide", &GlideKeyMap, 46}, {"Crest", &CrestKeyMap, 33}};

}  // namespace

// The half numbers its keys row by row; a gap or a repeat would send two keys to one place.
TEST(DeviceKeyMaps, NumberKeysRowByRowWithoutGaps) {
    for (const auto& c : kMaps) {
        SCOPED_TRACE(c.model);
        int next = 0;
        for (int row = 0; row < kKeyMapRows; ++row) {
            for (int col = 0; col < kKeyMapColumns; ++col) {
                const std::uint8_t p = (*c.map)[row * kKeyMapColumns + col];
                if (p != kNoKey) {
                    EXPECT_EQ(p, next) << "row " << row << " col " << col;
                    ++next;
                }
            }
        }
        EXPECT_EQ(next, c.positions);
    }
}

// Key definitions exist for columns 0..10 of a half and the tables carry only 0..9.
TEST(DeviceKeyMaps, KeysLieInTheEncodedColumns) {
    for (const auto& c : kMaps) {
        SCOPED_TRACE(c.model);
        for (int row = 0; row < kKeyMapRows; ++row) {
            for (int col = 10; col < kKeyMapColumns; ++col) {
                EXPECT_EQ((*c.map)[row * kKeyMapColumns + col], kNoKey);
            }
        }
    }
}

TEST(DeviceKeyMaps, KnownPlaces) {
    EXPECT_EQ(CrestKeyMap[1 * kKeyMapColumns + 0], 8);  // column 0, row 1
    EXPECT_EQ(CrestKeyMap[3 * kKeyMapColumns + 6], kNoKey);
    EXPECT_EQ(CrestKeyMap[3 * kKeyMapColumns + 7], 30);
    EXPECT_EQ(GlideKeyMap[4 * kKeyMapColumns + 4], 38);
    EXPECT_EQ(GlideKeyMap[5 * kKeyMapColumns + 9], 45);
}
