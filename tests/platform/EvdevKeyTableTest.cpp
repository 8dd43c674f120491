#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <set>

#include "EvdevKeyTable.h"

using namespace tandemic;

TEST(EvdevKeyTable, EveryListedKeyRoundTrips) {
    std::set<uint16_t> codes;
    std::set<uint8_t> vks;
    for (const TEvdevKeyPair& p : EvdevKeyPairs()) {
        EXPECT_TRUE(codes.insert(p.Code).second) << "code listed twice: " << p.Code;
        EXPECT_TRUE(vks.insert(p.Vk).second) << "virtual key listed twice: " << int(p.Vk);
        EXPECT_EQ(EvdevToVk(p.Code), p.Vk) << p.Code;
        EXPECT_EQ(VkToEvdev(p.Vk), p.Code) << int(p.Vk);
    }
    EXPECT_GT(codes.size(), 140u);
}

TEST(EvdevKeyTable, ModifiersSpecialKeysAndGaps) {
    struct Case {
        uint16_t code;
        int32_t vk;
    } in[] = {
        {KEY_LEFTSHIFT, 0xA0}, {KEY_RIGHTSHIFT, 0xA1}, {KEY_LEFTCTRL, 0xA2}, {KEY_RIGHTCTRL, 0xA3},
        {KEY_LEFTALT, 0xA4},   {KEY_RIGHTALT, 0xA5},   {KEY_F13, 0x7C},      {KEY_F24, 0x87},
        {KEY_KPENTER, 0x0D},   {KEY_A, 0x41},          {KEY_102ND, 0xE2},    {KEY_RESERVED, 0},
        {BTN_LEFT, 0},         {KEY_MAX, 0},           {0xFFFF, 0},
    };
    for (const Case& c : in) EXPECT_EQ(EvdevToVk(c.code), c.vk) << c.code;
    struct Out {
        int32_t vk;
        uint16_t code;
    } out[] = {
        {0x10, KEY_LEFTSHIFT},
        {0x11, KEY_LEFTCTRL},
        {0x12, KEY_LEFTALT},
        {0x0D, KEY_ENTER},
        {0xA5, KEY_RIGHTALT},
        {0x90, KEY_NUMLOCK},
        {0xC8, 0},
        {0, 0},
        {-1, 0},
        {256, 0},
    };
    for (const Out& c : out) EXPECT_EQ(VkToEvdev(c.vk), c.code) << c.vk;
}
