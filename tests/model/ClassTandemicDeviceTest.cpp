/*
 * Checks the model of a device description: circular regions on each view's picture, the key index
 * chosen in the key dialog, and the device.json file that holds both. Hit tests and distances are
 * checked with plain values and with int32 extremes, so any arithmetic that overflows would show.
 * File tests use a fixture that puts a device named Crest under a temporary devices folder. They
 * write JSON there, load it, and check the views, regions, pictures, result and log. Saving is
 * checked by parsing the written text and by loading it back.
 */
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "AtomicFileWrite.h"
#include "ClassTandemicDevice.h"
#include "PngFixtures.h"
#include "TempFolder.h"

using namespace tandemic;
using Json = nlohmann::ordered_json;

namespace {

// The int32 extremes let the hit and distance tests reach differences near 2^32, which only
// arithmetic wider than 32 bits can hold.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Sets only the centre and radius; every other region field keeps its default, so a point is
// tested against the circle alone.
TDeviceRegion Circle(int32_t x, int32_t y, int32_t r) {
    TDeviceRegion region;
    region.x = x;
    region.y = y;
    region.r = r;
    return region;
}

}  // namespace

// A point hits a region only when its distance is strictly less than r, and the highest index wins
// among the hits. For example, (130,100) is 20 from region 7's centre (110,100), equal to r = 20,
// so nothing is found.
TEST(FindRegion, TheLastContainingCircleWinsAndTheRimIsOutside) {
    TTandemicDeviceView view;
    view.Regions[3] = Circle(100, 100, 20);
    view.Regions[7] = Circle(110, 100, 20);  // overlaps region 3
    view.Regions[9] = Circle(300, 300, 0);   // never hit
    view.Regions[11] = Circle(500, 500, -5);
    // The centre is at the far corner, so reaching it means subtracting across the whole int32
    // range. (1, kMin) is kMax - 1 away, inside; (0, kMin) is exactly kMax away, on the rim.
    view.Regions[143] = Circle(kMax, kMin, kMax);

    struct Case {
        int32_t x, y, expected;
    };
    const Case cases[] = {
        {85, 100, 3},      // only in 3
        {105, 100, 7},     // in both: the higher index
        {129, 100, 7},     // just inside 7
        {130, 100, -1},    // on the rim of 7
        {100, 119, 3},     // inside 3 (d = 19), outside 7 (d = sqrt(461))
        {100, 120, -1},    // on the rim of 3, outside 7
        {80, 100, -1},     // on the rim of 3, outside 7
        {300, 300, -1},    // centre of a region with r = 0
        {500, 500, -1},    // negative radius
        {0, 0, -1},        // the empty regions have r = 0
        {kMin, kMax, -1},  // extreme points far from every circle: no overflow
        {kMax - 5, kMin + 5, 143},
        {1, kMin, 143},  // d = kMax - 1
        {0, kMin, -1},   // d = kMax: on the rim
    };
    // Streams the point so that a failing case names the coordinates that failed.
    for (const Case& c : cases) {
        EXPECT_EQ(view.FindRegion(c.x, c.y), c.expected) << c.x << "," << c.y;
    }
}

// From kMin to kMax the difference is 2^32 - 1 = 4294967295, which overflows int32 but is exact as
// a double.
TEST(FindRegion, RegionDistanceUsesExactDifferences) {
    EXPECT_DOUBLE_EQ(RegionDistance(0, 0, 3, 4), 5.0);
    EXPECT_DOUBLE_EQ(RegionDistance(3, 4, 0, 0), 5.0);
    EXPECT_DOUBLE_EQ(RegionDistance(kMin, 0, kMax, 0), 4294967295.0);
}

// The expected indexes fit side * 66 + column * 6 + row. For example, right, column 12, row 5
// gives 66 + 72 + 5 = 143, and left, column 3, row 2 gives 18 + 2 = 20.
TEST(DeviceKeyDialog, IndexFromSideColumnAndRow) {
    struct Case {
        bool right;
        int32_t column, row, side, index;
    };
    const Case cases[] = {
        {false, 0, 0, 0, 0}, {true, 12, 5, 1, 143}, {false, 11, 0, 0, 66},
        {true, 0, 0, 1, 66}, {false, 3, 2, 0, 20},
    };
    for (const Case& c : cases) {
        const TDeviceKeyChoice choice = DeviceKeyChoice(c.right, c.column, c.row);
        EXPECT_EQ(choice.Side, c.side);
        EXPECT_EQ(choice.Column, c.column);
        EXPECT_EQ(choice.Row, c.row);
        EXPECT_EQ(choice.KeyIndex, c.index) << c.right << " " << c.column << " " << c.row;
    }
}

// The device file lives at DevicesFolder + Name + "/device.json". DevicesFolder is set with a
// trailing slash inside the temporary folder, and each test starts with nothing written there.
class DeviceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        device.Name = "Crest";
        device.DevicesFolder = (temp.path() / "devices").string() + "/";
    }
    std::string DeviceFile() const { return (temp.path() / "devices/Crest/device.json").string(); }

    test::TempFolder temp;
    TTandemicDevice device;
};

// Entries that are null, an empty string or an object with few members still use up their index;
// missing members read as zero. The regions not listed, up to 143, stay at r = 0. A view whose
// image file is missing, or which has no "regions", still loads.
TEST_F(DeviceFileTest, ReadsViewsRegionsAndPictures) {
    ASSERT_TRUE(test::WriteSolidPng(temp.path() / "devices/Crest/top.png", 90, 60, 0x11223344));
    temp.write("devices/Crest/device.json", R"({
        "version": 7, "name": "ignored",
        "views": [
          {"image": "top.png", "name": "Top", "regions": [
             {"kid": "x", "key": 0, "dev": 0, "col": 0, "row": 0, "x": 10, "y": 20, "r": 5,
              "rot": 45, "invert": 1, "view": 9},
             null,
             "",
             {"x": 30},
             {"key": 4, "col": 1, "row": 2, "dev": 1, "x": 40, "y": 50, "r": 6}
          ]},
          {"name": "Side", "image": "missing.png", "regions": []},
          {"name": "No regions"}
        ]})");
    ASSERT_TRUE(device.LoadFromFile(DeviceFile()));
    EXPECT_EQ(device.Version, 7);
    ASSERT_EQ(device.Views.size(), 3u);

    const TTandemicDeviceView& top = *device.Views[0];
    EXPECT_EQ(top.Name, "Top");
    EXPECT_EQ(top.ImageFile, "top.png");
    ASSERT_FALSE(top.Picture.IsNull());
    EXPECT_EQ(top.Picture.Width, 90);
    EXPECT_EQ(top.Picture.Height, 60);
    // The first pixel's four bytes come out in the order the colour value lists them: 0x11 first,
    // 0x44 last.
    EXPECT_EQ(top.Picture.Pixels[0], 0x11);
    EXPECT_EQ(top.Picture.Pixels[3], 0x44);

    const TDeviceRegion& r0 = top.Regions[0];
    EXPECT_EQ(std::tie(r0.x, r0.y, r0.r, r0.rot, r0.invert), std::make_tuple(10, 20, 5, 45, 1));
    EXPECT_EQ(top.Regions[1].r, 0);
    EXPECT_EQ(top.Regions[2].r, 0);
    EXPECT_EQ(std::tie(top.Regions[3].x, top.Regions[3].y), std::make_tuple(30, 0));
    const TDeviceRegion& r4 = top.Regions[4];
    EXPECT_EQ(std::tie(r4.key, r4.col, r4.row, r4.dev, r4.x, r4.y, r4.r),
              std::make_tuple(4, 1, 2, 1, 40, 50, 6));
    EXPECT_EQ(top.Regions[143].r, 0);
    // (140,140) lies outside every listed circle; the nearest is region 4 at (40,50) with r = 6.
    EXPECT_EQ(top.FindRegion(140, 140), -1);

    EXPECT_TRUE(device.Views[1]->Picture.IsNull());
    EXPECT_EQ(device.Views[2]->Name, "No regions");

    // ListViewNames appends to the vector and does not clear it, so two calls after "first" list
    // each name twice.
    std::vector<std::string> names{"first"};
    device.ListViewNames(names);
    device.ListViewNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"first", "Top", "Side", "No regions", "Top", "Side",
                                               "No regions"}));
}

// Each failing load (no file, truncated JSON, a top-level array) returns false and keeps Version
// and Views as they were.
TEST_F(DeviceFileTest, MissingOrBrokenFilesChangeNothing) {
    device.Version = 3;
    EXPECT_FALSE(device.LoadFromFile(DeviceFile()));
    temp.write("devices/Crest/device.json", R"({"version": 2, "views": [)");
    EXPECT_FALSE(device.LoadFromFile(DeviceFile()));
    temp.write("devices/Crest/device.json", "[1, 2]");
    EXPECT_FALSE(device.LoadFromFile(DeviceFile()));
    EXPECT_EQ(device.Version, 3);
    EXPECT_TRUE(device.Views.empty());

    // A "views" member that is not an array still counts as a successful load: the version is
    // taken and no views are added.
    temp.write("devices/Crest/device.json", R"({"version": 2, "views": "none"})");
    EXPECT_TRUE(device.LoadFromFile(DeviceFile()));
    EXPECT_EQ(device.Version, 2);
    EXPECT_TRUE(device.Views.empty());
}

// Whatever Version holds in memory, the file is written as version 1. It holds all 144 regions of
// each view, even ones never set.
TEST_F(DeviceFileTest, WritesEveryRegionOfEveryViewAsVersionOne) {
    device.Name = "Crest \xC3\xBC";  // non-ASCII comes out escaped
    device.Version = 5;
    for (const char* name : {"Top", "Side"}) {
        auto view = std::make_unique<TTandemicDeviceView>();
        view->Name = name;
        view->ImageFile = std::string(name) + ".png";
        device.Views.push_back(std::move(view));
    }
    TDeviceRegion& region = device.Views[1]->Regions[143];
    // In order these are key 143, dev 1, col 12, row 5, centre (300,200), r 10, rot 90, invert 1
    // and no cached face, as the written JSON below confirms.
    region = {143, 1, 12, 5, 300, 200, 10, 90, 1, nullptr};
    // The folder is made by hand because saving does not create missing folders (see
    // SavingIntoAMissingFolderFails).
    std::filesystem::create_directories(temp.path() / "devices/Crest");
    ASSERT_TRUE(device.SaveToFile(DeviceFile()));

    const std::string text = temp.read("devices/Crest/device.json");
    EXPECT_EQ(
        text.rfind("{\n  \"name\": \"Crest \\u00fc\",\n  \"version\": 1,\n  \"views\": [\n", 0), 0u)
        << text.substr(0, 80);
    const Json written = Json::parse(text);
    ASSERT_EQ(written["views"].size(), 2u);
    const Json& side = written["views"][1];
    EXPECT_EQ(side["name"], "Side");
    EXPECT_EQ(side["image"], "Side.png");
    ASSERT_EQ(side["regions"].size(), 144u);
    // The member order is fixed, and "view" is the view's index. "kid" is two digits each of dev,
    // row and col: dev 1, row 5, col 12 gives "010512".
    EXPECT_EQ(side["regions"][0].dump(),
              R"({"view":1,"kid":"000000","key":0,"dev":0,"col":0,"row":0,"x":0,"y":0,"r":0,)"
              R"("rot":0,"invert":0})");
    EXPECT_EQ(side["regions"][143].dump(),
              R"({"view":1,"kid":"010512","key":143,"dev":1,"col":12,"row":5,"x":300,"y":200,)"
              R"("r":10,"rot":90,"invert":1})");

    // Loading the saved file back gives version 1. (305,200) is 5 from region 143's centre, inside
    // r = 10, so the hit test finds it.
    TTandemicDevice reread;
    reread.Name = "Crest";
    reread.DevicesFolder = device.DevicesFolder;
    ASSERT_TRUE(reread.LoadFromFile(DeviceFile()));
    EXPECT_EQ(reread.Version, 1);
    EXPECT_EQ(reread.Views[1]->FindRegion(305, 200), 143);
}

// A file with only ten regions loads, and saving pads it to 144. Region 9 keeps x = 10 (i + 1),
// and region 10 is written with zeros.
TEST_F(DeviceFileTest, AFileFromTenRegionsIsWrittenBackWithAllOfThem) {
    Json regions = Json::array();
    for (int i = 0; i < 10; ++i) regions.push_back({{"key", i}, {"x", i + 1}, {"r", 1}});
    temp.write("devices/Crest/device.json",
               Json{{"views", Json::array({{{"name", "V"}, {"regions", regions}}})}}.dump());
    ASSERT_TRUE(device.LoadFromFile(DeviceFile()));
    ASSERT_TRUE(device.SaveToFile(DeviceFile()));
    const Json written = Json::parse(temp.read("devices/Crest/device.json"));
    EXPECT_EQ(written["version"], 1);
    ASSERT_EQ(written["views"][0]["regions"].size(), 144u);
    EXPECT_EQ(written["views"][0]["regions"][9]["x"], 10);
    EXPECT_EQ(written["views"][0]["regions"][10]["x"], 0);
}

// The failed save leaves no trace: the devices folder is still not there.
TEST_F(DeviceFileTest, SavingIntoAMissingFolderFails) {
    EXPECT_FALSE(device.SaveToFile(DeviceFile()));
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "devices"));
}

// The cached face pointers only need to be non-null before the call. The image is never read, so a
// local object is enough.
TEST(ClearRegionFlags, ForgetsEveryCachedFace) {
    TTandemicDeviceView view;
    const RgbaImage face;
    view.Regions[0].faceCache = &face;
    view.Regions[143].faceCache = &face;
    view.ClearRegionFlags();
    for (const TDeviceRegion& r : view.Regions) EXPECT_EQ(r.faceCache, nullptr);
}

// Up to kMaxDeviceViews views load; one more, or the ten-thousand-view data file, is refused with
// nothing loaded. A refusal logs exactly one line, naming the file and the view count; an accepted
// file logs nothing.
TEST_F(DeviceFileTest, ADescriptionWithMoreViewsThanAProductCanHaveIsRefused) {
    std::vector<std::string> log;
    device.OnLog = [&](const std::string& line) { log.push_back(line); };
    const auto viewsOf = [](size_t count) {
        Json views = Json::array();
        for (size_t i = 0; i < count; ++i) views.push_back({{"name", "V" + std::to_string(i)}});
        return Json{{"version", 1}, {"views", views}}.dump();
    };
    std::string tenThousand;
    ASSERT_TRUE(ReadWholeFile(std::string(TANDEMIC_MODEL_TEST_DATA) + "/device-10000-views.json",
                              tenThousand));
    struct Case {
        std::string text;
        size_t views;  // 0: refused
    };
    const Case cases[] = {
        {viewsOf(3), 3},
        {viewsOf(kMaxDeviceViews), kMaxDeviceViews},
        {viewsOf(kMaxDeviceViews + 1), 0},
        {tenThousand, 0},
    };
    for (const Case& c : cases) {
        // A new device for each case keeps views from an earlier case from being counted again.
        TTandemicDevice fresh;
        fresh.OnLog = device.OnLog;
        log.clear();
        temp.write("devices/Crest/device.json", c.text);
        EXPECT_EQ(fresh.LoadFromFile(DeviceFile()), c.views != 0);
        EXPECT_EQ(fresh.Views.size(), c.views);
        if (c.views == 0) {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_NE(log[0].find("device.json: "), std::string::npos) << log[0];
            EXPECT_NE(log[0].find(" views, more than 16: not loaded"), std::string::npos) << log[0];
        } else {
            EXPECT_TRUE(log.empty()) << log[0];
        }
    }
}

// Regions 1 to 4 lie off the 200 x 200 picture. Only their x, y and r are zeroed; key and row keep
// their file values. The view still loads, and one log line lists the indexes that were emptied.
// Region 5's circle reaches x = 210, past the edge, yet it is kept, so the check does not cover
// the whole circle.
TEST_F(DeviceFileTest, RegionsOffThePictureAreLeftEmptyAndTheRestLoads) {
    std::vector<std::string> log;
    device.OnLog = [&](const std::string& line) { log.push_back(line); };
    ASSERT_TRUE(test::WriteSolidPng(temp.path() / "devices/Crest/Crest.png", 200, 200, 0xFFFFFFFF));
    // Centres near 2^31, a centre far left, a radius of -2^31 and a centre far below.
    std::filesystem::copy_file(std::string(TANDEMIC_MODEL_TEST_DATA) + "/device-huge-regions.json",
                               DeviceFile());
    ASSERT_TRUE(device.LoadFromFile(DeviceFile()));
    ASSERT_EQ(device.Views.size(), 1u);
    const TTandemicDeviceView& view = *device.Views[0];
    const TDeviceRegion& first = view.Regions[0];
    EXPECT_EQ(std::tie(first.x, first.y, first.r), std::make_tuple(100, 100, 20));
    const TDeviceRegion& last = view.Regions[5];
    EXPECT_EQ(std::tie(last.x, last.y, last.r), std::make_tuple(190, 180, 20));
    for (int i = 1; i <= 4; ++i) {
        const TDeviceRegion& region = view.Regions[i];
        EXPECT_EQ(std::tie(region.x, region.y, region.r), std::make_tuple(0, 0, 0)) << i;
        EXPECT_EQ(std::tie(region.key, region.row), std::make_tuple(i, i)) << i;
    }
    EXPECT_EQ(log,
              std::vector<std::string>{"device Crest, view \"Crest\": regions off the 200 x 200 "
                                       "picture left empty: 1, 2, 3, 4"});

    // Without its picture a view's regions are held to the largest picture a view may have.
    struct Case {
        int32_t x, y, r;
        bool kept;
    };
    // With no picture, each of x, y and r must lie in 0..4096 inclusive: 4096 is kept, 4097 or -1
    // is not. A centre at kMax with r = 0 is refused as well.
    const Case cases[] = {
        {0, 0, 0, true},       {4096, 4096, 4096, true}, {4097, 10, 10, false},
        {10, 4097, 10, false}, {10, 10, 4097, false},    {-1, 10, 10, false},
        {10, -1, 10, false},   {10, 10, -1, false},      {kMax, kMax, 0, false},
    };
    for (const Case& c : cases) {
        // The view names no image, so no picture loads and only the fixed limit applies.
        temp.write(
            "devices/Crest/device.json",
            Json{{"views", {{{"name", "V"}, {"regions", {{{"x", c.x}, {"y", c.y}, {"r", c.r}}}}}}}}
                .dump());
        TTandemicDevice fresh;
        fresh.Name = "Crest";
        fresh.DevicesFolder = device.DevicesFolder;
        ASSERT_TRUE(fresh.LoadFromFile(DeviceFile()));
        const TDeviceRegion& region = fresh.Views.at(0)->Regions[0];
        // A kept region has the r and x from the file; a refused one was emptied to zeros.
        EXPECT_EQ(region.r == c.r && region.x == c.x, c.kept) << c.x << "," << c.y << "," << c.r;
    }
}
