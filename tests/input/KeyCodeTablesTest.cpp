/*
 * Tests for two 256-entry tables that translate between USB HID usages and virtual key codes,
 * where 255 means no counterpart. They check that the tables are exact inverses, count the mapped
 * pairs, and pin some listed pairs and gaps.
 */
#include <gtest/gtest.h>

#include "KeyCodeTables.h"

using namespace tandemic;

// Each direction is checked separately, so an entry that exists in only one table fails the test
// as well. The count pins the number of mapped usages at exactly 110.
TEST(KeyCodeTables, AreExactInversesWith110Pairs) {
    int pairs = 0;
    for (int hid = 0; hid < 256; ++hid) {
        const int vk = HidToVk[hid];
        if (vk == 255) continue;
        ++pairs;
        ASSERT_GE(vk, 0);
        ASSERT_LT(vk, 256);
        EXPECT_EQ(VkToHid[vk], hid) << "usage " << hid;
    }
    EXPECT_EQ(pairs, 110);
    for (int vk = 0; vk < 256; ++vk) {
        const int hid = VkToHid[vk];
        if (hid != 255) {
            EXPECT_EQ(HidToVk[hid], vk) << "virtual key " << vk;
        }
    }
}

// 0x68 to 0x7C is the same pair as kUsageF13 and kVkF13 in EngineFixture.h.
TEST(KeyCodeTables, ListedPairsAndGaps) {
    struct Case {
        int hid, vk;
    } pairs[] = {
        {0x04, 0x41}, {0x1D, 0x5A}, {0x1E, 0x31}, {0x26, 0x39}, {0x27, 0x30}, {0x28, 0x0D},
        {0x2C, 0x20}, {0x2D, 0xBD}, {0x31, 0xDC}, {0x33, 0xBA}, {0x38, 0xBF}, {0x39, 0x14},
        {0x3A, 0x70}, {0x45, 0x7B}, {0x46, 0x2C}, {0x48, 0x13}, {0x4A, 0x24}, {0x4E, 0x22},
        {0x4F, 0x27}, {0x52, 0x26}, {0x53, 0x90}, {0x57, 0x6B}, {0x59, 0x61}, {0x61, 0x69},
        {0x62, 0x60}, {0x63, 0x6E}, {0x68, 0x7C}, {0x73, 0x87}, {0xC8, 0xC8}, {0xE0, 0x11},
        {0xE1, 0x10}, {0xE2, 0x12},
    };
    for (const Case& c : pairs) {
        EXPECT_EQ(HidToVk[c.hid], c.vk) << std::hex << c.hid;
        EXPECT_EQ(VkToHid[c.vk], c.hid) << std::hex << c.vk;
    }
    // Non-US hash, keypad Enter, non-US backslash, Application, left GUI, right modifiers.
    for (int hid : {0x00, 0x32, 0x58, 0x64, 0x65, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xFF}) {
        EXPECT_EQ(HidToVk[hid], 255) << std::hex << hid;
    }
    // Left/right modifier codes never match a special key.
    for (int vk : {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0x5B, 0x88}) {
        EXPECT_EQ(VkToHid[vk], 255) << std::hex << vk;
    }
}
