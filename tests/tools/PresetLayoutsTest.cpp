/*
 * Loads the three preset layouts of each product from the data folder and checks them. It covers
 * which files exist, the header fields, the wheel and settings entries, that every drawn key has a
 * matching key picture, that nothing outside the physical keys is assigned, and that each layer
 * holds the codes its name promises. LoadPreset builds the path
 * layouts/<product>/<name>.tandemiclayout, and CodesOf gathers the keyType and keyCode pairs of
 * the assigned key entries.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ClassTandemicDevice.h"
#include "ClassTandemicLayout.h"
#include "GeneratedData.h"
#include "UtilsUnit.h"
#include "classtandemickeyset.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

// The names double as file names without the extension; the first one is the Default-layer preset.
const char* const kPresets[] = {"QWERTY", "QWERTY - Blue", "QWERTY - Yellow"};

// The name is set before loading. EXPECT rather than ASSERT means a failed load still returns the
// layout and the calling test goes on.
TTandemicLayout LoadPreset(const std::string& product, const std::string& name) {
    TTandemicLayout layout;
    layout.name = name;
    EXPECT_EQ(
        layout.LoadFromFile(DataFolder() + "layouts/" + product + "/" + name + ".tandemiclayout"),
        LayoutLoadResult::Loaded)
        << product << ": " << name;
    return layout;
}

using Code = std::pair<int, int>;  // keyType, keyCode

// The default range 0..131 covers only key entries, leaving out the wheel entries 132..135 and the
// settings entries after them. keyExtra is dropped, so a shifted key and its unshifted key give
// the same pair.
std::set<Code> CodesOf(const TTandemicLayout& layout, int first = 0, int last = 131) {
    std::set<Code> codes;
    for (int i = first; i <= last; ++i) {
        if (layout.Items[i].action != kaDefault) {
            codes.insert({layout.Items[i].keyType, layout.Items[i].keyCode});
        }
    }
    return codes;
}

}  // namespace

TEST(PresetLayouts, EachProductHasItsThreePresetsInStandard) {
    for (const auto& product : Products()) {
        std::vector<std::string> files;
        FindFiles(DataFolder() + "layouts/" + product.name + "/*.tandemiclayout", files);
        // The expected list is in byte order, where ' ' sorts before '.', so both "QWERTY - ..."
        // files come before "QWERTY.tandemiclayout".
        EXPECT_EQ(files, (std::vector<std::string>{"QWERTY - Blue.tandemiclayout",
                                                   "QWERTY - Yellow.tandemiclayout",
                                                   "QWERTY.tandemiclayout"}))
            << product.name;
        for (const char* name : kPresets) {
            const TTandemicLayout layout = LoadPreset(product.name, name);
            EXPECT_EQ(layout.deviceType, product.name);
            EXPECT_EQ(layout.keySet, "Standard");
            EXPECT_EQ(layout.version, kLayoutFileVersion);
        }
    }
}

// The halves take the wheel codes of every layer as they are, so every preset scrolls; the
// settings entries stay unset as in a file that does not hold them.
TEST(PresetLayouts, WheelsScrollAndSettingsStayUnsetOnEveryLayer) {
    for (const auto& product : Products()) {
        for (const char* name : kPresets) {
            SCOPED_TRACE(product.name + ": " + name);
            const TTandemicLayout layout = LoadPreset(product.name, name);
            // Even entries expect keyCode 1 and odd entries 255, so 132 and 134 get 1 while 133
            // and 135 get 255.
            for (int i = 132; i <= 135; ++i) {
                EXPECT_EQ(layout.Items[i].action, kaMouseScroll) << i;
                EXPECT_EQ(layout.Items[i].keyType, 17) << i;
                EXPECT_EQ(layout.Items[i].keyCode, i % 2 == 0 ? 1 : 255) << i;
            }
            // Every entry from 136 up to kLayoutItemCount - 1 must hold the same unset values.
            for (int i = 136; i < kLayoutItemCount; ++i) {
                EXPECT_EQ(layout.Items[i].action, kaKey) << i;
                EXPECT_EQ(layout.Items[i].keyType, 28) << i;
                EXPECT_EQ(layout.Items[i].keyCode, 0) << i;
                EXPECT_EQ(layout.Items[i].keyExtra, 0) << i;
            }
        }
    }
}

// Every key the picture shows has a face: the key's own picture, or the "default" picture for a
// key that falls through to the Default layer. On the Default layer every key is assigned.
TEST(PresetLayouts, EveryDrawnKeyHasAFace) {
    // The key pictures and special pictures are loaded once for all products; special slot 0 holds
    // the picture drawn for a key that falls through.
    TTandemicKeySetMgr keySets;
    keySets.OnLog = [](const std::string&) {};
    keySets.LoadKeySets(DataFolder() + "keysets/");
    keySets.LoadSpecialKeys(DataFolder() + "specialkeys/");
    for (const auto& product : Products()) {
        TTandemicDevice device;
        device.Name = product.name;
        device.DevicesFolder = DataFolder() + "devices/";
        ASSERT_TRUE(device.LoadFromFile(device.DevicesFolder + product.name + "/device.json"));
        for (const char* name : kPresets) {
            SCOPED_TRACE(product.name + ": " + name);
            const TTandemicLayout layout = LoadPreset(product.name, name);
            const TTandemicKeySet* set = keySets.GetKeySet(layout.keySet);
            ASSERT_NE(set, nullptr);
            // Only the first view is walked, and regions with radius 0 are skipped because they
            // are not drawn keys.
            for (const TDeviceRegion& region : device.Views[0]->Regions) {
                if (region.r == 0) continue;
                // KeyPositionIndex maps the region's half, row and column to the layout entry that
                // drives that key.
                const TTandemicLayoutItem& item =
                    layout.Items[KeyPositionIndex(region.dev, region.row, region.col)];
                if (item.action == kaDefault) {
                    // EXPECT_STRNE compares the C strings, so a fall-through key fails the test
                    // only on the base QWERTY preset.
                    EXPECT_STRNE(name, "QWERTY") << "region " << region.key << " is unassigned";
                    EXPECT_FALSE(keySets.SpecialKeys[0].Image.IsNull());
                    continue;
                }
                const TKeyImage* image =
                    set->FindKeyImage(item.action, item.keyType, item.keyCode, item.keyExtra);
                ASSERT_NE(image, nullptr) << "region " << region.key << ": " << item.desc;
                // The picture found by the codes must carry the same name as the entry's
                // description.
                EXPECT_EQ(image->name, item.desc);
                EXPECT_GT(image->action, 0);
            }
        }
    }
}

// Outside the drawn keys a preset assigns nothing: a key the half does not have would only
// confuse the tables.
TEST(PresetLayouts, OnlyPhysicalKeysAreAssigned) {
    for (const auto& product : Products()) {
        std::set<int> physical;
        for (const int dev : {0, 1}) {
            // PhysicalKeys adds 66 for the right half, so right-half column 0, row 1 gives 0 * 6 +
            // 1 + 66 = 67.
            for (const int key : PhysicalKeys(dev == 0 ? product.left : product.right, dev)) {
                physical.insert(key);
            }
        }
        for (const char* name : kPresets) {
            const TTandemicLayout layout = LoadPreset(product.name, name);
            // Only key entries are checked here; the wheel and settings entries are covered by
            // their own test.
            for (int i = 0; i < 132; ++i) {
                if (!physical.count(i)) {
                    EXPECT_EQ(layout.Items[i].action, kaDefault)
                        << product.name << ": " << name << ", entry " << i;
                }
            }
        }
    }
}

// Default: the whole US main block, both layer keys. Blue: function keys, cursor keys, digits.
// Yellow: the shifted symbols and the mouse.
TEST(PresetLayouts, LayersCarryWhatTheirNamesPromise) {
    // Each set is a minimum: a preset may hold more codes, because the check only asks whether
    // each wanted code is present.
    std::set<Code> usMain;
    for (int code = 0x04; code <= 0x27; ++code) usMain.insert({1, code});  // letters, digits
    for (int code = 0x28; code <= 0x39; ++code) {
        if (code != 0x32) usMain.insert({1, code});  // Enter ... Caps Lock, not the ISO key
    }
    usMain.insert({1, 0x65});  // Menu
    // Eight single-bit codes under keyType 2: 1, 2, 4 and so on up to 128.
    for (int bit = 0; bit < 8; ++bit) usMain.insert({2, 1 << bit});
    usMain.insert({0x20, 1});  // hold Blue
    usMain.insert({0x20, 2});  // hold Yellow

    std::set<Code> blue;
    for (int code = 0x3A; code <= 0x45; ++code) blue.insert({1, code});  // F1..F12
    for (int code = 0x4F; code <= 0x52; ++code) blue.insert({1, code});  // arrows
    for (int code = 0x1E; code <= 0x27; ++code) blue.insert({1, code});  // digits

    std::set<Code> yellow;
    // These are the same pairs as Blue's digits; since CodesOf drops keyExtra, the shifted symbols
    // cannot be told apart from plain digits here.
    for (int code = 0x1E; code <= 0x27; ++code) yellow.insert({1, code});  // ! .. ) shifted
    for (int bit = 0; bit < 3; ++bit) yellow.insert({0x10, 1 << bit});     // mouse buttons
    yellow.insert({0x11, 0x01});
    yellow.insert({0x11, 0xFF});

    for (const auto& product : Products()) {
        // The sets are shared by all products; only the file being loaded changes.
        const std::pair<const char*, const std::set<Code>*> cases[] = {
            {"QWERTY", &usMain}, {"QWERTY - Blue", &blue}, {"QWERTY - Yellow", &yellow}};
        for (const auto& [name, wanted] : cases) {
            const std::set<Code> codes = CodesOf(LoadPreset(product.name, name));
            for (const Code& code : *wanted) {
                EXPECT_TRUE(codes.count(code)) << product.name << ": " << name << " lacks keyType "
                                               << code.first << " keyCode " << code.second;
            }
        }
    }
}
