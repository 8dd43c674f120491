/*
 * Drives the main window's layout list through the test harness. It checks the grouping into "My
 * Layouts" and "Presets", which layout becomes current under different layer assignments, and how
 * the current row is painted once focus leaves the tree. It also covers how the heading reflows in
 * a narrow splitter column, the folder fallback message and the layer picker opened from a row's
 * chip. Every test starts from SetUp, which creates "Mine A" and "Mine B" from QWERTY before
 * loading the "Tandemic Crest" device, so the tree built by that load already lists both. The
 * window is then shown.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "MainFormHarness.h"
#include "TreeDrawUnit.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

// Collects the column-0 texts of the group's direct children in tree order, so one comparison
// checks both content and order; a group without children gives an empty list.
QStringList ChildTexts(const QTreeWidgetItem* group) {
    QStringList texts;
    for (int i = 0; i < group->childCount(); ++i) texts << group->child(i)->text(0);
    return texts;
}

// Searches one level only and returns the first child whose text matches exactly, or nullptr; a
// preset is therefore never found under MyLayoutsNode.
QTreeWidgetItem* ChildNamed(const QTreeWidgetItem* group, const QString& name) {
    for (int i = 0; i < group->childCount(); ++i) {
        if (group->child(i)->text(0) == name) return group->child(i);
    }
    return nullptr;
}

// Returns a discarded value instead of throwing on a missing or malformed file, because exceptions
// are switched off in the parse call; callers test is_object before reading fields.
nlohmann::json ReadJson(const std::string& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in, nullptr, false);
}

// A window on the generated "Tandemic Crest" data with two user layouts, A and B.
struct LayoutListTest : ::testing::Test {
    // Owns the window; form points into it and stays null until SetUp runs.
    MainFormHarness h;
    TMainForm* form = nullptr;

    void SetUp() override {
        form = &h.create();
        // A fatal failure here ends SetUp, and gtest then skips the test body.
        ASSERT_NE(form->Tandemic->CreateLayout("Mine A", "QWERTY", "Standard"), nullptr);
        ASSERT_NE(form->Tandemic->CreateLayout("Mine B", "QWERTY", "Standard"), nullptr);
        form->Tandemic->LoadDevice("Tandemic Crest");
        // Shown so that isVisible, viewport grabs and splitter geometry reflect a real layout.
        form->show();
    }

    // Looks up user and preset layouts alike (tests use it for "QWERTY - Blue"), recording the
    // missing name as a failure.
    TTandemicLayout& Layout(const std::string& name) {
        TTandemicLayout* layout = form->Tandemic->FindLayout(name);
        EXPECT_NE(layout, nullptr) << name;
        return *layout;
    }
};

}  // namespace

// The group rows carry no layout, while a preset row maps back to the very object FindLayout
// returns.
TEST_F(LayoutListTest, TreeHoldsUserLayoutsThenPresetsWithQwertyFirst) {
    QTreeWidget& tree = *form->LayoutsTree;
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "My Layouts");
    EXPECT_EQ(tree.topLevelItem(1)->text(0), "Presets");
    EXPECT_EQ(form->MyLayoutsNode, tree.topLevelItem(0));
    EXPECT_EQ(form->PresetsNode, tree.topLevelItem(1));
    EXPECT_EQ(ChildTexts(form->MyLayoutsNode), (QStringList{"Mine A", "Mine B"}));
    EXPECT_EQ(ChildTexts(form->PresetsNode),
              (QStringList{"QWERTY", "QWERTY - Blue", "QWERTY - Yellow"}));
    EXPECT_EQ(TMainForm::LayoutOfNode(form->MyLayoutsNode), nullptr);
    EXPECT_EQ(TMainForm::LayoutOfNode(ChildNamed(form->PresetsNode, "QWERTY")),
              form->Tandemic->FindLayout("QWERTY"));
    // Without a layer file the presets keep their usual layers: QWERTY is on Default.
    EXPECT_EQ(form->CurrentLayoutName(), "QWERTY");
    // Contrasts with the empty case below, where no layout is current and this tree is hidden.
    EXPECT_TRUE(form->AssignmentsTree->isVisible());
}

// Choosing a layout moves the focus to the assignments tree; the layout chosen must still be
// seen as the current one.
TEST_F(LayoutListTest, TheCurrentLayoutStaysMarkedWhenTheTreeLosesTheFocus) {
    QTreeWidget& tree = *form->LayoutsTree;
    // Without an active window, setFocus only records the focus, and the hasFocus check below
    // could not hold.
    QApplication::setActiveWindow(form);
    QTreeWidgetItem* node = ChildNamed(form->MyLayoutsNode, "Mine B");
    ASSERT_NE(node, nullptr);
    tree.setFocus();
    tree.setCurrentItem(node);
    form->AssignmentsTree->setFocus();
    ASSERT_FALSE(tree.hasFocus());
    ASSERT_EQ(form->CurrentLayoutName(), "Mine B");

    // Samples the pixel at x = 2 on each row's centre line. The selected, unfocused row must show
    // the palette's Inactive Highlight, while "Mine A" shows Base, so the two rows differ visibly.
    const QImage shown = tree.viewport()->grab().toImage();
    const QRect row = tree.visualItemRect(node);
    const QColor fill = shown.pixelColor(2, row.center().y());
    EXPECT_EQ(fill, tree.palette().color(QPalette::Inactive, QPalette::Highlight));
    EXPECT_NE(fill, tree.palette().color(QPalette::Base)) << "the row looks like any other";
    const QRect other = tree.visualItemRect(ChildNamed(form->MyLayoutsNode, "Mine A"));
    EXPECT_EQ(shown.pixelColor(2, other.center().y()), tree.palette().color(QPalette::Base));
}

// Narrowed, the left column moves the buttons below the heading instead of cutting it.
TEST_F(LayoutListTest, TheHeadingStaysWholeInANarrowColumn) {
    // A fixed window size makes the splitter's two sizes add up to a known total, which setSizes
    // then splits.
    form->resize(1000, 700);
    const int total = form->Splitter1->sizes().value(0) + form->Splitter1->sizes().value(1);
    // At 333 px the buttons fit beside the heading; at 200 and 160 they must drop below it. In
    // every case the label keeps at least its size hint and the delete button stays inside pnTop.
    for (const int width : {333, 200, 160}) {
        SCOPED_TRACE(width);
        form->Splitter1->setSizes({width, total - width});
        // Lets the pending layout pass run so the geometries read below belong to the new width.
        QApplication::processEvents();
        ASSERT_EQ(form->pnLayouts->width(), width);
        EXPECT_GE(form->Label2->width(), form->Label2->sizeHint().width());
        EXPECT_LE(form->bDeleteLayout->geometry().right(), form->pnTop->width());
        EXPECT_EQ(form->bNewLayout->geometry().top() < form->Label2->geometry().bottom(),
                  width == 333)
            << "beside the heading only where there is room";
    }
}

// Runs once with the folder handler reporting success and once with failure. Only the failure adds
// a message, which gives the path of the layouts folder.
TEST_F(LayoutListTest, BrowseToMyLayoutsWithoutAFileManagerSaysWhereTheyAre) {
    std::vector<QString> opened;
    for (const bool starts : {true, false}) {
        SCOPED_TRACE(starts);
        h.messages.clear();
        // Replaced on each pass, so the handler returns this pass's value; opened keeps every
        // call, which is why back() is checked.
        form->OpenFolderHandler = [&](const QString& folder) {
            opened.push_back(folder);
            return starts;
        };
        form->MenuItem17Click();
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(opened.back().toStdString(), h.homePath() + ".tandemic3/");
        if (starts) {
            EXPECT_TRUE(h.messages.empty());
        } else {
            EXPECT_EQ(h.messages, (std::vector<QString>{QString::fromStdString(
                                      "No file manager could be started. Your layouts are in:\n" +
                                      h.homePath() + ".tandemic3/")}));
        }
    }
}

TEST_F(LayoutListTest, WithoutLayersTheFirstUserLayoutIsCurrent) {
    // With no layer assignments, the first user layout is current, editable and deletable.
    form->Tandemic->ClearLayerAssignments();
    form->FillLayoutsTree();
    EXPECT_EQ(form->CurrentLayoutName(), "Mine A");
    EXPECT_TRUE(form->LayoutEditable);
    EXPECT_TRUE(form->bDeleteLayout->isEnabled());
    // The data is changed directly; the tree follows only when FillLayoutsTree rebuilds it.
    form->Tandemic->UserLayouts.clear();
    form->FillLayoutsTree();
    EXPECT_EQ(form->CurrentLayoutName(), "QWERTY - Blue");  // the first preset of the list
}

TEST_F(LayoutListTest, TheLastLayoutOnTheDefaultLayerBecomesCurrent) {
    form->Tandemic->ClearLayerAssignments();
    // Setting Layer on the layout object is enough: FillLayoutsTree reads it when choosing the
    // current layout, and the tree's current row follows.
    Layout("QWERTY - Blue").Layer = kLayerDefault;
    form->FillLayoutsTree();
    EXPECT_EQ(form->CurrentLayoutName(), "QWERTY - Blue");
    EXPECT_EQ(form->LayoutsTree->currentItem()->text(0), "QWERTY - Blue");
}

// Without any layout both groups stay empty, no layout is current and the assignments tree is
// hidden; selecting a group still yields none.
TEST_F(LayoutListTest, WithoutLayoutsBothGroupsStayEmpty) {
    form->Tandemic->UserLayouts.clear();
    form->Tandemic->PresetLayouts.clear();
    form->FillLayoutsTree();
    EXPECT_EQ(form->MyLayoutsNode->childCount(), 0);
    EXPECT_EQ(form->PresetsNode->childCount(), 0);
    EXPECT_EQ(form->CurrentLayoutName(), "");
    EXPECT_FALSE(form->AssignmentsTree->isVisible());
    form->LayoutsTree->setCurrentItem(form->PresetsNode);
    EXPECT_EQ(form->CurrentLayoutName(), "");
}

// Selecting a group row keeps the previous layout, and the tree's current row returns to it.
TEST_F(LayoutListTest, ClickingAGroupKeepsTheCurrentLayout) {
    form->LayoutsTree->setCurrentItem(ChildNamed(form->MyLayoutsNode, "Mine B"));
    ASSERT_EQ(form->CurrentLayoutName(), "Mine B");
    form->LayoutsTree->setCurrentItem(form->PresetsNode);
    EXPECT_EQ(form->CurrentLayoutName(), "Mine B");
    EXPECT_EQ(form->LayoutsTree->currentItem()->text(0), "Mine B");
}

// A preset starts read-only. Preset edit mode unlocks it at once, but a later selection recomputes
// the flag from the preset flag and PX mode alone.
TEST_F(LayoutListTest, PresetsAreEditableOnlyInPxModeOrAfterPresetEditMode) {
    QTreeWidgetItem* preset = ChildNamed(form->PresetsNode, "QWERTY");
    form->LayoutsTree->setCurrentItem(preset);
    EXPECT_FALSE(form->LayoutEditable);
    EXPECT_FALSE(form->bDeleteLayout->isEnabled());

    form->mnuPresetEditMode->trigger();
    EXPECT_TRUE(form->PresetEditMode);
    EXPECT_TRUE(form->LayoutEditable);

    // The next selection looks at the preset flag and PX mode only.
    form->LayoutsTree->setCurrentItem(ChildNamed(form->MyLayoutsNode, "Mine A"));
    form->LayoutsTree->setCurrentItem(preset);
    EXPECT_FALSE(form->LayoutEditable);

    form->mnuPXMode->trigger();
    form->LayoutsTree->setCurrentItem(ChildNamed(form->MyLayoutsNode, "Mine A"));
    form->LayoutsTree->setCurrentItem(preset);
    EXPECT_TRUE(form->LayoutEditable);
    EXPECT_TRUE(form->bDeleteLayout->isEnabled());
}

TEST_F(LayoutListTest, ReloadShowsALayoutFileAddedByHand) {
    const std::string folder = h.productFolder();
    // copy_file throws if the target already exists, so this relies on the folder holding no
    // "Copied" file.
    std::filesystem::copy_file(folder + "Mine A.tandemiclayout", folder + "Copied.tandemiclayout");
    // The file still names its layout "Mine A"; give it its own name.
    nlohmann::json layout = ReadJson(folder + "Copied.tandemiclayout");
    ASSERT_TRUE(layout.is_object());
    layout["name"] = "Copied";
    // The temporary stream is flushed and closed at the end of this statement, before the reload
    // reads the folder.
    std::ofstream(folder + "Copied.tandemiclayout") << layout.dump(2);
    form->MenuItem20->trigger();
    EXPECT_NE(ChildNamed(form->MyLayoutsNode, "Copied"), nullptr);
}

// Starts with "Mine A" on Blue. A click 35 px from the tree's right edge on "Mine B" both selects
// the row and opens the picker.
TEST_F(LayoutListTest, LayerChipClickOpensThePickerAndAChipMovesTheLayer) {
    Layout("Mine A").Layer = kLayerBlue;
    QTreeWidget& tree = *form->LayoutsTree;
    QTreeWidgetItem* b = ChildNamed(form->MyLayoutsNode, "Mine B");
    const QRect row = NodeRowRect(tree, b);
    ASSERT_FALSE(row.isEmpty());
    const QPoint inside(tree.width() - 35, row.center().y());
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, inside);
    EXPECT_EQ(form->CurrentLayoutName(), "Mine B");
    ASSERT_TRUE(form->pnAssignLayer->isVisible());

    // The chips from the top: Default, Yellow, Blue, Red, Green, Orange, Not Assigned.
    QTest::mouseClick(form->pbAssignBlue, Qt::LeftButton, {}, QPoint(20, 16));
    EXPECT_FALSE(form->pnAssignLayer->isVisible());
    // A layer holds a single layout: giving Blue to "Mine B" drops "Mine A" to no layer. The layer
    // file records the move and leaves Default on QWERTY.
    EXPECT_EQ(Layout("Mine A").Layer, kLayerNone);
    EXPECT_EQ(Layout("Mine B").Layer, kLayerBlue);
    const nlohmann::json file = ReadJson(form->Tandemic->LayerFileName());
    ASSERT_TRUE(file.is_object()) << form->Tandemic->LayerFileName();
    // The "?" default tells a missing key apart from an empty value.
    EXPECT_EQ(file.value("FN_Blue", "?"), "Mine B");
    EXPECT_EQ(file.value("FN_Default", "?"), "QWERTY");

    // Not Assigned takes the layout off its layer and leaves the layer empty.
    form->pbAssignLayerClick(kLayerNone);
    EXPECT_EQ(Layout("Mine B").Layer, kLayerNone);
    EXPECT_EQ(ReadJson(form->Tandemic->LayerFileName()).value("FN_Blue", "?"), "");
}

// Clicks 30 px and 71 px from the right edge, or 35 px near the row's top, fall outside the chip;
// only the point at 35 px on the centre line opens the picker.
TEST_F(LayoutListTest, ClicksBesideTheChipDoNotOpenThePicker) {
    QTreeWidget& tree = *form->LayoutsTree;
    const QRect row = NodeRowRect(tree, ChildNamed(form->MyLayoutsNode, "Mine B"));
    for (const QPoint p :
         {QPoint(tree.width() - 30, row.center().y()), QPoint(tree.width() - 71, row.center().y()),
          QPoint(tree.width() - 35, row.top() + 2)}) {
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, p);
        EXPECT_FALSE(form->pnAssignLayer->isVisible()) << p.x() << "," << p.y();
    }
    // The picker closes on a click of the heading.
    form->pnAssignLayer->show();
    QTest::mouseClick(form->Label2, Qt::LeftButton);
    EXPECT_FALSE(form->pnAssignLayer->isVisible());
}

// With no row selected, a chip only hides the picker: Red still has no layout afterwards.
TEST_F(LayoutListTest, AChipWithAGroupSelectedOnlyHidesThePicker) {
    form->LayoutsTree->clearSelection();
    form->pnAssignLayer->show();
    form->pbAssignLayerClick(kLayerRed);
    EXPECT_FALSE(form->pnAssignLayer->isVisible());
    EXPECT_EQ(form->Tandemic->LayoutForLayer(kLayerRed), nullptr);
}
