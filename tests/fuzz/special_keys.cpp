// The special-key table the hook decides by, rebuilt from a fuzzed layer file that puts the
// layouts on the layers and a fuzzed layout among them. Each virtual key up to F24 must hold
// the first definition with a mouse-mode or macro action for the key's HID usage, layers
// searched Default, Yellow, Blue, Red, Green, Orange and on each the user's layout before a
// preset, as looked up here on its own; a key without one is an ordinary key. Nothing beyond
// the covered keys changes, and the hook's route asks for exactly the special ones.

#include <memory>

#include "ClassTandemic.h"
#include "FuzzSupport.h"
#include "KeyCodeTables.h"
#include "TandemicKeyEngine.h"

using namespace tandemic;

namespace {

bool Special(int32_t action) {
    return (action >= 13 && action <= 16) || (action >= 18 && action <= 20);
}

const TTandemicLayout* OnLayer(const TTandemic& model, int32_t layer) {
    for (const auto& layout : model.UserLayouts) {
        if (layout->Layer == layer) return layout.get();
    }
    for (const auto& layout : model.PresetLayouts) {
        if (layout->Layer == layer) return layout.get();
    }
    return nullptr;
}

const TTandemicLayoutItem* Expected(const TTandemic& model, int32_t vk) {
    const int32_t usage = VkToHid[static_cast<size_t>(vk)];
    if (usage == 255) return nullptr;
    for (const int32_t layer : {1, 3, 2, 4, 5, 6}) {
        const TTandemicLayout* layout = OnLayer(model, layer);
        if (!layout) continue;
        for (const TTandemicLayoutItem& item : layout->Items) {
            if (Special(item.action) && item.keyCode == usage) return &item;
        }
    }
    return nullptr;
}

// A few definitions per layout, special or not, most on usages that other layouts use too, one
// on none.
void Seed(TTandemicLayout& layout, int n) {
    const int32_t actions[] = {13, 14, 15, 16, 18, 19, 20, 1, 21, 17};
    for (int i = 0; i < 12; ++i) {
        TTandemicLayoutItem& item = layout.Items[static_cast<size_t>((n * 37 + i * 11) % 144)];
        item.action = actions[(n + i) % 10];
        item.keyCode = i == 11 ? 255 + n : 4 + (i * 7 + n) % 12;
        item.strsetting1 = "macro " + std::to_string(n) + "/" + std::to_string(i);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    const std::string_view layerFile = in.Field();
    const std::string_view layoutText = in.Rest();

    TTandemic model;
    model.Host = &fuzz::ScratchProductHost();
    const char* presets[] = {"QWERTY", "QWERTY - Blue", "QWERTY - Yellow"};
    const char* users[] = {"qwerty", "Gaming", "Caf\xC3\xA9", "Gaming 2"};
    int n = 0;
    for (const char* name : presets) {
        auto& layout = model.PresetLayouts.emplace_back(std::make_unique<TTandemicLayout>());
        Seed(*layout, n++);
        layout->name = name;
        layout->IsPreset = true;
    }
    for (const char* name : users) {
        auto& layout = model.UserLayouts.emplace_back(std::make_unique<TTandemicLayout>());
        Seed(*layout, n++);
        layout->name = name;
    }
    // "Gaming" is whatever the fuzzed file holds, when it loads.
    (void)model.UserLayouts[1]->LoadFromJsonText(layoutText);
    model.UserLayouts[1]->name = "Gaming";

    fuzz::WriteLayerFile(layerFile);
    model.LoadLayerAssignment();
    const auto before = model.KeyTable;
    FillKeyTable(model);

    const TKeyRoute route = MakeKeyRoute(model);
    for (int32_t vk = 0; vk < 256; ++vk) {
        const TTandemicLayoutItem& entry = model.KeyTable[static_cast<size_t>(vk)];
        if (vk == 0 || vk > kLastSpecialVirtualKey) {
            FUZZ_CHECK(entry == before[static_cast<size_t>(vk)]);
        } else if (const TTandemicLayoutItem* expected = Expected(model, vk)) {
            FUZZ_CHECK(entry == *expected);
        } else {
            FUZZ_CHECK(entry.action == kaKey);
        }
        if (vk > 0) FUZZ_CHECK(route.Special[static_cast<size_t>(vk)] == Special(entry.action));
    }
    return 0;
}
