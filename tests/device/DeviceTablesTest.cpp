/*
 * Tests that BuildDeviceTables turns up to six layer layouts into one byte table for a keyboard
 * half, and that BuildDeviceConfig builds the 226-byte configuration block the programmer writes
 * to a half. A table is a 3-byte header followed by six equal layer blocks. Each block holds a
 * 39-byte prefix of flags, settings and wheel entries, then three code bytes per key position. The
 * model is picked by a word in the half's name. Layers fills six distinct layouts and points only
 * at the assigned ones. Golden files pin whole tables to the byte and can be regenerated by
 * setting TANDEMIC_WRITE_GOLDEN.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ByteText.h"
#include "ClassTandemic.h"
#include "ClassTandemicProgrammer.h"
#include "DeviceKeyMaps.h"
#include "DeviceTables.h"
#include "FakeClock.h"
#include "SimulatedHalf.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

// A layout whose every definition sends its own codes, so misplaced bytes show; the spare
// entries are unset, as a file that does not hold them gives them.
TTandemicLayout distinctLayout(int seed) {
    TTandemicLayout layout;
    for (int i = 0; i < kLayoutItemCount; ++i) {
        auto& item = layout.Items[static_cast<size_t>(i)];
        item.action = 1;
        // keyType cycles through 1..5, and keyCode and keyExtra are masked to one byte. The seed
        // shifts all three, so a byte copied from the wrong definition or layer differs from the
        // expected one.
        item.keyType = 1 + (i + seed) % 5;
        item.keyCode = (i * 3 + seed) & 0xFF;
        item.keyExtra = (i + 7 * seed) & 0xFF;
    }
    // Entries 136..143 are the spare entries; (28, 0) is what the settings test treats as unset.
    for (int i = 136; i < 144; ++i) {
        layout.Items[static_cast<size_t>(i)].keyType = 28;
        layout.Items[static_cast<size_t>(i)].keyCode = 0;
    }
    return layout;
}

// The flags go to intsetting1..4 in the order Ctrl, Alt, Shift, Win, the order ModifierByte reads
// them in.
TTandemicLayoutItem item(int32_t action, int32_t type, int32_t code, int32_t extra,
                         std::array<int32_t, 4> flags = {}) {
    TTandemicLayoutItem out;
    out.action = action;
    out.keyType = type;
    out.keyCode = code;
    out.keyExtra = extra;
    out.intsetting1 = flags[0];
    out.intsetting2 = flags[1];
    out.intsetting3 = flags[2];
    out.intsetting4 = flags[3];
    return out;
}

// All six layouts are always built, with seeds 0, 11, 22 and so on. A null pointer in pointers
// stands for a layer without a layout.
struct Layers {
    std::array<TTandemicLayout, 6> layouts;
    TLayerLayouts pointers{};
    Layers() {
        for (size_t k = 0; k < 6; ++k) layouts[k] = distinctLayout(static_cast<int>(k) * 11);
    }
    Layers& only(std::initializer_list<size_t> assigned) {
        // Clears every pointer first, so a second call does not keep layers assigned by the first.
        pointers = {};
        for (size_t k : assigned) pointers[k] = &layouts[k];
        return *this;
    }
};

// Each layer block is 39 prefix bytes plus three per key position: 39 + 3 * 46 = 177 for Glide and
// 39 + 3 * 33 = 138 for Crest.
constexpr size_t kGlideLayer = 177;
constexpr size_t kCrestLayer = 138;

std::string layerBlock(const std::string& tables, size_t layerSize, size_t k) {
    // The 3 skips the table header that comes before the first layer block.
    return tables.substr(3 + k * layerSize, layerSize);
}

// The three code bytes at key position p of layer block k.
std::string keyAt(const std::string& tables, size_t layerSize, size_t k, size_t p) {
    // Key p starts at byte 39 + 3p of the block; for Glide p = 45, that is bytes 174..176, the
    // last three of the 177.
    return layerBlock(tables, layerSize, k).substr(39 + 3 * p, 3);
}

// Only the low byte of each field survives the char cast, which matches how the table stores
// codes.
std::string codes(const TTandemicLayoutItem& item) {
    return {static_cast<char>(item.keyType), static_cast<char>(item.keyCode),
            static_cast<char>(item.keyExtra)};
}

// The model word is matched without regard to case, and any name without "glide" gets the Crest
// size. That gives 3 + 6 * 177 = 1065 and 3 + 6 * 138 = 831, each with the same header.
TEST(DeviceTablesTest, SizeFollowsTheModelWordInTheName) {
    Layers layers;
    layers.only({0});
    const std::pair<const char*, size_t> cases[] = {
        {"Tandemic Glide - Left", 1065},
        {"tandemic gLiDe - right", 1065},
        {"GLIDE", 1065},
        {"Tandemic Crest - Right", 831},
        {"", 831},
        {"Glid", 831},
    };
    for (const auto& [name, size] : cases) {
        const auto tables = BuildDeviceTables(0, name, layers.pointers);
        ASSERT_TRUE(tables) << name;
        EXPECT_EQ(tables->size(), size) << name;
        EXPECT_EQ(Spaced(tables->substr(0, 3)), "00 06 00");
    }
    // CountKeyPositions depends only on the model word, here 46 and 33.
    EXPECT_EQ(CountKeyPositions("x Glide x"), 46);
    EXPECT_EQ(CountKeyPositions("x Crest x"), 33);
}

TEST(DeviceTablesTest, NoDefaultLayoutBuildsNothing) {
    Layers layers;
    layers.only({1, 2, 3, 4, 5});
    // Without layout 0 there is nothing to repeat or default to. Half 2 is neither left (0) nor
    // right (1); both calls yield an empty result.
    EXPECT_FALSE(BuildDeviceTables(0, "Tandemic Glide - Left", layers.pointers));
    layers.only({0});
    EXPECT_FALSE(BuildDeviceTables(2, "Tandemic Glide - Left", layers.pointers));
}

TEST(DeviceTablesTest, LayersWithoutALayoutRepeatTheDefaultLayer) {
    Layers layers;
    layers.only({0});
    const auto tables = *BuildDeviceTables(1, "Tandemic Glide - Right", layers.pointers);
    const std::string first = layerBlock(tables, kGlideLayer, 0);
    // On the right half, layer 0's block begins with three zero bytes.
    EXPECT_EQ(Spaced(first.substr(0, 3)), "00 00 00");
    // Every layer that has no layout gets a byte-for-byte copy of layer 0's block.
    for (size_t k = 1; k < 6; ++k) EXPECT_EQ(layerBlock(tables, kGlideLayer, k), first) << k;

    layers.only({0, 3});
    const auto mixed = *BuildDeviceTables(1, "Tandemic Glide - Right", layers.pointers);
    EXPECT_EQ(layerBlock(mixed, kGlideLayer, 2), layerBlock(mixed, kGlideLayer, 0));
    // Layer 3 has its own layout, so only it differs from the default, while layer 2 still copies
    // it.
    EXPECT_NE(layerBlock(mixed, kGlideLayer, 3), layerBlock(mixed, kGlideLayer, 0));
}

TEST(DeviceTablesTest, KeysLandAtTheirModelPositions) {
    Layers layers;
    layers.only({0});
    const auto& d = layers.layouts[0].Items;
    struct Case {
        const char* name;
        int half;
        int index;  // definition
        size_t position;
    };
    // A definition index is column * 6 + row, plus 66 on the right half. For example, 7 * 6 + 3 =
    // 45 is column 7, row 3, which the Crest map puts at position 30.
    const Case cases[] = {
        {"Tandemic Crest - Left", 0, 0, 0},    // column 0, row 0
        {"Tandemic Crest - Left", 0, 1, 8},    // column 0, row 1
        {"Tandemic Crest - Right", 1, 66, 0},  // the right half's column 0, row 0
        {"Tandemic Crest - Right", 1, 67, 8},
        {"Tandemic Crest - Left", 0, 7 * 6 + 3, 30},
        {"Tandemic Glide - Left", 0, 9 * 6 + 5, 45},  // column 9, row 5
        {"Tandemic Glide - Right", 1, 66 + 8 * 6 + 4, 42},
        {"Tandemic Glide - Left", 0, 4 * 6 + 4, 38},
    };
    for (const auto& c : cases) {
        const auto tables = *BuildDeviceTables(c.half, c.name, layers.pointers);
        // The table size tells the model, and so the layer size, apart.
        const size_t layerSize = tables.size() == 1065 ? kGlideLayer : kCrestLayer;
        for (size_t k = 0; k < 6; ++k) {
            // Only layer 0 is assigned, so the same codes must appear at that position in all six
            // blocks.
            EXPECT_EQ(Spaced(keyAt(tables, layerSize, k, c.position)),
                      Spaced(codes(d[static_cast<size_t>(c.index)])))
                << c.name << " definition " << c.index;
        }
    }
}

TEST(DeviceTablesTest, TheKeyAreaHoldsExactlyTheMappedKeys) {
    // Every position is written once, from its own definition; column 10 and beyond and the
    // places without a key never reach the half.
    Layers layers;
    layers.only({0});
    for (const char* name : {"Tandemic Glide - Left", "Tandemic Crest - Right"}) {
        const int half = std::string(name).find("Right") != std::string::npos ? 1 : 0;
        const auto& map = ModelKeyMap(name);
        const int n = CountKeyPositions(name);
        // Starts zero-filled, then each mapped position overwrites its three bytes; a position
        // written twice or not at all would show up in the comparison.
        std::string expected(3 * static_cast<size_t>(n), '\0');
        for (int column = 0; column < 14; ++column) {
            for (int row = 0; row < 6; ++row) {
                // ModelKeyMap is a 6 x 14 grid indexed by row * 14 + column, holding a key
                // position or kNoKey.
                const uint8_t p = map[static_cast<size_t>(row * 14 + column)];
                if (p == kNoKey) continue;
                // No mapped key may lie at column 10 or beyond, because definitions reach only
                // columns 0..9 of a half.
                ASSERT_LT(column, 10);
                expected.replace(
                    3 * p, 3,
                    codes(layers.layouts[0]
                              .Items[static_cast<size_t>(column * 6 + row + 66 * half)]));
            }
        }
        const auto tables = *BuildDeviceTables(half, name, layers.pointers);
        const size_t layerSize = 39 + 3 * static_cast<size_t>(n);
        EXPECT_EQ(Spaced(layerBlock(tables, layerSize, 0).substr(39)), Spaced(expected)) << name;
    }
    // KeyPosition takes row, then column, then the model. Column 10, row 5 on Crest and row 6 all
    // have no key, while Glide row 5, column 9 is position 45.
    EXPECT_EQ(KeyPosition(0, 10, "Glide"), kNoKey);
    EXPECT_EQ(KeyPosition(5, 9, "Glide"), 45);
    EXPECT_EQ(KeyPosition(5, 9, "Crest"), kNoKey);
    EXPECT_EQ(KeyPosition(6, 0, "Crest"), kNoKey);
}

TEST(DeviceTablesTest, ActionZeroTakesTheDefaultKeyAndCombinationsCarryTheModifierByte) {
    Layers layers;
    layers.only({0, 1});
    auto& blue = layers.layouts[1].Items;
    auto& defaults = layers.layouts[0].Items;
    // Crest left: definition 0 → position 0, 1 → 8, 2 → 16, 3 → 24.
    blue[0].action = kaDefault;
    blue[0].keyType = 9;  // ignored: the Default key counts
    defaults[1] = item(kaKeyWithModifiers, 1, 0x04, 0x77, {1, 0, 1, 0});
    blue[1].action = kaDefault;  // a Default combination copied keeps its stored third byte
    blue[2] = item(kaKeyWithModifiersHeld, 1, 300, 0x77, {0, 0, 0, 1});

    const auto tables = *BuildDeviceTables(0, "Tandemic Crest - Left", layers.pointers);
    // Layer 1, position 0 copies the Default layer's three bytes, so the keyType 9 written to
    // blue[0] never appears.
    EXPECT_EQ(keyAt(tables, kCrestLayer, 1, 0), codes(defaults[0]));
    // defaults[1] is a combination with Ctrl and Shift set, so its third byte becomes 0x01 | 0x02
    // = 0x03 in place of the stored 0x77.
    EXPECT_EQ(Spaced(keyAt(tables, kCrestLayer, 0, 8)), "01 04 03") << "Ctrl and Shift";
    EXPECT_EQ(Spaced(keyAt(tables, kCrestLayer, 1, 8)), "01 04 77");
    // The held combination stores only the low byte of its code, so 300 & 0xFF = 0x2C, and its Win
    // flag gives 0x08.
    EXPECT_EQ(Spaced(keyAt(tables, kCrestLayer, 1, 16)), "01 2C 08") << "Win; code 300 → 0x2C";
}

TEST(DeviceTablesTest, ModifierFlagsSetTheirBitOnlyWhenOne) {
    struct Case {
        int ctrl, alt, shift, win;
        uint8_t byte;
    };
    // The bits are Ctrl 0x01, Shift 0x02, Alt 0x04 and Win 0x08. A flag sets its bit only when it
    // equals 1, so 2, -1 and 10 add nothing; for example, {-1, 10, 1, 0} gives only Shift, 0x02.
    const Case cases[] = {
        {1, 0, 1, 0, 0x03}, {0, 0, 0, 1, 0x08}, {1, 1, 1, 1, 0x0F},   {0, 1, 0, 0, 0x04},
        {0, 0, 0, 0, 0x00}, {2, 2, 2, 2, 0x00}, {-1, 10, 1, 0, 0x02},
    };
    for (const auto& c : cases) {
        TTandemicLayoutItem item;
        item.intsetting1 = c.ctrl;
        item.intsetting2 = c.alt;
        item.intsetting3 = c.shift;
        item.intsetting4 = c.win;
        EXPECT_EQ(ModifierByte(item), c.byte) << c.ctrl << c.alt << c.shift << c.win;
    }
}

TEST(DeviceTablesTest, SettingsBlockAndWheelEntries) {
    Layers layers;
    layers.only({0});
    auto& items = layers.layouts[0].Items;
    // Right half: spare entries 140..143, wheels 134 and 135 (raw, even a combination).
    items[140].keyType = 1, items[140].keyCode = 4;
    items[141].keyType = 28, items[141].keyCode = 0;
    // 0x106 does not fit a byte; the right block shows it as 06 after type 05.
    items[142].keyType = 5, items[142].keyCode = 0x106;
    items[143].keyType = 7, items[143].keyCode = 8;
    // Wheel entries keep keyExtra 0x55 as given, even though all four modifier flags are set.
    items[134] = item(kaKeyWithModifiers, 3, 0xE9, 0x55, {1, 1, 1, 1});
    items[135] = item(1, 3, 0xEA, 0x00);

    // The left half reads spare entries 136..139, which are still unset here.
    const auto left = *BuildDeviceTables(0, "Tandemic Glide - Left", layers.pointers);
    EXPECT_EQ(Spaced(layerBlock(left, kGlideLayer, 0).substr(3, 30)),
              "30 00 00 00 00 00 34 02 00 00 00 00 34 01 00 "
              "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");

    const auto right = *BuildDeviceTables(1, "Tandemic Glide - Right", layers.pointers);
    // Layer 4 has no layout, so it repeats the Default block; any layer would do.
    const std::string block = layerBlock(right, kGlideLayer, 4);
    EXPECT_EQ(Spaced(block.substr(3, 30)),
              "32 00 0E 00 00 00 01 04 00 00 00 00 07 08 00 "
              "00 00 00 1C 00 00 00 00 00 05 06 00 00 00 00");
    EXPECT_EQ(Spaced(block.substr(33, 6)), "03 E9 55 03 EA 00");

    // One spare entry that is (28, 5) is not unset.
    items[0 + 136].keyCode = 5;
    const auto changed = *BuildDeviceTables(0, "Tandemic Glide - Left", layers.pointers);
    // Offset 3 + 3 is the first settings byte of layer block 0. It changes from 0x30 to 0x32 once
    // spare entry 136 is (28, 5) rather than (28, 0).
    EXPECT_EQ(static_cast<uint8_t>(changed[3 + 3]), 0x32);
}

// ---- Golden tables ----------------------------------------------------------------------------

std::string readFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string, so the comparison fails instead of
    // throwing.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// 32 bytes per line, so a change shows where it is.
std::string hexLines(const std::string& bytes) {
    std::string out;
    // The last line is shorter when the size is not a multiple of 32; 1065 leaves 9 bytes.
    for (size_t i = 0; i < bytes.size(); i += 32) out += Spaced(bytes.substr(i, 32)) + "\n";
    return out;
}

// A layout set like the shipped ones: every layer assigned, mostly "same as Default", a few
// combinations and unset spare entries.
Layers goldenLayers() {
    Layers layers;
    for (size_t k = 1; k < 6; ++k) {
        auto& items = layers.layouts[k].Items;
        for (size_t i = 0; i < 132; ++i) {
            // In layers 1..5, two of every three definitions in 0..131 copy the Default key, and
            // the (i + k) % 3 offset makes the pattern differ per layer.
            if ((i + k) % 3 != 0) items[i].action = kaDefault;
        }
        items[10 + k].action = kaKeyWithModifiers;
        items[10 + k].intsetting1 = 1;
        // Ctrl is always set, and Win only on odd layers, so the modifier byte alternates between
        // 0x01 and 0x09.
        items[10 + k].intsetting4 = static_cast<int32_t>(k % 2);
        items[70 + k].action = kaKeyWithModifiersHeld;
        items[70 + k].intsetting2 = 1;
    }
    auto& spare = layers.layouts[2].Items;
    // Spare entries 136 and 143 of layer 2 are set, one read by each half.
    spare[136].keyType = 2, spare[136].keyCode = 0x40;
    spare[143].keyType = 2, spare[143].keyCode = 0x41;
    layers.only({0, 1, 2, 3, 4, 5});
    return layers;
}

TEST(DeviceTablesTest, GoldenTablesStayByteForByte) {
    const Layers layers = goldenLayers();
    const std::pair<const char*, const char*> cases[] = {
        {"Tandemic Glide - Left", "tables-glide-left.hex"},
        {"Tandemic Glide - Right", "tables-glide-right.hex"},
        {"Tandemic Crest - Left", "tables-crest-left.hex"},
        {"Tandemic Crest - Right", "tables-crest-right.hex"},
    };
    for (const auto& [name, file] : cases) {
        const int half = std::string(name).find("Right") != std::string::npos ? 1 : 0;
        const auto tables = BuildDeviceTables(half, name, layers.pointers);
        ASSERT_TRUE(tables);
        const std::string path = std::string(TANDEMIC_DEVICE_TEST_DATA) + "/" + file;
        // With the variable set, the file is rewritten from this run before the comparison, so the
        // comparison then passes.
        if (std::getenv("TANDEMIC_WRITE_GOLDEN")) std::ofstream(path) << hexLines(*tables);
        EXPECT_EQ(hexLines(*tables), readFile(path)) << file;
    }
}

// The shipped presets of each model on the layers their names give them, through the model object
// with a user layout on the Blue layer that must win over the preset there.
TEST(DeviceTablesTest, GoldenTablesOfTheShippedPresets) {
    const std::pair<const char*, const char*> products[] = {
        {"Tandemic Glide", "presets-glide"},
        {"Tandemic Crest", "presets-crest"},
    };
    for (const auto& [product, golden] : products) {
        SCOPED_TRACE(product);
        TTandemic model;
        const std::pair<const char*, int32_t> presets[] = {{"QWERTY", kLayerDefault},
                                                           {"QWERTY - Blue", kLayerBlue},
                                                           {"QWERTY - Yellow", kLayerYellow}};
        for (const auto& [name, layer] : presets) {
            // Each preset is loaded from the data directory and placed on the layer its name
            // gives.
            auto layout = std::make_unique<TTandemicLayout>();
            const std::string file = std::string(TANDEMIC_DATA_DIR) + "/layouts/" + product + "/" +
                                     name + ".tandemiclayout";
            ASSERT_EQ(layout->LoadFromFile(file), LayoutLoadResult::Loaded) << file;
            layout->IsPreset = true;
            layout->Layer = layer;
            model.PresetLayouts.push_back(std::move(layout));
        }
        // A clone of the Default QWERTY preset, placed on Blue with definition 0 changed so it
        // differs from the Blue preset.
        auto user = model.PresetLayouts[0]->Clone();
        user->Layer = kLayerBlue;
        user->Items[0].action = 1;
        user->Items[0].keyType = 1;
        user->Items[0].keyCode = 0x39;  // Caps Lock, so the user layout shows in the golden bytes
        user->Items[0].keyExtra = 0;
        model.UserLayouts.push_back(std::move(user));

        for (int half = 0; half < 2; ++half) {
            const std::string name = std::string(product) + (half ? " - Right" : " - Left");
            // This overload chooses the layouts per layer from the model's presets and user
            // layouts.
            const auto tables = BuildDeviceTables(model, half, name);
            ASSERT_TRUE(tables);
            const std::string path = std::string(TANDEMIC_DEVICE_TEST_DATA) + "/" + golden +
                                     (half ? "-right.hex" : "-left.hex");
            if (std::getenv("TANDEMIC_WRITE_GOLDEN")) std::ofstream(path) << hexLines(*tables);
            EXPECT_EQ(hexLines(*tables), readFile(path)) << path;
        }
    }
}

// ---- Configuration block ----------------------------------------------------------------------

TEST(DeviceConfigTest, FieldByField) {
    const std::string block = BuildDeviceConfig("Tandemic Glide - Left", "TD-1000-L", true, 850,
                                                200, true, false, "", "");
    // The layout is 226 = 1 + 25 + 1 + 25 + 6 + 84 + 84: name length and name, serial length and
    // serial, six setting bytes, the key map, and the second table.
    ASSERT_EQ(block.size(), 226u);
    EXPECT_EQ(static_cast<uint8_t>(block[0]), 21);
    EXPECT_EQ(block.substr(1, 25), std::string("Tandemic Glide - Left") + std::string(4, '\0'));
    EXPECT_EQ(static_cast<uint8_t>(block[26]), 9);
    EXPECT_EQ(block.substr(27, 25), std::string("TD-1000-L") + std::string(16, '\0'));
    // Byte 53 is 200 (0xC8), byte 54 the first flag, byte 55 the DPI divided by 100 (850 gives 8),
    // and bytes 56 and 57 the last two flags.
    EXPECT_EQ(Spaced(block.substr(52, 6)), "03 C8 01 08 01 00");
    EXPECT_EQ(block.substr(58, 84), std::string(GlideKeyMap.begin(), GlideKeyMap.end()));
    // An empty second table becomes 84 bytes of 0x08.
    EXPECT_EQ(block.substr(142, 84), std::string(84, '\x08'));
}

// A text over 25 bytes loses the character the cut would split, so the half keeps valid UTF-8;
// whatever fits, and text that is not UTF-8, is stored as it stands.
TEST(DeviceConfigTest, LongTextsAreCutAtAWholeUtf8Character) {
    const std::string a22(22, 'a');
    struct Case {
        std::string text;
        std::string stored;
    };
    const Case cases[] = {
        {a22 + "aa\xC3\xA9", a22 + "aa"},                       // two-byte character over the end
        {a22 + "a\xC3\xA9x", a22 + "a\xC3\xA9"},                // ends exactly at 25
        {a22 + "\xE2\x82\xAC", a22 + "\xE2\x82\xAC"},           // 25 bytes: untouched
        {a22 + "a\xE2\x82\xAC", a22 + "a"},                     // three-byte character
        {a22 + "\xF0\x9F\x98\x80", a22},                        // four-byte character
        {a22 + "aa" + std::string(5, '\x80'), a22 + "aa\x80"},  // not UTF-8: 25 bytes
    };
    for (const auto& c : cases) {
        // The same text serves as name and serial, so both fields are checked against one
        // expectation.
        const std::string block = BuildDeviceConfig(c.text, c.text, true, 800, 0, 0, 0, "", "");
        ASSERT_EQ(block.size(), 226u);
        for (const size_t field : {size_t{0}, size_t{26}}) {
            EXPECT_EQ(static_cast<size_t>(static_cast<uint8_t>(block[field])), c.stored.size())
                << Spaced(c.text);
            EXPECT_EQ(block.substr(field + 1, 25),
                      c.stored + std::string(25 - c.stored.size(), '\0'))
                << Spaced(c.text);
        }
    }
}

TEST(DeviceConfigTest, TextsAreCutAndNumbersTruncated) {
    const std::string longName(40, 'N');
    const std::string block = BuildDeviceConfig(longName, "", false, 99, 0, false, true, "x", "");
    ASSERT_EQ(block.size(), 226u);
    // The length byte holds the cut length of 25, not 40.
    EXPECT_EQ(static_cast<uint8_t>(block[0]), 25);
    EXPECT_EQ(block.substr(1, 25), std::string(25, 'N'));
    // An empty serial gives length 0 and 25 zero bytes.
    EXPECT_EQ(block.substr(26, 26), std::string(26, '\0'));
    EXPECT_EQ(Spaced(block.substr(52, 6)), "03 00 00 00 00 01");

    // The DPI is divided by 100 and truncated: 99 gives 0 and 12000 gives 120.
    const std::pair<int, uint8_t> dpis[] = {{800, 8}, {850, 8}, {99, 0}, {12000, 120}, {4500, 45}};
    for (const auto& [dpi, stored] : dpis) {
        EXPECT_EQ(static_cast<uint8_t>(BuildDeviceConfig("", "", true, dpi, 0, 0, 0, "", "")[55]),
                  stored)
            << dpi;
    }
}

TEST(DeviceConfigTest, KeyMapAndSecondTable) {
    const std::string glide(GlideKeyMap.begin(), GlideKeyMap.end());
    const std::string crest(CrestKeyMap.begin(), CrestKeyMap.end());
    const std::string given10 = "0123456789";
    struct Case {
        std::string name;
        std::string map;
        std::string expected;
    };
    // With no map given, the name picks one without regard to case. A name with both words gets
    // the Crest map, and one with neither gets 84 bytes of 0xFF. A given map is padded with 0xFF
    // or cut to 84.
    const Case cases[] = {
        {"Tandemic Glide - Left", "", glide},
        {"tandemic crest - Right", "", crest},
        {"Glide and Crest", "", crest},
        {"Tandemic PCB", "", std::string(84, '\xFF')},
        {"Tandemic Glide - Left", given10, given10 + std::string(74, '\xFF')},
        {"Tandemic Glide - Left", std::string(100, 'm'), std::string(84, 'm')},
    };
    for (const auto& c : cases) {
        const std::string block = BuildDeviceConfig(c.name, "", true, 800, 0, 0, 0, c.map, "");
        ASSERT_EQ(block.size(), 226u);
        EXPECT_EQ(Spaced(block.substr(58, 84)), Spaced(c.expected)) << c.name;
    }
    // The second table is padded with 0x08, or cut at 84 bytes when longer.
    EXPECT_EQ(BuildDeviceConfig("", "", 0, 0, 0, 0, 0, "", "abc").substr(142),
              "abc" + std::string(81, '\x08'));
    const std::string tooLong = BuildDeviceConfig("", "", 0, 0, 0, 0, 0, "", std::string(90, 's'));
    EXPECT_EQ(tooLong.size(), 226u);
    EXPECT_EQ(tooLong.substr(142), std::string(84, 's'));
}

TEST(DeviceConfigTest, WrittenToTheSimulatedHalfInFourChunksThenReset) {
    FakeClock clock;
    SimulatedHidBus bus{clock};
    auto& half = bus.addHalf("Tandemic PCB");
    TTandemicProgrammer programmer{bus, clock};
    // With no open device the write fails and sends no report.
    EXPECT_FALSE(programmer.WriteDeviceConfig("x", "", true, 800, 0, 0, 0, "", ""));
    EXPECT_TRUE(half.reports.empty());

    ASSERT_EQ(programmer.EnumerateDevices(), 1);
    ASSERT_TRUE(programmer.OpenDeviceIndex(0));
    ASSERT_TRUE(programmer.EnterUpgradeMode());
    // Drops the reports from entering upgrade mode, so only the configuration write is left to
    // check.
    half.reports.clear();
    const std::string map(CrestKeyMap.begin(), CrestKeyMap.end());
    EXPECT_TRUE(programmer.WriteDeviceConfig("Tandemic Crest - Right", "TD-1000-R", true, 800, 0,
                                             false, false, map, ""));

    std::vector<std::string> heads;
    for (const auto& r : half.reports) heads.push_back(Spaced(r.substr(0, 4)));
    // A start report, then chunks of 60 (0x3C), 60, 60 and 46 (0x2E) bytes, which sum to 226, then
    // the reset report.
    EXPECT_EQ(heads, (std::vector<std::string>{"01 06 01 00", "01 07 01 3C", "01 07 01 3C",
                                               "01 07 01 3C", "01 07 01 2E", "01 08 00 00"}));
    EXPECT_EQ(half.blocks[1], BuildDeviceConfig("Tandemic Crest - Right", "TD-1000-R", true, 800, 0,
                                                false, false, map, ""));
    // After the reset the programmer is closed and no bus connection is left open.
    EXPECT_FALSE(programmer.IsOpen());
    EXPECT_EQ(bus.openConnections(), 0);
    clock.advance(half.rebootDelayMs);
    ASSERT_EQ(programmer.EnumerateDevices(), 1);
    // After the reboot delay, the half enumerates under the name it was just given.
    EXPECT_EQ(programmer.Names[0], "Tandemic Crest - Right");
}

TEST(DeviceConfigTest, ARefusedChunkIsReportedAndTheHalfStillResets) {
    FakeClock clock;
    SimulatedHidBus bus{clock};
    auto& half = bus.addHalf("Tandemic PCB");
    // The half refuses the third chunk report.
    half.refuseChunkAt = 3;
    TTandemicProgrammer programmer{bus, clock};
    ASSERT_EQ(programmer.EnumerateDevices(), 1);
    ASSERT_TRUE(programmer.OpenDeviceIndex(0));
    ASSERT_TRUE(programmer.EnterUpgradeMode());
    EXPECT_FALSE(
        programmer.WriteDeviceConfig("Tandemic Crest - Right", "", true, 800, 0, 0, 0, "", ""));
    // The reset is still sent after the failed chunk.
    EXPECT_EQ(half.resets, 1);
    clock.advance(half.rebootDelayMs);
    programmer.EnumerateDevices();
    EXPECT_EQ(programmer.Names.at(0), "Tandemic PCB") << "an incomplete block names nothing";
}

}  // namespace
