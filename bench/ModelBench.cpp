// Layout files and the layout registry: the figures users feel when the program starts or a
// product is changed.

#include <benchmark/benchmark.h>

#include <string>

#include "ClassTandemic.h"
#include "ClassTandemicLayout.h"
#include "TempFolder.h"

namespace {

using namespace tandemic;

// Even items are plain keys with no macro text, odd ones macros with text; key codes are i % 256,
// so item 3 is a macro with code 3 and text "{CTRL}c macro text 3".
TTandemicLayout BenchLayout() {
    TTandemicLayout layout;
    layout.name = "Bench";
    layout.keySet = "Standard";
    layout.deviceType = "Tandemic Crest";
    for (int i = 0; i < kLayoutItemCount; ++i) {
        layout.SetItem(i % 2 == 0 ? kaKey : kaMacro, i, "Key name " + std::to_string(i), 1, i % 256,
                       0);
        layout.Items[i].strsetting1 = i % 2 == 0 ? "" : "{CTRL}c macro text " + std::to_string(i);
    }
    return layout;
}

// The file is written once before timing; each iteration loads it into a fresh layout.
void BM_LayoutLoadFromFile(benchmark::State& state) {
    test::TempFolder temp;
    const std::string file = (temp.path() / "Bench.tandemiclayout").string();
    BenchLayout().SaveToFile(file);
    for (auto _ : state) {
        TTandemicLayout layout;
        benchmark::DoNotOptimize(layout.LoadFromFile(file));
    }
}
BENCHMARK(BM_LayoutLoadFromFile)->Unit(benchmark::kMicrosecond);

void BM_LayoutSaveToFile(benchmark::State& state) {
    test::TempFolder temp;
    const std::string file = (temp.path() / "Bench.tandemiclayout").string();
    const TTandemicLayout layout = BenchLayout();
    // Each iteration overwrites the same file with the same layout.
    for (auto _ : state) benchmark::DoNotOptimize(layout.SaveToFile(file));
}
BENCHMARK(BM_LayoutSaveToFile)->Unit(benchmark::kMicrosecond);

// Hands the model a fixed device type and the folder of the user's layouts for it.
class BenchHost : public IModelHost {
public:
    std::string folder;
    std::string DeviceType() const override { return "Tandemic Crest"; }
    std::string ProductLayoutsFolder() const override { return folder; }
};

// A start or a product change with 10 presets and 100 user layouts.
void BM_LoadLayouts(benchmark::State& state) {
    test::TempFolder temp;
    BenchHost host;
    // The trailing slash lets file names be appended directly, as the user layouts below are.
    host.folder = (temp.path() / "user/Tandemic Crest").string() + "/";
    TTandemic model;
    model.RootPath = (temp.path() / "data").string();
    model.Host = &host;
    TTandemicLayout layout = BenchLayout();
    for (int i = 0; i < 10; ++i) {
        // PresetFolder is read after RootPath is set, so the presets land under the temporary data
        // folder.
        layout.SaveToFile(model.PresetFolder() + "Preset " + std::to_string(i) + ".tandemiclayout");
    }
    for (int i = 0; i < 100; ++i) {
        layout.SaveToFile(host.folder + "User " + std::to_string(i) + ".tandemiclayout");
    }
    for (auto _ : state) {
        // The same model loads the same 10 presets and 100 user layouts on every iteration.
        model.LoadLayouts();
        benchmark::DoNotOptimize(model.UserLayouts.size());
    }
}
BENCHMARK(BM_LoadLayouts)->Unit(benchmark::kMillisecond);

}  // namespace
