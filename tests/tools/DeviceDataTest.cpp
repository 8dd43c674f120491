#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "ClassTandemicDevice.h"
#include "ClassTandemicLayout.h"
#include "GeneratedData.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

TTandemicDevice LoadDevice(const std::string& product) {
    TTandemicDevice device;
    device.Name = product;
    device.DevicesFolder = DataFolder() + "devices/";
    EXPECT_TRUE(device.LoadFromFile(device.DevicesFolder + product + "/device.json")) << product;
    return device;
}

// A view named after a model shows that model's halves; any other view shows both.
std::set<int> HalvesShown(const ProductCase& product, const std::string& viewName) {
    if (viewName == product.left || viewName == product.right) {
        std::set<int> halves;
        if (viewName == product.left) halves.insert(0);
        if (viewName == product.right) halves.insert(1);
        return halves;
    }
    return {0, 1};
}

}  // namespace

// Every key and wheel of a shown half has its circle, the centre of which hits that key and
// nothing else; every other entry (missing keys, the settings entries) has none.
TEST(DeviceData, EveryPhysicalKeyHasItsRegionAndNothingElseHasOne) {
    for (const auto& product : Products()) {
        SCOPED_TRACE(product.name);
        const TTandemicDevice device = LoadDevice(product.name);
        ASSERT_FALSE(device.Views.empty());
        for (const auto& view : device.Views) {
            SCOPED_TRACE(view->Name);
            ASSERT_FALSE(view->Picture.IsNull()) << view->ImageFile;
            std::set<int> expected;
            for (const int dev : HalvesShown(product, view->Name)) {
                const std::string& model = dev == 0 ? product.left : product.right;
                for (const int key : PhysicalKeys(model, dev)) expected.insert(key);
                for (const int key : WheelEntries(dev)) expected.insert(key);
            }
            for (int i = 0; i < kDeviceRegionCount; ++i) {
                const TDeviceRegion& region = view->Regions[i];
                if (!expected.count(i)) {
                    EXPECT_EQ(region.r, 0) << "region " << i;
                    EXPECT_EQ(region.x, 0) << "region " << i;
                    continue;
                }
                const TKeyPosition pos = KeyPositionFromIndex(i);
                EXPECT_EQ(region.r, 20) << "region " << i;
                EXPECT_EQ(region.key, i);
                EXPECT_EQ(region.dev, pos.dev) << "region " << i;
                EXPECT_EQ(region.col, pos.col) << "region " << i;
                EXPECT_EQ(region.row, pos.row) << "region " << i;
                EXPECT_EQ(view->FindRegion(region.x, region.y), i);
                EXPECT_GE(region.x - region.r, 0) << "region " << i;
                EXPECT_GE(region.y - region.r, 0) << "region " << i;
                EXPECT_LE(region.x + region.r, view->Picture.Width) << "region " << i;
                EXPECT_LE(region.y + region.r, view->Picture.Height) << "region " << i;
            }
        }
    }
}

TEST(DeviceData, NoTwoKeyCirclesOverlap) {
    for (const auto& product : Products()) {
        const TTandemicDevice device = LoadDevice(product.name);
        for (const auto& view : device.Views) {
            const auto& regions = view->Regions;
            for (int a = 0; a < kDeviceRegionCount; ++a) {
                for (int b = a + 1; b < kDeviceRegionCount && regions[a].r > 0; ++b) {
                    if (regions[b].r == 0) continue;
                    EXPECT_GE(
                        RegionDistance(regions[a].x, regions[a].y, regions[b].x, regions[b].y),
                        regions[a].r + regions[b].r)
                        << product.name << ", " << view->Name << ": " << a << " and " << b;
                }
            }
        }
    }
}

// "Match" in the save dialog checks the halves whose product string holds the picture's tab
// name, so each model of a product needs a view under its bare name.
TEST(DeviceData, EveryModelOfAProductHasAViewUnderItsName) {
    for (const auto& product : Products()) {
        const TTandemicDevice device = LoadDevice(product.name);
        std::vector<std::string> names;
        device.ListViewNames(names);
        for (const std::string& model : {product.left, product.right}) {
            EXPECT_NE(std::find(names.begin(), names.end(), model), names.end())
                << product.name << " has no view named " << model;
        }
        // The first view, shown when the product is loaded, has both halves.
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(HalvesShown(product, names[0]), (std::set<int>{0, 1})) << product.name;
    }
}
