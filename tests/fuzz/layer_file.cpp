// The product's layer file as LoadLayerAssignment reads it. Whatever it holds, writing the
// assignment and reading it back gives every layout the same layer.

#include <array>
#include <memory>

#include "ClassTandemic.h"
#include "FuzzSupport.h"

using namespace tandemic;

namespace {

std::vector<int32_t> Layers(const TTandemic& tandemic) {
    std::vector<int32_t> layers;
    for (const TLayoutList* list : {&tandemic.PresetLayouts, &tandemic.UserLayouts}) {
        for (const auto& layout : *list) layers.push_back(layout->Layer);
    }
    return layers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TTandemic tandemic;
    tandemic.Host = &fuzz::ScratchProductHost();
    // Names that differ only in letter case, and one that only a file can name, as users have.
    const std::array<const char*, 3> presets = {"QWERTY", "QWERTY - Blue", "QWERTY - Yellow"};
    const std::array<const char*, 4> users = {"qwerty", "Gaming", "Caf\xC3\xA9", "Gaming "};
    for (const char* name : presets) {
        tandemic.PresetLayouts.push_back(std::make_unique<TTandemicLayout>());
        tandemic.PresetLayouts.back()->name = name;
        tandemic.PresetLayouts.back()->IsPreset = true;
    }
    for (const char* name : users) {
        tandemic.UserLayouts.push_back(std::make_unique<TTandemicLayout>());
        tandemic.UserLayouts.back()->name = name;
    }

    const std::string layerFile = fuzz::WriteLayerFile(fuzz::AsText(data, size));
    FUZZ_CHECK(tandemic.LayerFileName() == layerFile);
    tandemic.LoadLayerAssignment();
    const std::vector<int32_t> loaded = Layers(tandemic);
    for (int32_t layer : loaded) FUZZ_CHECK(layer >= kLayerNone && layer <= kLayerOrange);

    FUZZ_CHECK(tandemic.SaveLayerAssignment());
    tandemic.LoadLayerAssignment();
    FUZZ_CHECK(Layers(tandemic) == loaded);
    return 0;
}
