/*
 * Paints single rows of the layout and assignment trees into offscreen images and checks colours
 * at fixed pixels: layer chips and outlines, triangles, tree lines, key pictures, badges,
 * highlights and cut-off names. The fixture gives every test one tree with a fixed palette and a
 * key set manager holding the standard set. Its rows start filled with a colour no drawing uses.
 * Further tests check the contrast of the "Not Set" text, that the fitted text does not depend on
 * draw order, and that assigning a layer moves it from the layout that held it and writes the
 * layer file.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "PictureTestSupport.h"
#include "TempFolder.h"
#include "TreeDrawUnit.h"

using namespace tandemic;
using test::PixelColour;

namespace {

constexpr int kTreeWidth = 300;
constexpr int kRowHeight = 28;
const QColor kWhite(255, 255, 255);

// Draws one node into a white row of kTreeWidth x height pixels.
class TreeDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        // LayerChipRect and AssignmentBadgeRect are placed from the tree's width, so it must match
        // kTreeWidth for the expected rectangles.
        tree.resize(kTreeWidth, 400);
        QPalette palette = tree.palette();
        // Base is the row background that every kWhite expectation relies on.
        palette.setColor(QPalette::Base, kWhite);
        palette.setColor(QPalette::Text, Qt::black);
        palette.setColor(QPalette::WindowText, Qt::black);
        // A navy Highlight is the active selection fill expected by the selected-row tests.
        palette.setColor(QPalette::Highlight, QColor(0, 0, 128));
        tree.setPalette(palette);
        // The standard set gives DrawAssignmentNode the key pictures it looks up under "Standard".
        mgr.Sets.push_back(test::StandardSet());
    }

    QImage Row(int height = kRowHeight) {
        QImage image(kTreeWidth, height, QImage::Format_ARGB32_Premultiplied);
        // The fill is not white, so a pixel the drawing never touches cannot pass for the white
        // background.
        image.fill(QColor(1, 2, 3));
        return image;
    }
    QImage DrawLayout(const QTreeWidgetItem& node, int height = kRowHeight) {
        QImage image = Row(height);
        QPainter painter(&image);
        DrawLayoutNode(painter, tree, node, false, QRect(0, 0, kTreeWidth, height));
        return image;
    }
    QImage DrawAssignment(const QTreeWidgetItem& node, const TTandemicLayoutItem& selected = {},
                          bool isSelected = false) {
        QImage image = Row();
        QPainter painter(&image);
        DrawAssignmentNode(painter, mgr, "Standard", tree, node, isSelected,
                           QRect(0, 0, kTreeWidth, kRowHeight), selected);
        return image;
    }
    // A category with the entries A and B of the set.
    QTreeWidgetItem* Category() {
        // Items created with a parent belong to the tree and are freed with it.
        auto* category = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("Letters")});
        for (const char* name : {"A", "B"}) {
            auto* entry = new QTreeWidgetItem(category, QStringList{QString::fromUtf8(name)});
            // Entry A gets 4 as its fourth value and B gets 5. The badge test selects a key with
            // code 4, so only A matches.
            SetNodeAssignment(*entry, TTandemicAssignment{1, name, 1, name[0] == 'A' ? 4 : 5, 0});
        }
        return category;
    }

    QTreeWidget tree;
    TTandemicKeySetMgr mgr;
};

}  // namespace

TEST_F(TreeDrawTest, LayoutRowsShowTheChipOfTheirLayer) {
    auto* group = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("My Layouts")});
    auto* node = new QTreeWidgetItem(group, QStringList{QStringLiteral("Mine")});
    TTandemicLayout layout;
    SetNodeLayout(*node, &layout);
    // NodeLayout returns the pointer SetNodeLayout stored, and nullptr for a node that never had
    // one.
    ASSERT_EQ(NodeLayout(node), &layout);
    EXPECT_EQ(NodeLayout(group), nullptr);

    // The chip spans 70 to 31 pixels left of the tree's right edge, 5 pixels inside the row.
    const QRect chip = LayerChipRect(tree, QRect(0, 0, kTreeWidth, kRowHeight));
    // For a 300-wide tree the chip is x 230 to 269 and y 5 to 22 (row height 28 minus 10).
    EXPECT_EQ(chip, QRect(kTreeWidth - 70, 5, 40, kRowHeight - 10));
    const QPoint inside = chip.center();
    struct Case {
        int layer;
        QColor chip, outline;
    };
    // Layer 0 is the "Not Set" chip: white inside with a light grey outline, where set layers have
    // a black one.
    const Case cases[] = {
        {1, kWhite, Qt::black},
        {3, {249, 249, 91}, Qt::black},
        {6, {255, 128, 0}, Qt::black},
        {0, kWhite, {208, 208, 208}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        layout.Layer = c.layer;
        const QImage image = DrawLayout(*node);
        // Two pixels in from the left edge is inside the outline. The columns left() and right()
        // are the outline itself. The column after right() and the row above top() must still be
        // background.
        EXPECT_EQ(PixelColour(image, chip.left() + 2, inside.y()), c.chip);
        EXPECT_EQ(PixelColour(image, chip.left(), inside.y()), c.outline);
        EXPECT_EQ(PixelColour(image, chip.right(), inside.y()), c.outline);
        EXPECT_EQ(PixelColour(image, chip.right() + 1, inside.y()), kWhite);
        EXPECT_EQ(PixelColour(image, inside.x(), chip.top() - 1), kWhite);
    }
    // Groups have no chip.
    const QImage groupRow = DrawLayout(*group);
    EXPECT_EQ(PixelColour(groupRow, chip.left(), inside.y()), kWhite);
}

TEST_F(TreeDrawTest, ALayoutRowWithoutLayoutHasAnEmptyChipAndAVeryLowRowStillDrawsNotSet) {
    auto* group = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("Presets")});
    auto* node = new QTreeWidgetItem(group, QStringList{QStringLiteral("Lost")});
    // A node with no layout is drawn like layer 0, with the grey outline.
    const QImage image = DrawLayout(*node);
    const QRect chip = LayerChipRect(tree, QRect(0, 0, kTreeWidth, kRowHeight));
    EXPECT_EQ(PixelColour(image, chip.left(), chip.center().y()), QColor(208, 208, 208));

    // A row of 14 pixels leaves a chip 4 pixels high: the text is drawn at its smallest.
    TTandemicLayout layout;
    SetNodeLayout(*node, &layout);
    // At height 14 the chip is 4 pixels high (y 5 to 8). Its x positions depend only on the tree
    // width, so the chip of the 28-pixel row still gives the column.
    const QImage low = DrawLayout(*node, 14);
    EXPECT_EQ(PixelColour(low, chip.left(), 6), QColor(208, 208, 208));
}

// The fitted "Not Set" is measured once for rows alike; a row of another height is measured
// anew, whatever was drawn before it.
TEST_F(TreeDrawTest, NotSetIsFittedToEachChipWhateverWasDrawnBefore) {
    auto* group = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("My Layouts")});
    auto* node = new QTreeWidgetItem(group, QStringList{QStringLiteral("Mine")});
    TTandemicLayout layout;
    SetNodeLayout(*node, &layout);
    const QFont usual = tree.font();
    QFont other = usual;
    other.setItalic(true);
    // Heights repeat, and each one follows a different height in the second loop.
    const int heights[] = {kRowHeight, 14, 20, kRowHeight, 20};
    // Each height measured afresh: drawn right after a row in another font.
    std::vector<QImage> fresh;
    for (const int height : heights) {
        // Drawing the same height first in italic leaves whatever was measured belonging to
        // another font. The row drawn next must therefore be measured again.
        tree.setFont(other);
        DrawLayout(*node, height);
        tree.setFont(usual);
        fresh.push_back(DrawLayout(*node, height));
    }
    // The same rows in turn, each after a row of another height.
    for (size_t i = 0; i < std::size(heights); ++i) {
        // QImage equality compares pixels, so a row must come out identical however it was
        // reached.
        EXPECT_EQ(DrawLayout(*node, heights[i]), fresh[i]) << "row " << i;
    }
}

namespace {

// The contrast of the darkest pixel in the rectangle against white (1 to 21).
double DarkestContrastOnWhite(const QImage& image, const QRect& area) {
    // Turns a 0 to 255 channel into linear light. For example, 128 gives about 0.216.
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    double darkest = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            darkest = std::min(darkest, 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) +
                                            0.0722 * linear(c.blue()));
        }
    }
    // White has luminance 1, so the ratio runs from 21 for black down to 1 when no pixel is darker
    // than white. A grey of 128 in all channels gives 1.05 / 0.266, about 3.9, which is below 4.5.
    return 1.05 / (darkest + 0.05);
}

}  // namespace

// "Not Set" is read on a white chip: small text needs a contrast of 4.5 to 1.
TEST_F(TreeDrawTest, NotSetIsReadableOnBothChips) {
    auto* group = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("My Layouts")});
    auto* node = new QTreeWidgetItem(group, QStringList{QStringLiteral("Mine")});
    TTandemicLayout layout;
    SetNodeLayout(*node, &layout);
    const QRect chip = LayerChipRect(tree, QRect(0, 0, kTreeWidth, kRowHeight));
    // The 2-pixel inset leaves the chip's outline out, so only the text inside is measured.
    EXPECT_GE(DarkestContrastOnWhite(DrawLayout(*node), chip.adjusted(2, 2, -2, -2)), 4.5);

    QImage picker(173, 32, QImage::Format_ARGB32_Premultiplied);
    picker.fill(Qt::white);
    {
        QPainter painter(&picker);
        // Layer 0 draws the picker's "Not Set" style chip. The measured rectangle is its inside,
        // between the outline columns 5 and 61 that the picker test below checks.
        DrawLayerChip(painter, picker.size(), 0, QStringLiteral("Not Assigned"), false);
    }
    EXPECT_GE(DarkestContrastOnWhite(picker, QRect(7, 6, 53, 20)), 4.5);
}

TEST_F(TreeDrawTest, CategoriesShowAnOpenOrClosedTriangle) {
    QTreeWidgetItem* category = Category();
    const QColor dark(Qt::black);
    category->setExpanded(false);
    // Closed, the dark pixels lie in column 6 and (12, 17) stays white. Open, column 12 is dark at
    // y 11 and 17 and (6, 11) is white.
    const QImage closed = DrawAssignment(*category);
    EXPECT_EQ(PixelColour(closed, 6, 12), dark);
    EXPECT_EQ(PixelColour(closed, 6, 16), dark);
    EXPECT_EQ(PixelColour(closed, 12, 17), kWhite);
    category->setExpanded(true);
    const QImage open = DrawAssignment(*category);
    EXPECT_EQ(PixelColour(open, 12, 17), dark);
    EXPECT_EQ(PixelColour(open, 12, 11), dark);
    EXPECT_EQ(PixelColour(open, 6, 11), kWhite);
}

TEST_F(TreeDrawTest, KeyEntriesShowTheirPictureFramedAndTheTreeLines) {
    QTreeWidgetItem* category = Category();
    const QColor line(192, 192, 192);
    const QImage first = DrawAssignment(*category->child(0));
    // A first child is not the last one, so its line runs the full row height at x 13, with a
    // branch reaching x 20 at mid-row.
    EXPECT_EQ(PixelColour(first, 13, 0), line);
    EXPECT_EQ(PixelColour(first, 13, kRowHeight - 1), line);
    EXPECT_EQ(PixelColour(first, 20, kRowHeight / 2), line);
    // The picture stretched into 24 x 24 and its frame.
    EXPECT_EQ(PixelColour(first, 30, 10), QColor(Qt::black));
    EXPECT_EQ(PixelColour(first, 24, 10), QColor(Qt::black));
    EXPECT_EQ(PixelColour(first, 51, 10), kWhite);
    // The last entry's line ends in the middle of its row.
    const QImage last = DrawAssignment(*category->child(1));
    // The last child's vertical line stops at mid-row: present at y 13, gone by y 26.
    EXPECT_EQ(PixelColour(last, 13, kRowHeight / 2 - 1), line);
    EXPECT_EQ(PixelColour(last, 13, kRowHeight - 2), kWhite);

    // No picture for the codes, or no such set: no picture and no frame.
    SetNodeAssignment(*category->child(0), TTandemicAssignment{1, "Z", 1, 0x1D, 0});
    const QImage missing = DrawAssignment(*category->child(0));
    EXPECT_EQ(PixelColour(missing, 24, 10), kWhite);
    EXPECT_EQ(PixelColour(missing, 13, 0), line);
}

TEST_F(TreeDrawTest, TheBadgeMarksEveryEntryTheSelectedKeySendsWhenItHasAPCSideAction) {
    QTreeWidgetItem* category = Category();
    const QList<QImage> buttons{[] {
        QImage badge(120, 20, QImage::Format_ARGB32);
        badge.fill(QColor(10, 200, 10));
        return badge;
    }()};
    // TreeButtonImages is a global pointer to this local list. It is reset at the end so nothing
    // drawn later uses the list after it is gone.
    TreeButtonImages = &buttons;
    const QRect badge = AssignmentBadgeRect(tree, QRect(0, 0, kTreeWidth, kRowHeight));
    // The badge is x 150 to 269, so it ends on the same column as the layer chip.
    EXPECT_EQ(badge, QRect(kTreeWidth - 150, 5, 120, kRowHeight - 10));
    const QPoint probe(badge.left() + 2, badge.bottom() - 1);

    struct Case {
        int action, keyType, keyCode, keyExtra;
        bool badge;
        const char* label;
    };
    // A badge appears only for the macro action and the three "with Mouse" actions, and only when
    // the selected key's type and code match entry A's (1, 4).
    const Case cases[] = {
        {kaMacro, 1, 4, 0, true, "Macro"},
        {kaMacro, 1, 4, 7, true, "Macro"},  // keyExtra is not compared
        {kaShiftArrowWithMouse, 1, 4, 0, true, "Arrow with Mouse"},
        {kaToggleActionsWithMouse, 1, 4, 0, true, "Actions with Mouse"},
        {kaShiftScrollWithMouse, 1, 4, 0, true, "Scroll with Mouse"},
        {kaKey, 1, 4, 0, false, ""},
        {kaKeyWithModifiers, 1, 4, 0, false, ""},
        {kaMacro, 1, 5, 0, false, "Macro"},  // another key
        {kaMacro, 2, 4, 0, false, "Macro"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.action << " " << c.keyType << " " << c.keyCode);
        TTandemicLayoutItem selected;
        selected.action = c.action;
        selected.keyType = c.keyType;
        selected.keyCode = c.keyCode;
        selected.keyExtra = c.keyExtra;
        // The label depends on the action alone, so it is checked even in cases where the key does
        // not match.
        EXPECT_EQ(AssignmentBadgeLabel(c.action).toStdString(), c.label);
        const QImage image = DrawAssignment(*category->child(0), selected);
        EXPECT_EQ(PixelColour(image, probe.x(), probe.y()), c.badge ? QColor(10, 200, 10) : kWhite);
    }
    TreeButtonImages = nullptr;
}

TEST_F(TreeDrawTest, ALongNameEndsInAnEllipsisBeforeTheBadge) {
    QTreeWidgetItem* category = Category();
    QTreeWidgetItem* entry = category->child(0);
    entry->setText(0, QStringLiteral("Exclamation Mark"));
    TTandemicLayoutItem macro;
    macro.action = kaMacro;
    macro.keyType = 1;
    macro.keyCode = 4;
    // Wherever the badge falls in the name, the name ends clear of it.
    for (int width = 240; width <= 310; width += 5) {
        SCOPED_TRACE(width);
        tree.resize(width, 400);
        QImage image(width, kRowHeight, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        DrawAssignmentNode(painter, mgr, "Standard", tree, *entry, false,
                           QRect(0, 0, width, kRowHeight), macro);
        painter.end();
        const int badge = AssignmentBadgeRect(tree, QRect(0, 0, width, kRowHeight)).left();
        int end = -1;
        // Finds the last non-white column between the text start at x 57 and the badge, skipping
        // two rows at the top and bottom.
        for (int x = 57; x < badge; ++x) {
            for (int y = 2; y < kRowHeight - 2; ++y) {
                if (PixelColour(image, x, y) != kWhite) end = x;
            }
        }
        const int whole = 57 + QFontMetrics(tree.font()).horizontalAdvance(entry->text(0));
        // Only a name that ends more than 2 pixels before the badge is expected whole. Otherwise
        // its last ink must fall between 30 and 2 pixels left of the badge.
        if (whole < badge - 2) {
            EXPECT_LT(end, whole);  // room enough: the name whole
        } else {
            EXPECT_LT(end, badge - 2);
            EXPECT_GT(end, badge - 30);  // cut just before the badge
        }
    }
}

TEST_F(TreeDrawTest, SelectedRowsAreFilledWithTheHighlight) {
    QTreeWidgetItem* category = Category();
    const QImage image = DrawAssignment(*category->child(0), {}, true);
    // The highlight fills the row up to its right end, past any text.
    EXPECT_EQ(PixelColour(image, kTreeWidth - 5, 2), QColor(0, 0, 128));
}

// The current layout stays marked when the focus is in the other tree: the inactive selection
// colours instead of none.
TEST_F(TreeDrawTest, ASelectedLayoutRowIsMarkedWithAndWithoutTheFocus) {
    QPalette palette = tree.palette();
    // Inactive colours differ from the active ones, so each fill shows which of the two was used.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(200, 200, 200));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(0, 0, 0));
    palette.setColor(QPalette::Active, QPalette::HighlightedText, QColor(255, 255, 255));
    tree.setPalette(palette);
    auto* group = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("My Layouts")});
    auto* node = new QTreeWidgetItem(group, QStringList{QStringLiteral("Mine")});
    TTandemicLayout layout;
    layout.Layer = 1;
    SetNodeLayout(*node, &layout);
    struct Case {
        bool selected, focused;
        QColor fill;
    };
    const Case cases[] = {
        {true, true, QColor(0, 0, 128)},
        {true, false, QColor(200, 200, 200)},
        {false, true, kWhite},
        {false, false, kWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.selected ? "selected" : "not selected") +
                     (c.focused ? ", focused" : ", not focused"));
        QImage image = Row();
        QPainter painter(&image);
        // The last argument says whether the tree has the focus. An unselected row stays white
        // either way.
        DrawLayoutNode(painter, tree, *node, c.selected, QRect(0, 0, kTreeWidth, kRowHeight),
                       c.focused);
        painter.end();
        EXPECT_EQ(PixelColour(image, 2, 2), c.fill);
    }
}

TEST_F(TreeDrawTest, LayerChipsOfThePicker) {
    struct Case {
        int layer;
        bool shift;
        QColor inside, outline;
    };
    const QColor white(255, 255, 255);
    // With Shift, layer 0 draws no chip at all, so even the outline positions show the background.
    const Case cases[] = {
        {1, false, white, Qt::black},
        {2, false, {29, 215, 233}, Qt::black},
        {2, true, {29, 215, 233}, Qt::black},
        {0, false, white, {208, 208, 208}},
        {0, true, white, white},  // Shift leaves the "Not Set" chip out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layer << " " << c.shift);
        QImage image(173, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(1, 2, 3));
        {
            QPainter painter(&image);
            DrawLayerChip(painter, image.size(), c.layer, QStringLiteral("FN Blue"), c.shift);
        }
        // The corner has the application palette's Base instead of the fill colour, so the whole
        // image is painted over first.
        EXPECT_EQ(PixelColour(image, 0, 0), QGuiApplication::palette().color(QPalette::Base));
        EXPECT_EQ(PixelColour(image, 7, 6), c.inside);
        // The outline runs along columns 5 and 61 and along row 27.
        EXPECT_EQ(PixelColour(image, 5, 20), c.outline);
        EXPECT_EQ(PixelColour(image, 61, 20), c.outline);
        EXPECT_EQ(PixelColour(image, 30, 27), c.outline);
    }
}

namespace {

class LayerHost : public IModelHost {
public:
    // Supplies only the device type and the product folder, which is all the layer assignment
    // below uses.
    explicit LayerHost(std::string folder) : folder_(std::move(folder)) {}
    std::string DeviceType() const override { return "Tandemic Crest"; }
    std::string ProductLayoutsFolder() const override { return folder_; }

private:
    std::string folder_;
};

}  // namespace

TEST_F(TreeDrawTest, AssigningALayerTakesItFromTheLayoutThatHadIt) {
    test::TempFolder temp;
    // The folder string must end in a slash, and the test looks for "Tandemic Crest.json" inside
    // it.
    LayerHost host(temp.path().string() + "/");
    TTandemic tandemic;
    tandemic.Host = &host;
    int rebuilt = 0;
    // Counts key-table rebuilds, which only a real assignment triggers.
    tandemic.OnRebuildKeyTable = [&](TTandemic&) { ++rebuilt; };
    for (const char* name : {"A", "B"}) {
        auto layout = std::make_unique<TTandemicLayout>();
        layout->name = name;
        tandemic.UserLayouts.push_back(std::move(layout));
    }
    TTandemicLayout& a = *tandemic.UserLayouts[0];
    TTandemicLayout& b = *tandemic.UserLayouts[1];
    a.Layer = kLayerBlue;
    b.Layer = kLayerRed;
    auto* group = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("My Layouts")});
    for (TTandemicLayout* layout : {&a, &b}) {
        auto* node = new QTreeWidgetItem(group, QStringList{QString::fromStdString(layout->name)});
        SetNodeLayout(*node, layout);
    }

    // Nothing selected, or a group: nothing happens.
    AssignLayerToSelected(tandemic, tree, kLayerBlue);
    group->setSelected(true);
    AssignLayerToSelected(tandemic, tree, kLayerBlue);
    EXPECT_EQ(rebuilt, 0);
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "Tandemic Crest.json"));

    group->setSelected(false);
    group->child(1)->setSelected(true);
    // B takes blue, so A, which held blue, drops to kLayerNone. Red, which B held before, ends up
    // with no layout, and the file records it as an empty name.
    AssignLayerToSelected(tandemic, tree, kLayerBlue);
    EXPECT_EQ(a.Layer, kLayerNone);
    EXPECT_EQ(b.Layer, kLayerBlue);
    EXPECT_EQ(rebuilt, 1);
    const std::string file = temp.read("Tandemic Crest.json");
    EXPECT_NE(file.find("\"FN_Blue\":\"B\""), std::string::npos) << file;
    EXPECT_NE(file.find("\"FN_Red\":\"\""), std::string::npos) << file;
}
