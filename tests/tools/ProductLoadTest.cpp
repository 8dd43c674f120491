#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClassTandemic.h"
#include "GeneratedData.h"
#include "TempFolder.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

// The main window as far as loading a product needs it: the product and an empty user folder.
class ProductHost : public IModelHost {
public:
    ProductHost(std::string product, std::string userFolder)
        : product_(std::move(product)), userFolder_(std::move(userFolder)) {}
    std::string DeviceType() const override { return product_; }
    std::string ProductLayoutsFolder() const override { return userFolder_; }
    void SetViewTabs(const std::vector<std::string>& names) override { tabs = names; }

    std::vector<std::string> tabs;

private:
    std::string product_;
    std::string userFolder_;
};

}  // namespace

// What the program does when the user picks a product on a first start: the device with its
// picture tabs, the three presets, and with no layer file yet Default, Blue and Yellow.
TEST(ProductLoad, EveryProductLoadsItsDeviceAndPresetsOntoTheFirstThreeLayers) {
    for (const auto& product : Products()) {
        SCOPED_TRACE(product.name);
        TempFolder user;
        ProductHost host(product.name, user.path().string() + "/" + product.name + "/");
        TTandemic tandemic;
        tandemic.Host = &host;
        tandemic.RootPath = DataFolder();
        tandemic.LoadDevice(product.name);

        ASSERT_TRUE(tandemic.Device);
        ASSERT_FALSE(tandemic.Device->Views.empty());
        EXPECT_FALSE(tandemic.Device->Views[0]->Picture.IsNull());
        EXPECT_FALSE(host.tabs.empty());

        ASSERT_EQ(tandemic.PresetLayouts.size(), 3u);
        for (const auto& layout : tandemic.PresetLayouts) {
            EXPECT_EQ(layout->deviceType, product.name);
            EXPECT_TRUE(layout->IsPreset);
        }
        EXPECT_TRUE(tandemic.UserLayouts.empty());
        const std::pair<int32_t, const char*> layers[] = {{kLayerDefault, "QWERTY"},
                                                          {kLayerBlue, "QWERTY - Blue"},
                                                          {kLayerYellow, "QWERTY - Yellow"}};
        for (const auto& [layer, name] : layers) {
            const TTandemicLayout* layout = tandemic.LayoutForLayer(layer);
            ASSERT_NE(layout, nullptr) << "layer " << layer;
            EXPECT_EQ(layout->name, name);
        }
        for (int32_t layer = kLayerRed; layer <= kLayerOrange; ++layer) {
            EXPECT_EQ(tandemic.LayoutForLayer(layer), nullptr) << "layer " << layer;
        }
    }
}
