// Redraws of the device picture on the shipped data: the common one with every face cached, and
// the one after a layer or layout change, which looks every face up again.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "ClassTandemic.h"
#include "DevicePictureUnit.h"
#include "TintUnit.h"
#include "classtandemickeyset.h"

using namespace tandemic;

namespace {

// The data folders lie beside the program.
std::string DataFolder() {
    // Resolves the running program through /proc/self/exe, which only Linux provides, and returns
    // its folder with a trailing slash.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
}

struct PictureFixture {
    TTandemicKeySetMgr mgr;
    TTandemic tandemic;
    TTandemicDevice device;
    TTandemicLayout layout;

    // Loads the shipped key sets and special keys with logging silenced, links the model to that
    // manager, then loads the Glide device and its QWERTY layout, shown on the blue layer.
    PictureFixture() {
        const std::string root = DataFolder();
        mgr.OnLog = [](const std::string&) {};
        mgr.LoadKeySets(root + "keysets/");
        mgr.LoadSpecialKeys(root + "specialkeys/");
        tandemic.KeySetMgr = &mgr;
        device.Name = "Tandemic Glide";
        device.DevicesFolder = root + "devices/";
        device.LoadFromFile(root + "devices/Tandemic Glide/device.json");
        layout.LoadFromFile(root + "layouts/Tandemic Glide/QWERTY.tandemiclayout");
        layout.Layer = kLayerBlue;
    }
    // at(0) throws if the device file gave no views.
    TTandemicDeviceView& View() { return *device.Views.at(0); }
};

void BM_RedrawLayoutCachedFaces(benchmark::State& state) {
    PictureFixture f;
    TLayoutPictureOptions options;
    options.SelectedKey = 8;
    // One untimed draw first, so every face is already cached when the timed draws start.
    DrawLayoutPicture(f.tandemic, f.View(), f.layout, options);
    for (auto _ : state) {
        benchmark::DoNotOptimize(DrawLayoutPicture(f.tandemic, f.View(), f.layout, options));
    }
}
BENCHMARK(BM_RedrawLayoutCachedFaces)->Unit(benchmark::kMicrosecond);

void BM_RedrawLayoutAfterResetKeyFaces(benchmark::State& state) {
    PictureFixture f;
    TLayoutPictureOptions options;
    options.SelectedKey = 8;
    for (auto _ : state) {
        // Clearing the region flags before each draw makes it look every face up again.
        f.View().ClearRegionFlags();
        benchmark::DoNotOptimize(DrawLayoutPicture(f.tandemic, f.View(), f.layout, options));
    }
}
BENCHMARK(BM_RedrawLayoutAfterResetKeyFaces)->Unit(benchmark::kMicrosecond);

void BM_TintKeyFace(benchmark::State& state) {
    PictureFixture f;
    // The first image of the first category of the first key set; at throws if any level is empty.
    const RgbaImage& source = f.mgr.Sets.at(0)->Categories.at(0).Images.at(0).Image;
    for (auto _ : state) {
        // A copy is tinted each time, so the source stays untinted for the next iteration.
        RgbaImage copy = source;
        TintImage(copy, QColor(29, 215, 233));
        benchmark::DoNotOptimize(copy.Pixels.data());
    }
}
BENCHMARK(BM_TintKeyFace);

}  // namespace
