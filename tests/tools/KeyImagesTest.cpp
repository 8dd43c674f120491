/*
 * Checks the key pictures and other pictures the build wrote into the data folder. It covers the
 * category folders of the Standard key set, file names that parse to unique codes, 32 x 32
 * pictures with a transparent ground, sample files carrying their expected actions, the filled
 * special-key slots, and the product and badge picture sizes. The helpers wrap FindDirectories and
 * FindFiles with wildcard patterns under the Standard folder.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "GeneratedData.h"
#include "RgbaImage.h"
#include "TandemicAssignment.h"
#include "UtilsUnit.h"
#include "classtandemickeyset.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

// The trailing slash lets callers append a category name and another slash directly.
std::string StandardFolder() { return DataFolder() + "keysets/Standard/"; }

// The result is compared as a whole vector, so the names must come back in the same order as the
// expected list.
std::vector<std::string> Categories() {
    std::vector<std::string> categories;
    FindDirectories(StandardFolder() + "*", categories);
    return categories;
}

// Returns bare file names; callers prepend the folder whenever they need a full path.
std::vector<std::string> PngFiles(const std::string& folder) {
    std::vector<std::string> files;
    FindFiles(folder + "*.png", files);
    return files;
}

// Pixels whose opacity shows when the picture is recoloured.
int VisiblePixels(const RgbaImage& image) {
    int count = 0;
    // Pixels hold four bytes per pixel with opacity last, so starting at 3 and stepping by 4
    // visits each opacity byte once. A 32 x 32 picture has 4096 bytes and 1024 opacity values.
    for (size_t i = 3; i < image.Pixels.size(); i += 4) count += image.Pixels[i] > 0 ? 1 : 0;
    return count;
}

}  // namespace

TEST(KeyImages, StandardHasTheCategoriesAKeyboardUserLooksFor) {
    const std::vector<std::string> expected = {
        "Backlight", "Digits",    "Editing", "Function Keys", "Keypad",  "Layers", "Letters",
        "Media",     "Modifiers", "Mouse",   "Navigation",    "Symbols", "System"};
    // The expected list is alphabetical, and both names and order must match.
    EXPECT_EQ(Categories(), expected);
}

// Each file name carries its codes, the codes are unique across the set (the picture of a key
// is found by its codes), and each picture is a 32 x 32 cap that shows when recoloured.
TEST(KeyImages, EveryFileNameParsesToUniqueCodesAndEveryPictureIsACap) {
    // Each code triple maps to the first file that carried it, so a clash reports both file names.
    std::map<std::tuple<int, int, int>, std::string> seen;
    int files = 0;
    for (const std::string& category : Categories()) {
        for (const std::string& file : PngFiles(StandardFolder() + category + "/")) {
            ++files;
            const auto assignment = AssignmentFromFileName(file);
            ASSERT_TRUE(assignment.has_value()) << category << "/" << file;
            const auto codes =
                std::make_tuple(assignment->keyType, assignment->keyCode, assignment->keyExtra);
            // emplace never overwrites; on a clash, it points at the earlier file.
            const auto [it, inserted] = seen.emplace(codes, file);
            EXPECT_TRUE(inserted) << file << " has the codes of " << it->second;
            const auto image = DecodePngFile(StandardFolder() + category + "/" + file);
            ASSERT_TRUE(image.has_value()) << file;
            EXPECT_EQ(image->Width, 32) << file;
            EXPECT_EQ(image->Height, 32) << file;
            // Between 61 and 1023 visible pixels: enough drawing to show, and at least one
            // transparent pixel.
            EXPECT_GT(VisiblePixels(*image), 60) << file;
            EXPECT_LT(VisiblePixels(*image), 32 * 32) << file << " has no transparent ground";
        }
    }
    // A lower bound keeps empty category folders from passing the loop trivially.
    EXPECT_GT(files, 150);
}

// The codes the halves understand, for a sample of each kind.
TEST(KeyImages, KnownKeysCarryTheirCodes) {
    struct Case {
        std::string category;
        std::string file;
        int action;
    };
    // Each file must exist in its category, and the action must follow from the file name alone.
    const Case cases[] = {
        {"Letters", "A.0104.png", 1},
        {"Digits", "0.0127.png", 1},
        {"Function Keys", "F12.0145.png", 1},
        {"Function Keys", "F24.0173.png", 1},
        {"Symbols", "Exclamation Mark.011E02.png", 1},  // Shift held with the 1 key
        {"Modifiers", "Ctrl - Left.0201.png", 12},
        {"Modifiers", "Alt - Right.0240.png", 12},
        {"Modifiers", "Super - Right.0280.png", 12},
        {"Media", "Volume Up.03E9.png", 3},
        {"Media", "Calculator.039201.png", 3},
        {"Mouse", "Left Click.1001.png", 7},
        {"Mouse", "Scroll Up.1101.png", 8},
        {"Mouse", "Scroll Down.11FF.png", 8},
        {"Layers", "Layer Shift - Blue.2001.png", 1},
        {"Layers", "Layer Set - Orange.200501.png", 1},
        {"Backlight", "Backlight Toggle.2202.png", 1},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> files = PngFiles(StandardFolder() + c.category + "/");
        EXPECT_NE(std::find(files.begin(), files.end(), c.file), files.end()) << c.file;
        // Parsing uses only the bare name, so the folder a file sits in has no effect on its
        // action.
        const auto assignment = AssignmentFromFileName(c.file);
        ASSERT_TRUE(assignment.has_value());
        EXPECT_EQ(assignment->action, c.action) << c.file;
    }
}

// Pictures for the default action and every PC-side action, in the slots of their numbers.
TEST(KeyImages, SpecialKeysFillTheSlotsOfTheirActions) {
    TTandemicKeySetMgr keySets;
    // An empty handler drops the manager's log messages during the test.
    keySets.OnLog = [](const std::string&) {};
    keySets.LoadSpecialKeys(DataFolder() + "specialkeys/");
    for (int n = 0; n < kSpecialKeyCount; ++n) {
        // Eight slots are wanted: 0, 13 to 16 and 18 to 20; for example, slot 17 must stay empty.
        const bool wanted = n == 0 || (n >= 13 && n <= 16) || (n >= 18 && n <= 20);
        // Comparing presence with wanted checks both ways: wanted slots are filled and all others
        // stay empty.
        EXPECT_EQ(!keySets.SpecialKeys[n].Image.IsNull(), wanted) << "slot " << n;
        if (wanted) {
            EXPECT_EQ(keySets.SpecialKeys[n].Image.Width, 32) << "slot " << n;
            EXPECT_GT(VisiblePixels(keySets.SpecialKeys[n].Image), 40) << "slot " << n;
        }
    }
}

// Each product has a picture named after it under pictures/products; the badge's height is not
// checked.
TEST(KeyImages, ProductAndBadgePicturesHaveTheirSizes) {
    for (const auto& product : Products()) {
        const auto picture =
            DecodePngFile(DataFolder() + "pictures/products/" + product.name + ".png");
        ASSERT_TRUE(picture.has_value()) << product.name;
        EXPECT_EQ(picture->Width, 225);
        EXPECT_EQ(picture->Height, 177);
    }
    const auto badge = DecodePngFile(DataFolder() + "pictures/Badge.png");
    ASSERT_TRUE(badge.has_value());
    EXPECT_EQ(badge->Width, 120);
}
