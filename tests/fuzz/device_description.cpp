// A device description ("device.json") as the program loads it, then every view drawn as the
// device picture draws it (key faces, marks, selection and the region outlines), the regions
// searched as a click searches them, and the description written and read back.

#include <QFont>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "ClassTandemic.h"
#include "ClassTandemicDevice.h"
#include "DevicePictureUnit.h"
#include "FuzzSupport.h"
#include "PngFixtures.h"
#include "classtandemickeyset.h"

using namespace tandemic;

namespace {

struct World {
    std::unique_ptr<QGuiApplication> app;
    TTandemicKeySetMgr keySets;
    TTandemicLayout layout;
    std::string devicesFolder;
};

World* world = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    world = new World;
    world->app = std::make_unique<QGuiApplication>(*argc, *argv);
    world->devicesFolder = (fuzz::ScratchFolder() / "devices/").string();
    // A picture the file can name, and a face for every key.
    test::WriteSolidPng(fuzz::ScratchFolder() / "devices/Fuzz/view.png", 24, 16, 0x808080FF);
    world->keySets.Sets.push_back(std::make_unique<TTandemicKeySet>());
    world->keySets.Sets.back()->name = "Standard";
    world->keySets.SpecialKeys[0].Image = RgbaImage{2, 2, std::vector<uint8_t>(16, 0x80)};
    // Marks and the pressed-key disc as well as faces.
    world->layout.Layer = kLayerBlue;
    world->layout.Items[0].action = kaToggleArrowWithMouse;
    world->layout.Items[0].Selected = true;
    world->layout.Items[70].action = kaKey;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file =
        fuzz::WriteScratchFile("devices/Fuzz/device.json", fuzz::AsText(data, size));
    TTandemic tandemic;
    tandemic.KeySetMgr = &world->keySets;
    tandemic.Device = std::make_unique<TTandemicDevice>();
    TTandemicDevice& device = *tandemic.Device;
    device.Name = "Fuzz";
    device.DevicesFolder = world->devicesFolder;
    device.OnLog = [](const std::string&) {};
    if (!device.LoadFromFile(file)) {
        FUZZ_CHECK(device.Views.empty());
        return 0;
    }

    TLayoutPictureOptions options;
    options.TestKeyMode = true;
    options.PXMode = true;
    options.SelectedKey = static_cast<int32_t>(size % (kDeviceRegionCount + 1)) - 1;
    for (auto& view : device.Views) {
        // Every region kept lies on its picture (or within the largest picture there may be).
        const int64_t width =
            view->Picture.IsNull() ? kDevicePictureLimits.MaxWidth : view->Picture.Width;
        const int64_t height =
            view->Picture.IsNull() ? kDevicePictureLimits.MaxHeight : view->Picture.Height;
        for (const TDeviceRegion& region : view->Regions) {
            FUZZ_CHECK(region.x >= 0 && region.x <= width && region.y >= 0 && region.y <= height &&
                       region.r >= 0 && region.r <= std::max(width, height));
            const int32_t found = view->FindRegion(region.x, region.y);
            FUZZ_CHECK(found >= -1 && found < kDeviceRegionCount);
        }
        const QImage picture = DrawLayoutPicture(tandemic, *view, world->layout, options);
        FUZZ_CHECK(!picture.isNull());
    }

    // What the region editor writes reads back the same.
    const std::string copy = (fuzz::ScratchFolder() / "devices/Fuzz/copy.json").string();
    FUZZ_CHECK(device.SaveToFile(copy));
    TTandemicDevice again;
    again.Name = device.Name;
    again.DevicesFolder = device.DevicesFolder;
    again.OnLog = device.OnLog;
    FUZZ_CHECK(again.LoadFromFile(copy));
    FUZZ_CHECK(again.Views.size() == device.Views.size());
    for (size_t v = 0; v < device.Views.size(); ++v) {
        const TTandemicDeviceView& a = *device.Views[v];
        const TTandemicDeviceView& b = *again.Views[v];
        FUZZ_CHECK(a.Name == b.Name && a.ImageFile == b.ImageFile);
        for (size_t i = 0; i < a.Regions.size(); ++i) {
            const TDeviceRegion& ra = a.Regions[i];
            const TDeviceRegion& rb = b.Regions[i];
            FUZZ_CHECK(ra.key == rb.key && ra.dev == rb.dev && ra.col == rb.col &&
                       ra.row == rb.row && ra.x == rb.x && ra.y == rb.y && ra.r == rb.r &&
                       ra.rot == rb.rot && ra.invert == rb.invert);
        }
    }
    // Faces made for this device belong to the key-set manager, which outlives it.
    for (auto& view : device.Views) view->ClearRegionFlags();
    return 0;
}
