/*
 * Times three model-side costs: loading a tree of key-set pictures, finding the device region
 * under a point, and saving then reloading the settings. The key-set tree is written once into a
 * temporary folder, and every run of the load benchmark reads that same tree. The region and
 * settings benchmarks build their inputs locally, in their own function. Each timed loop works on
 * fresh or repeated calls of a single model method, so the figures hold no fixture set-up.
 */
#include <benchmark/benchmark.h>

#include <random>

#include "ClassTandemicDevice.h"
#include "PngFixtures.h"
#include "TandemicSettings.h"
#include "TempFolder.h"
#include "classtandemickeyset.h"

using namespace tandemic;

namespace {

// Writes 3 x 5 x 20 = 300 PNG files; the name holds category then item in hex, so category 2, item
// 3 becomes "Key 3.0203.png". The fixed seed gives the same pixels on every run.
void WriteKeySetTree(const test::TempFolder& folder) {
    std::mt19937 random(42);
    std::vector<uint8_t> pixels(32 * 32 * 4);
    for (int s = 0; s < 3; ++s) {
        for (int c = 0; c < 5; ++c) {
            for (int i = 0; i < 20; ++i) {
                for (auto& p : pixels) p = static_cast<uint8_t>(random());
                char name[64];
                std::snprintf(name, sizeof name, "Key %d.%02X%02X.png", i, c, i);
                const auto path = folder.path() / "keysets" / ("Set" + std::to_string(s)) /
                                  ("Category" + std::to_string(c)) / name;
                std::filesystem::create_directories(path.parent_path());
                test::WritePng(path, 32, 32, pixels);
            }
        }
    }
}

// 3 sets x 5 categories x 20 pictures of 32 x 32 pixels with noisy content, as drawn key caps
// compress about as badly. Made once, removed at exit.
const test::TempFolder& KeySetTree() {
    // Function-local statics: the folder is made on the first call and the comma expression writes
    // the tree just once; later calls return the same folder.
    static const test::TempFolder tree;
    static const bool written = (WriteKeySetTree(tree), true);
    (void)written;
    return tree;
}

void BM_LoadKeySets300(benchmark::State& state) {
    // The root is passed with a trailing slash.
    const std::string root = (KeySetTree().path() / "keysets").string() + "/";
    for (auto _ : state) {
        // A new manager per iteration, so each load starts from an empty set list.
        TTandemicKeySetMgr mgr;
        mgr.LoadKeySets(root);
        benchmark::DoNotOptimize(mgr.Sets.data());
    }
}
BENCHMARK(BM_LoadKeySets300)->Unit(benchmark::kMillisecond);

// Runs on every mouse move over the device picture.
void BM_FindRegion(benchmark::State& state) {
    TTandemicDeviceView view;
    // Regions sit in columns of six, 40 apart, radius 18: region 7 is centred at (70, 70).
    for (int i = 0; i < kDeviceRegionCount; ++i) {
        view.Regions[i].x = 30 + (i / 6) * 40;
        view.Regions[i].y = 30 + (i % 6) * 40;
        view.Regions[i].r = 18;
    }
    int32_t x = 0;
    // The probe sweeps x over 0..1199 in steps of 7, wrapping, at a fixed y of 130.
    for (auto _ : state) {
        benchmark::DoNotOptimize(view.FindRegion(x, 130));
        x = (x + 7) % 1200;
    }
}
BENCHMARK(BM_FindRegion);

void BM_SaveAndLoadSettings(benchmark::State& state) {
    test::TempFolder home;
    // An auto-start stub that reports not registered and succeeds on every change, so the store
    // never reaches a real auto-start setting.
    struct NoAutoStart : IAutoStart {
        bool IsRegistered() const override { return false; }
        bool Register(const std::string&) override { return true; }
        bool Unregister() override { return true; }
    } autoStart;
    SettingsStore store(home.path().string(), "/opt/tandemic", autoStart);
    TandemicSettings settings;
    WindowState window{10, 10, 1024, 700, 250, 300, 200};
    // Each iteration is one round trip: the same settings and window state saved, then read back
    // into the same object.
    for (auto _ : state) {
        store.SaveSettings(settings, window);
        store.LoadSettings(settings);
    }
}
BENCHMARK(BM_SaveAndLoadSettings)->Unit(benchmark::kMicrosecond);

}  // namespace
