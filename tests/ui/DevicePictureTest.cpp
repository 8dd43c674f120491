#include <gtest/gtest.h>

#include "DevicePictureUnit.h"
#include "PictureTestSupport.h"
#include "TintUnit.h"

using namespace tandemic;
using test::PixelColour;

namespace {

// A model with the key set "Standard", a default picture and one view of 200 x 100 pixels.
class DevicePictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        mgr.Sets.push_back(test::StandardSet());
        mgr.SpecialKeys[0].Image = test::SolidImage(32, 32, Qt::black);
        tandemic.KeySetMgr = &mgr;
        view.Picture = test::SolidImage(200, 100, QColor(50, 50, 50));
        layout.keySet = "Standard";
    }

    // Places key index at (x, y) with radius r and gives it an action and codes.
    TDeviceRegion& Place(int index, int x, int y, int r = 20) {
        const TKeyPosition pos = KeyPositionFromIndex(index);
        TDeviceRegion& region = view.Regions[static_cast<size_t>(index)];
        region = TDeviceRegion{index, pos.dev, pos.col, pos.row, x, y, r, 0, 0, nullptr};
        return region;
    }
    void Assign(int index, int action, int keyType, int keyCode, int keyExtra = 0) {
        TTandemicLayoutItem& item = layout.Items[static_cast<size_t>(index)];
        item.action = action;
        item.keyType = keyType;
        item.keyCode = keyCode;
        item.keyExtra = keyExtra;
    }
    QColor FaceColour(int index, int layer) {
        const RgbaImage* face =
            KeyFaceImage(tandemic, layout, layer, view.Regions[static_cast<size_t>(index)]);
        if (!face) return {};
        return PixelColour(*face, 16, 16);
    }
    TKeyImage& LetterA() { return mgr.Sets[0]->Categories[0].Images[0]; }

    TTandemicKeySetMgr mgr;
    TTandemic tandemic;
    TTandemicDeviceView view;
    TTandemicLayout layout;
};

}  // namespace

TEST_F(DevicePictureTest, LayerColoursOfFacesAndChips) {
    struct Case {
        int layer;
        QColor face, faceColour, chip;
    };
    const QColor grey(220, 220, 220), white(255, 255, 255);
    const Case cases[] = {
        {0, grey, grey, white},
        {1, white, grey, white},
        {2, {29, 215, 233}, {29, 215, 233}, {29, 215, 233}},
        {3, {249, 249, 91}, {249, 249, 91}, {249, 249, 91}},
        {4, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}},
        {5, {0, 215, 0}, {0, 215, 0}, {0, 215, 0}},
        {6, {255, 128, 0}, {255, 128, 0}, {255, 128, 0}},
        {7, white, grey, white},
        {-1, white, grey, white},
    };
    Place(0, 40, 40);
    Assign(0, kaKey, 1, 0x04);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        EXPECT_EQ(KeyFaceColour(c.layer), c.faceColour);
        EXPECT_EQ(LayerColour(c.layer), c.chip);
        EXPECT_EQ(KeyFaceTint(c.layer, false), c.face);
        EXPECT_EQ(KeyFaceTint(c.layer, true), QColor(40, 40, 40));
        EXPECT_EQ(FaceColour(0, c.layer), c.face);
    }
}

TEST_F(DevicePictureTest, EachLayerAndTheDarkFaceKeepTheirOwnCachedCopy) {
    Place(0, 40, 40);
    Assign(0, kaKey, 1, 0x04);
    const RgbaImage* blue = KeyFaceImage(tandemic, layout, kLayerBlue, view.Regions[0]);
    const RgbaImage* green = KeyFaceImage(tandemic, layout, kLayerGreen, view.Regions[0]);
    ASSERT_TRUE(blue && green);
    EXPECT_EQ(blue, LetterA().BlueFace.get());
    EXPECT_EQ(green, LetterA().GreenFace.get());
    EXPECT_EQ(PixelColour(*blue, 0, 0), QColor(29, 215, 233));
    EXPECT_EQ(KeyFaceImage(tandemic, layout, kLayerBlue, view.Regions[0]), blue);
    // The key image itself is never recoloured.
    EXPECT_EQ(PixelColour(LetterA().Image, 0, 0), QColor(Qt::black));

    view.Regions[0].invert = 1;
    const RgbaImage* dark = KeyFaceImage(tandemic, layout, kLayerBlue, view.Regions[0]);
    EXPECT_EQ(dark, LetterA().DarkFace.get());
    EXPECT_EQ(PixelColour(*dark, 0, 0), QColor(40, 40, 40));
}

TEST_F(DevicePictureTest, WhichPictureAKeyShows) {
    enum Picture { kNone, kA, kB, kDefaultPicture };
    struct Case {
        const char* what;
        int action, keyType, keyCode, keyExtra;
        Picture expected;
    };
    const Case cases[] = {
        {"a plain key", kaKey, 1, 0x05, 0, kB},
        {"a macro shows the key it sends", kaMacro, 1, 0x04, 0, kA},
        {"a key combination too", kaKeyWithModifiersHeld, 1, 0x04, 0, kA},
        {"a mouse button by its codes", kaMouseButton, 1, 0x04, 0, kA},
        {"no assignment: the default picture", kaDefault, 1, 0x04, 0, kDefaultPicture},
        {"codes without a picture", kaKey, 1, 0x99, 0, kNone},
        {"the extra code is compared", kaKey, 1, 0x04, 2, kNone},
    };
    Place(0, 40, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Assign(0, c.action, c.keyType, c.keyCode, c.keyExtra);
        const RgbaImage* face = KeyFaceImage(tandemic, layout, kLayerDefault, view.Regions[0]);
        switch (c.expected) {
            case kNone:
                EXPECT_EQ(face, nullptr);
                break;
            case kA:
                EXPECT_EQ(face, LetterA().WhiteFace.get());
                break;
            case kB:
                EXPECT_EQ(face, mgr.Sets[0]->Categories[0].Images[1].WhiteFace.get());
                break;
            case kDefaultPicture:
                EXPECT_EQ(face, mgr.SpecialKeys[0].WhiteFace.get());
                break;
        }
        if (c.expected != kNone) {
            EXPECT_NE(face, nullptr);
        }
    }
}

TEST_F(DevicePictureTest, MissingSetsAndPicturesGiveNoFace) {
    Place(0, 40, 40);
    Assign(0, kaKey, 1, 0x04);
    layout.keySet = "";  // means "Standard"
    EXPECT_NE(KeyFaceImage(tandemic, layout, kLayerDefault, view.Regions[0]), nullptr);
    layout.keySet = "standard";
    EXPECT_NE(KeyFaceImage(tandemic, layout, kLayerDefault, view.Regions[0]), nullptr);
    layout.keySet = "Other";
    EXPECT_EQ(KeyFaceImage(tandemic, layout, kLayerDefault, view.Regions[0]), nullptr);

    layout.keySet = "Standard";
    Assign(0, kaDefault, 0, 0);
    mgr.SpecialKeys[0].Image = RgbaImage{};
    EXPECT_EQ(KeyFaceImage(tandemic, layout, kLayerDefault, view.Regions[0]), nullptr);

    tandemic.KeySetMgr = nullptr;
    Assign(0, kaKey, 1, 0x04);
    EXPECT_EQ(KeyFaceImage(tandemic, layout, kLayerDefault, view.Regions[0]), nullptr);
}

TEST_F(DevicePictureTest, ADefinitionWithoutPictureDoesNotEndTheSearchButAMissingDefaultDoes) {
    // Two definitions of one place, as in an inconsistent layout.
    Place(0, 40, 40);
    Assign(0, kaKey, 1, 0x99);  // no picture
    layout.Items[1] = layout.Items[0];
    layout.Items[1].keyCode = 0x05;
    const RgbaImage* face = KeyFaceImage(tandemic, layout, kLayerDefault, view.Regions[0]);
    EXPECT_EQ(face, mgr.Sets[0]->Categories[0].Images[1].WhiteFace.get());
    // FindItemForRegion takes the last one.
    ASSERT_NE(FindItemForRegion(layout, view.Regions[0]), nullptr);
    EXPECT_EQ(FindItemForRegion(layout, view.Regions[0]), &layout.Items[1]);

    mgr.SpecialKeys[0].Image = RgbaImage{};
    Assign(0, kaDefault, 0, 0);
    EXPECT_EQ(KeyFaceImage(tandemic, layout, kLayerDefault, view.Regions[0]), nullptr);

    TDeviceRegion nowhere{0, 1, 13, 0, 1, 1, 1, 0, 0, nullptr};
    EXPECT_EQ(FindItemForRegion(layout, nowhere), nullptr);
}

TEST_F(DevicePictureTest, ThePictureShowsFacesInTheLayoutsLayerTheSelectionAndTheMarks) {
    Place(0, 40, 40);
    Assign(0, kaKey, 1, 0x04);
    Place(1, 100, 40);
    Assign(1, kaMacro, 1, 0x05);
    Place(2, 160, 40, 10);
    Assign(2, kaKeyWithModifiers, 1, 0x04);
    layout.Items[2].Selected = true;
    layout.Layer = kLayerYellow;

    TLayoutPictureOptions options;
    options.SelectedKey = 0;
    const QImage picture = DrawLayoutPicture(tandemic, view, layout, options);
    ASSERT_EQ(picture.size(), QSize(200, 100));
    const QColor yellow(249, 249, 91);
    const QColor ground(50, 50, 50);

    // Faces are 32 x 32 with their top-left corner 16 pixels up and left of the centre.
    EXPECT_EQ(PixelColour(picture, 40 - 16, 40 - 16), yellow);
    EXPECT_EQ(PixelColour(picture, 40 - 14, 40 - 14), yellow);
    EXPECT_EQ(PixelColour(picture, 40 + 15, 40 + 10), yellow);
    EXPECT_EQ(PixelColour(picture, 40 + 16, 40 + 10), ground);
    EXPECT_EQ(PixelColour(picture, 40 - 17, 40), ground);
    EXPECT_EQ(view.Regions[0].faceCache, LetterA().YellowFace.get());
    // The white selection outline, 2 pixels wide, inside the key's square.
    EXPECT_EQ(PixelColour(picture, 40 - 20, 40), QColor(Qt::white));
    EXPECT_EQ(PixelColour(picture, 40 - 19, 40), QColor(Qt::white));
    EXPECT_EQ(PixelColour(picture, 40 + 19, 40), QColor(Qt::white));
    EXPECT_EQ(PixelColour(picture, 40 + 20, 40), ground);
    EXPECT_EQ(PixelColour(picture, 40, 40 - 20), QColor(Qt::white));
    EXPECT_EQ(PixelColour(picture, 40, 40 + 18), QColor(Qt::white));
    // Marks of PC-side actions below the centre; a plain key has none.
    EXPECT_EQ(PixelColour(picture, 100 + 1, 40 + 13), QColor(255, 0, 0));
    EXPECT_EQ(PixelColour(picture, 160 + 1, 40 + 13), QColor(255, 0, 255));
    EXPECT_EQ(PixelColour(picture, 40 + 1, 40 + 13), yellow);
    // A macro on a key the PC cannot act on (a mouse button): its mark is crossed out.
    Assign(1, kaMacro, 0x10, 0x01);
    view.ClearRegionFlags();
    EXPECT_EQ(PixelColour(DrawLayoutPicture(tandemic, view, layout, options), 100 + 1, 40 + 13),
              QColor(Qt::black));
    Assign(1, kaMacro, 1, 0x05);
    view.ClearRegionFlags();
    // Pressed keys are marked only in test-key mode.
    EXPECT_EQ(PixelColour(picture, 160, 40), yellow);
    options.TestKeyMode = true;
    options.SelectedKey = -1;
    const QImage testing = DrawLayoutPicture(tandemic, view, layout, options);
    EXPECT_EQ(PixelColour(testing, 160, 40), QColor(0, 128, 0));
    EXPECT_EQ(PixelColour(testing, 160 + 7, 40), QColor(0, 128, 0));  // radius 10: 16 x 16
    EXPECT_EQ(PixelColour(testing, 160 + 9, 40), yellow);
    EXPECT_EQ(PixelColour(testing, 40 - 20, 40), ground);  // nothing selected
}

TEST_F(DevicePictureTest, RegionsAtXZeroGetNoFaceButTheSelectionAndCachedFacesStay) {
    Place(0, 40, 40);
    Assign(0, kaKey, 1, 0x04);
    TDeviceRegion& hidden = Place(6, 0, 50);
    Assign(6, kaMacro, 1, 0x04);
    TLayoutPictureOptions options;
    options.SelectedKey = 6;
    const QImage picture = DrawLayoutPicture(tandemic, view, layout, options);
    EXPECT_EQ(hidden.faceCache, nullptr);
    // The part of the outline right of the picture's edge.
    EXPECT_EQ(PixelColour(picture, 19, 50), QColor(Qt::white));
    EXPECT_EQ(PixelColour(picture, 0, 30), QColor(Qt::white));
    EXPECT_EQ(PixelColour(picture, 1, 50 + 13), QColor(50, 50, 50));

    // A cached face is drawn as it is until the cache is cleared.
    const RgbaImage blue = test::SolidImage(32, 32, QColor(29, 215, 233));
    view.Regions[0].faceCache = &blue;
    EXPECT_EQ(PixelColour(DrawLayoutPicture(tandemic, view, layout, options), 40, 40),
              QColor(29, 215, 233));
    view.ClearRegionFlags();
    EXPECT_EQ(PixelColour(DrawLayoutPicture(tandemic, view, layout, options), 40, 40),
              QColor(220, 220, 220));
}

TEST_F(DevicePictureTest, PXModeOutlinesEveryRegionInBlue) {
    Place(0, 40, 40);
    Assign(0, kaKey, 1, 0x04);
    TLayoutPictureOptions options;
    options.PXMode = true;
    const QImage picture = DrawLayoutPicture(tandemic, view, layout, options);
    EXPECT_EQ(PixelColour(picture, 40 + 20, 40), QColor(0, 0, 255));
    EXPECT_EQ(PixelColour(picture, 40, 40 - 20), QColor(0, 0, 255));
}

TEST_F(DevicePictureTest, AViewWithoutPictureStillShowsItsFaces) {
    view.Picture = RgbaImage{};
    Place(0, 40, 40);
    Assign(0, kaKey, 1, 0x04);
    const QImage picture = DrawLayoutPicture(tandemic, view, layout, {});
    EXPECT_EQ(picture.size(), QSize(1000, 600));
    EXPECT_EQ(PixelColour(picture, 40, 40), QColor(220, 220, 220));
    EXPECT_EQ(PixelColour(picture, 100, 100).alpha(), 0);
}

// The device picture drawn on as it was decoded, and as a start prepares it ahead (with a copy
// for the first drawing to draw on): the same pixels as Qt's own conversion gives, at every
// opacity, and every drawing starts from the picture as it was (nothing drawn stays in it).
TEST_F(DevicePictureTest, APicturePreparedAheadDrawsAsOneConvertedOnTheWay) {
    RgbaImage ground;
    ground.Width = 256;
    ground.Height = 64;
    for (int y = 0; y < ground.Height; ++y) {
        for (int x = 0; x < ground.Width; ++x) {
            const auto v = static_cast<uint8_t>(x);
            const uint8_t pixel[] = {static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v * 7),
                                     static_cast<uint8_t>(y * 4), v};
            ground.Pixels.insert(ground.Pixels.end(), std::begin(pixel), std::end(pixel));
        }
    }
    const QImage expected = ImageView(ground).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Place(0, 40, 40);
    Assign(0, kaKey, 1, 0x04);
    TLayoutPictureOptions options;
    options.SelectedKey = 0;
    // The picture stays as prepared: the first drawing prepares one that was not.
    RgbaImage prepared = ground;
    PrepareForDrawing(prepared);
    for (const int ahead : {0, 1, 2}) {
        SCOPED_TRACE(ahead);
        view.Picture = ground;
        if (ahead > 0) PrepareForDrawing(view.Picture);
        if (ahead > 1) view.FirstCanvas = view.Picture;
        const QImage first = DrawLayoutPicture(tandemic, view, layout, options);
        EXPECT_TRUE(view.FirstCanvas.IsNull());
        EXPECT_EQ(view.Picture.Pixels, prepared.Pixels);
        view.ClearRegionFlags();
        options.SelectedKey = -1;
        const QImage second = DrawLayoutPicture(tandemic, view, layout, options);
        options.SelectedKey = 0;
        ASSERT_EQ(first.format(), QImage::Format_ARGB32_Premultiplied);
        // Away from the key the picture is the conversion; the selection of the first drawing
        // is gone from the second.
        EXPECT_EQ(first.copy(60, 0, 196, 64), expected.copy(60, 0, 196, 64));
        EXPECT_EQ(second.copy(60, 0, 196, 64), expected.copy(60, 0, 196, 64));
        EXPECT_EQ(PixelColour(first, 40 - 20, 40), QColor(Qt::white));
        EXPECT_EQ(PixelColour(second, 40 - 20, 40), PixelColour(expected, 40 - 20, 40));
        EXPECT_EQ(PixelColour(second, 40, 40), QColor(220, 220, 220));
    }
}

// Two staggered rows and a key far to the right: the arrows follow the rows and columns as
// they lie, skip the gap, and stay at the edges.
TEST_F(DevicePictureTest, TheArrowKeysGoToTheNearestKeyThatWay) {
    using D = TPictureDirection;
    EXPECT_EQ(NeighbourRegion(view, 0, D::Right), -1);  // no key shown at all
    Place(10, 50, 50);
    Place(11, 100, 56);  // the next column, a little lower
    Place(12, 150, 44);
    Place(20, 56, 100);  // the row below
    Place(21, 106, 104);
    Place(30, 400, 50);                                                       // beyond a gap
    view.Regions[13] = TDeviceRegion{13, 0, 0, 0, 80, 52, 0, 0, 0, nullptr};  // removed
    const struct {
        int from;
        D direction;
        int to;
    } cases[] = {
        {10, D::Right, 11},
        {11, D::Right, 12},
        {12, D::Right, 30},
        {30, D::Right, 30},
        {12, D::Left, 11},
        {11, D::Left, 10},
        {10, D::Left, 10},
        {10, D::Down, 20},
        {11, D::Down, 21},
        {21, D::Up, 11},
        {20, D::Up, 10},
        {10, D::Up, 10},
        {20, D::Right, 21},
        {21, D::Right, 30},
        {21, D::Down, 21},
        {30, D::Down, 30},  // the keys below lie more aside than ahead
        // No region shown under the selection: the one nearest the top left corner.
        {13, D::Right, 10},
        {-1, D::Down, 10},
        {200, D::Left, 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NeighbourRegion(view, c.from, c.direction), c.to)
            << c.from << " " << static_cast<int>(c.direction);
    }
}
