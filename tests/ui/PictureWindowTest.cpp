/*
 * Drives the shown main form through the harness with simulated mouse and key events. Clicks on
 * the device picture select keys by region, and the assignments tree and its search box then
 * assign entries to the selected key and write the layout file. Presets must refuse such edits
 * unless preset edit mode is on, and PX mode must place and delete regions through the device key
 * dialog. SetUp creates and shows the form and keeps its current view; UserLayout adds the
 * in-memory key set "Test" and makes a layout of it current, which the assignment tests need
 * before clicking keys. Messages and dialogs go through the form's handlers into h.messages, so no
 * test waits on a user.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "FormSetDeviceKey.h"
#include "MainFormHarness.h"
#include "PictureTestSupport.h"
#include "TreeDrawUnit.h"
#include "classtandemickeyset.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

// Walks every item depth first, hidden or collapsed alike, and returns the first whose first
// column equals text, or nullptr; with duplicate texts the earlier one wins.
QTreeWidgetItem* FindNode(QTreeWidget* tree, const QString& text) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->text(0) == text) return *it;
    }
    return nullptr;
}

QStringList ShownTexts(QTreeWidget* tree) {
    QStringList texts;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        bool shown = true;
        // An item counts as shown only when neither it nor any ancestor is hidden; whether its
        // category is expanded plays no part.
        for (const QTreeWidgetItem* n = *it; n; n = n->parent()) shown = shown && !n->isHidden();
        if (shown) texts << (*it)->text(0);
    }
    return texts;
}

// The window on the generated "Tandemic Crest" data, shown; with a user layout "Mine" when
// asked, using the key set "Test" built here.
class PictureWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.UsePrivateProgramFolder();  // some cases edit a preset
        TMainForm& f = h.create();
        form = &f;
        f.show();
        // Pending show and layout events are handled here, before tests click at region
        // coordinates.
        QApplication::processEvents();
        view = f.Tandemic->CurrentView();
        // A failed ASSERT in SetUp ends the test before its body, so the bodies may use view
        // without checking it.
        ASSERT_NE(view, nullptr);
    }

    void AddTestKeySet() {
        auto set = std::make_unique<TTandemicKeySet>();
        set->name = "Test";
        const auto category = [&](const char* name,
                                  std::vector<std::tuple<const char*, int, int, int>> keys) {
            TTandemicKeySetCategory c;
            c.name = name;
            // Each tuple is name, key type, key code and extra; the action is derived from the
            // type, as the form's own keys would be.
            for (auto [key, type, code, extra] : keys) {
                c.Images.push_back(KeyImage(key, KeyTypeToAction(type), type, code, extra));
            }
            set->Categories.push_back(std::move(c));
        };
        category("1 - Navigation", {{"Page Up", 1, 0x4B, 0}, {"Arrow Up", 1, 0x52, 0}});
        category("2 - Function", {{"F10", 1, 0x43, 0}, {"F1", 1, 0x3A, 0}});
        // "NUM Lock" sits under Mouse so a category search shows a key whose name does not match,
        // and so Enter can find it by its first word.
        category("Mouse", {{"NUM Lock", 1, 0x53, 0}, {"Left Click", 0x10, 0x01, 0}});
        // The tree drops the text up to the first dash, so this category shows as "Two - Dashes",
        // while "Mouse", having no dash, stays as it is.
        category("3 - Two - Dashes", {{"Shifted A", 1, 0x04, 2}});
        // The set must be in the manager before CreateLayout names "Test" below.
        form->KeySetMgr->Sets.push_back(std::move(set));
    }

    // A user layout of the key set "Test" (every key unassigned), current in the window.
    TTandemicLayout& UserLayout() {
        AddTestKeySet();
        TTandemicLayout* layout = form->Tandemic->CreateLayout("Mine", "", "Test");
        // EXPECT is used because ASSERT macros only work in functions returning void.
        EXPECT_NE(layout, nullptr);
        // The layouts tree is refilled so that FindNode can find the new layout; making it current
        // also refills the assignments tree from "Test".
        form->FillLayoutsTree();
        form->LayoutsTree->setCurrentItem(FindNode(form->LayoutsTree, "Mine"));
        EXPECT_EQ(form->CurrentLayoutName(), "Mine");
        return *layout;
    }
    // The layout file name is appended directly, so productFolder ends in a separator.
    std::string LayoutFile() const { return h.productFolder() + "Mine.tandemiclayout"; }

    void ClickKey(int index, Qt::MouseButton button = Qt::LeftButton) {
        const TDeviceRegion& r = view->Regions[static_cast<size_t>(index)];
        // The click lands on the region's centre, in the picture widget's coordinates; index must
        // be a valid region.
        QTest::mouseClick(form->imgLayout, button, {}, QPoint(r.x, r.y));
    }
    void ClickEntry(const QString& text, int dx = 0) {
        QTreeWidgetItem* node = FindNode(form->AssignmentsTree, text);
        ASSERT_NE(node, nullptr) << text.toStdString();
        // Scrolling first keeps the item's rectangle inside the viewport; an off-screen item would
        // be missed by the click.
        form->AssignmentsTree->scrollToItem(node);
        const QRect r = form->AssignmentsTree->visualItemRect(node);
        QTest::mouseClick(form->AssignmentsTree->viewport(), Qt::LeftButton, {},
                          QPoint(dx ? dx : 80, r.center().y()));
    }
    // Keys go to the search box, which moves the tree selection and chooses entries, as the tests
    // below show.
    void Key(int key) { QTest::keyClick(form->edAssignmentSearch, static_cast<Qt::Key>(key)); }
    QString Current() const {
        QTreeWidgetItem* node = form->AssignmentsTree->currentItem();
        // An empty string means no current entry, which is what selecting an unassigned key gives.
        return node ? node->text(0) : QString();
    }

    MainFormHarness h;
    TMainForm* form = nullptr;
    TTandemicDeviceView* view = nullptr;
};

}  // namespace

TEST_F(PictureWindowTest, AClickOnAKeySelectsItAndShowsItsEntryWithoutChangingIt) {
    const std::string presetFile =
        ReadFile(form->ResourcePath + "layouts/Tandemic Crest/QWERTY.tandemiclayout");
    ClickKey(8);  // "A" in the preset QWERTY
    EXPECT_EQ(form->SelectedKey, 8);
    EXPECT_EQ(form->labSelectedKey->text(), QStringLiteral("8"));
    EXPECT_EQ(Current(), QStringLiteral("A"));
    EXPECT_FALSE(form->IgnoreTreeChange);  // consumed by the code selection
    EXPECT_TRUE(form->edAssignmentSearch->hasFocus());
    // The white selection square around the key.
    const TDeviceRegion& a = view->Regions[8];
    // a.x - a.r is the left edge of the key's circle, where the white selection square runs.
    EXPECT_EQ(PixelColour(form->imgLayout->Picture, a.x - a.r, a.y), QColor(Qt::white));

    // Beside every key: the selection stays, the picture is redrawn.
    QTest::mouseClick(form->imgLayout, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(form->SelectedKey, 8);
    EXPECT_EQ(form->labSelectedKey->text(), QStringLiteral("8"));
    EXPECT_EQ(ReadFile(form->ResourcePath + "layouts/Tandemic Crest/QWERTY.tandemiclayout"),
              presetFile);
}

TEST_F(PictureWindowTest, OverlappingRegionsGiveTheHigherIndexAndRightClickOpensTheKeyMenu) {
    // Region 9 becomes a copy of 8 moved 10 pixels right, so a point 5 pixels right of 8's centre
    // lies in both and the higher index must win.
    view->Regions[9] = view->Regions[8];
    view->Regions[9].x += 10;
    const TDeviceRegion& a = view->Regions[8];
    QTest::mouseClick(form->imgLayout, Qt::RightButton, {}, QPoint(a.x + 5, a.y));
    EXPECT_EQ(form->SelectedKey, 9);
    EXPECT_TRUE(form->KeysPopup->isVisible());
    form->KeysPopup->hide();
    // A removed region is never hit.
    view->Regions[9].x = view->Regions[9].y = view->Regions[9].r = 0;
    QTest::mouseClick(form->imgLayout, Qt::LeftButton, {}, QPoint(a.x + 5, a.y));
    EXPECT_EQ(form->SelectedKey, 8);
}

TEST_F(PictureWindowTest, TheLayerPickerHidesOnAClickOnThePicture) {
    // The layer picker is shown by hand; any click on a key must hide it again.
    form->pnAssignLayer->show();
    ClickKey(0);
    EXPECT_FALSE(form->pnAssignLayer->isVisible());
}

TEST_F(PictureWindowTest, ChoosingEntriesAssignsThemToTheSelectedKeyAndWritesTheLayout) {
    TTandemicLayout& layout = UserLayout();
    ClickKey(4);
    EXPECT_EQ(Current(), QString());  // unassigned: no entry
    ASSERT_EQ(layout.Items[4].action, kaDefault);

    // From no current entry, Down moves to the first key of the first category, assigns it at once
    // and writes the file.
    Key(Qt::Key_Down);
    EXPECT_EQ(Current(), QStringLiteral("Page Up"));
    EXPECT_EQ(layout.Items[4].keyCode, 0x4B);
    EXPECT_EQ(layout.Items[4].desc, "Page Up");
    EXPECT_NE(ReadFile(LayoutFile()).find("\"desc\": \"Page Up\""), std::string::npos);
    Key(Qt::Key_Down);
    EXPECT_EQ(Current(), QStringLiteral("Arrow Up"));
    EXPECT_EQ(layout.Items[4].keyCode, 0x52);
    Key(Qt::Key_Up);
    EXPECT_EQ(Current(), QStringLiteral("Page Up"));
    EXPECT_EQ(layout.Items[4].keyCode, 0x4B);
    // Its face follows at once.
    EXPECT_EQ(view->Regions[4].faceCache,
              form->KeySetMgr->GetKeySet("Test")->Categories[0].Images[0].GreyFace.get());

    // A click on another entry assigns it; the already chosen one saves nothing.
    ClickEntry("Left Click");
    EXPECT_EQ(layout.Items[4].action, kaMouseButton);
    // With the file removed, a second click on the entry already chosen must not write it again.
    std::filesystem::remove(LayoutFile());
    ClickEntry("Left Click");
    EXPECT_FALSE(std::filesystem::exists(LayoutFile()));

    // Selecting the key again finds its entry, also under a PC-side action.
    layout.Items[4].action = kaToggleActionsWithMouse;
    ClickKey(4);
    EXPECT_EQ(Current(), QStringLiteral("Left Click"));
    EXPECT_EQ(layout.Items[4].action, kaToggleActionsWithMouse);
}

TEST_F(PictureWindowTest, ClickingAnEntryOfAPresetChangesNothingAndAsksOnRelease) {
    ClickKey(8);
    TTandemicLayout* preset = form->CurrentLayout();
    ASSERT_TRUE(preset && preset->IsPreset);
    const TTandemicLayoutItem before = preset->Items[8];
    // Categories are filled collapsed, so "Digits" is expanded to give "5" a place to click.
    FindNode(form->AssignmentsTree, "Digits")->setExpanded(true);
    ClickEntry("5");
    EXPECT_EQ(preset->Items[8], before);
    // The refused click also leaves the tree on the key's real entry, and the harness records the
    // question instead of showing it.
    EXPECT_EQ(Current(), QStringLiteral("A"));
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0], QStringLiteral("Preset layouts cannot be edited.  Create a new "
                                            "layout based on this QWERTY?"));
    // A category asks nothing; nor does preset edit mode, which lets the change through.
    ClickEntry("Digits");
    EXPECT_EQ(h.messages.size(), 1u);
    // In preset edit mode the click writes the preset file under ResourcePath, which other tests
    // read.
    form->PresetEditMode = true;
    const std::string file = form->ResourcePath + "layouts/Tandemic Crest/QWERTY.tandemiclayout";
    const std::string original = ReadFile(file);
    ClickEntry("5");
    EXPECT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(preset->Items[8].keyCode, 0x22);
    EXPECT_NE(ReadFile(file), original);
    // The item is restored and saved so the shared preset file ends byte for byte as it began.
    preset->SetItem(before.action, 8, before.desc, before.keyType, before.keyCode, before.keyExtra);
    form->Tandemic->SaveLayout(*preset);
    EXPECT_EQ(ReadFile(file), original);
}

TEST_F(PictureWindowTest, ThePresetQuestionHasItsCaptionAndAnswersYesOrNo) {
    ClickKey(8);
    // Without the handler the form shows a real QMessageBox, whose modal loop blocks ClickEntry
    // until the timer below answers it.
    form->AskYesNoHandler = nullptr;
    QString caption;
    QString text;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer answer;
    answer.setInterval(5);
    // Every 5 ms the timer looks for the modal box; once found it stops, records the box, then
    // clicks the No button or, lacking one, rejects it.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        answer.stop();
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        QAbstractButton* no = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            buttons << button->text();
            if (box->buttonRole(button) == QMessageBox::NoRole) no = button;
        }
        if (no != nullptr) {
            no->click();
        } else {
            box->reject();
        }
    });
    answer.start();
    int dialogs = 0;
    // Every dialog the form opens is counted and rejected; a count of 0 shows that answering No
    // led to no new-layout dialog.
    form->DialogHandler = [&dialogs](QDialog&) {
        ++dialogs;
        return static_cast<int>(QDialog::Rejected);
    };
    FindNode(form->AssignmentsTree, "Digits")->setExpanded(true);
    ClickEntry("5");
    EXPECT_EQ(caption.toStdString(), "Create new layout?");
    EXPECT_EQ(text, QStringLiteral("Preset layouts cannot be edited.  Create a new layout based "
                                   "on this QWERTY?"));
    EXPECT_EQ(icon, QMessageBox::Question);
    // Sorting removes the platform's button order from the comparison.
    buttons.sort();
    EXPECT_EQ(buttons.join(' ').toStdString(), "No Yes");
    EXPECT_EQ(dialogs, 0);  // "No" starts no new layout
}

TEST_F(PictureWindowTest, MovingThroughTheTreeWithTheKeysAssignsLikeAClick) {
    TTandemicLayout& layout = UserLayout();
    ClickKey(4);  // unassigned: the code selection finds no entry
    ASSERT_EQ(Current(), QString());
    FindNode(form->AssignmentsTree, "Navigation")->setExpanded(true);
    form->AssignmentsTree->setFocus();
    // The row that takes focus first may vary, so up to three Downs are tried until "Page Up" is
    // current.
    for (int i = 0; i < 3 && Current() != QStringLiteral("Page Up"); ++i) {
        QTest::keyClick(form->AssignmentsTree, Qt::Key_Down);
    }
    ASSERT_EQ(Current(), QStringLiteral("Page Up"));
    EXPECT_EQ(layout.Items[4].keyCode, 0x4B);
    EXPECT_NE(ReadFile(LayoutFile()).find("\"desc\": \"Page Up\""), std::string::npos);
}

TEST_F(PictureWindowTest, CategoriesShowTheirNameAfterTheFirstDash) {
    UserLayout();
    QStringList categories;
    for (int i = 0; i < form->AssignmentsTree->topLevelItemCount(); ++i) {
        categories << form->AssignmentsTree->topLevelItem(i)->text(0);
        // All categories start collapsed after filling.
        EXPECT_FALSE(form->AssignmentsTree->topLevelItem(i)->isExpanded());
    }
    EXPECT_EQ(categories, (QStringList{"Navigation", "Function", "Mouse", "Two - Dashes"}));
}

TEST_F(PictureWindowTest, ANewlyFilledTreeShowsItsFirstCategory) {
    form->AssignmentsTree->expandAll();
    form->AssignmentsTree->scrollToBottom();
    // This guard makes the check meaningful: the tree must really have scrolled before it is
    // refilled.
    ASSERT_GT(form->AssignmentsTree->verticalScrollBar()->value(), 0);
    form->FillAssignmentsTree();
    EXPECT_EQ(form->AssignmentsTree->verticalScrollBar()->value(), 0);
}

TEST_F(PictureWindowTest, SearchShowsMatchingEntriesWithTheirCategoryOrWholeCategories) {
    UserLayout();
    form->edAssignmentSearch->setFocus();
    // Spaces around the text are ignored and case does not matter, so "  uP " matches both "Up"
    // keys, shown under their category.
    QTest::keyClicks(form->edAssignmentSearch, "  uP ");
    EXPECT_EQ(ShownTexts(form->AssignmentsTree),
              (QStringList{"Navigation", "Page Up", "Arrow Up"}));
    form->edAssignmentSearch->clear();
    // "mouse" matches a category name, so the whole category shows, including "NUM Lock".
    QTest::keyClicks(form->edAssignmentSearch, "mouse");
    EXPECT_EQ(ShownTexts(form->AssignmentsTree), (QStringList{"Mouse", "NUM Lock", "Left Click"}));
    QTest::mouseClick(form->bClearSearch, Qt::LeftButton);
    // 11 is the 4 categories plus the 7 keys of "Test", so clearing hides nothing.
    EXPECT_EQ(ShownTexts(form->AssignmentsTree).size(), 11);  // still expanded
    EXPECT_TRUE(form->edAssignmentSearch->text().isEmpty());
}

TEST_F(PictureWindowTest, EnterChoosesTheEntryOfThatNameOrOfThatFirstWord) {
    TTandemicLayout& layout = UserLayout();
    ClickKey(3);
    struct Case {
        const char* text;
        const char* chosen;
    };
    // Each case pairs the typed text with the description expected after Enter, where an empty one
    // means nothing was assigned; "f1" must pick "F1" and not "F10".
    const Case cases[] = {
        {"f1", "F1"}, {"page", ""}, {"NUM", "NUM Lock"}, {"num", "NUM Lock"}, {"mouse", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        form->edAssignmentSearch->clear();
        // A default layout's item resets the key to unassigned, so each case starts alike.
        layout.Items[3] = TTandemicLayout().Items[3];
        form->edAssignmentSearch->setFocus();
        QTest::keyClicks(form->edAssignmentSearch, c.text);
        Key(Qt::Key_Return);
        EXPECT_EQ(layout.Items[3].desc, c.chosen);
    }
}

TEST_F(PictureWindowTest, TheBadgeOpensTheSettingsOfTheKeysAction) {
    TTandemicLayout& layout = UserLayout();
    // SetItem takes action, key index, description, key type, code and extra, as at the restore in
    // the preset test.
    layout.SetItem(kaKey, 4, "F1", 1, 0x3A, 0);
    // This action gives the entry a badge, and its settings come from mnuArrowWithMouse.
    layout.Items[4].action = kaToggleArrowWithMouse;
    ClickKey(4);
    ASSERT_EQ(Current(), QStringLiteral("F1"));
    QSignalSpy arrow(form->mnuArrowWithMouse, &QAction::triggered);
    const int w = form->AssignmentsTree->width();
    // The badge sits near the tree's right edge: w - 100 is on it, while w - 160 is beside it.
    ClickEntry("F1", w - 100);
    EXPECT_EQ(arrow.count(), 1);
    ClickEntry("F1", w - 160);   // beside the badge
    ClickEntry("F10", w - 100);  // another key's entry
    EXPECT_EQ(arrow.count(), 1);
    // An action without settings shows no badge, so the same click triggers nothing.
    layout.Items[4].action = kaKeyWithModifiers;
    ClickEntry("F1", w - 100);
    EXPECT_EQ(arrow.count(), 1);

    // A double click on the key opens the same dialogs.
    QSignalSpy macro(form->mnuMacro, &QAction::triggered);
    layout.Items[4].action = kaMacro;
    const TDeviceRegion& r = view->Regions[4];
    // A double click on the key opens the settings of its action, here the macro menu item.
    QTest::mouseDClick(form->imgLayout, Qt::LeftButton, {}, QPoint(r.x, r.y));
    EXPECT_EQ(macro.count(), 1);
}

TEST_F(PictureWindowTest, PXModePlacesAndDeletesRegionsThroughTheDeviceKeyDialog) {
    form->PXMode = true;
    form->SmallRegion = true;
    const TDeviceRegion a = view->Regions[8];
    const auto answer = [this](QPushButton* TfrmSetDeviceKey::*button, bool right, int col,
                               int row) {
        // The zero timer has the dialog as its context and fires inside the dialog's own modal
        // loop, started by the click; Preset fills side, column and row, then the given button is
        // clicked through the member pointer.
        QTimer::singleShot(0, form->frmSetDeviceKey, [this, button, right, col, row] {
            form->frmSetDeviceKey->Preset(right, col, row);
            (form->frmSetDeviceKey->*button)->click();
        });
    };
    // Ok writes the region chosen in the dialog at the click.
    answer(&TfrmSetDeviceKey::Button1, true, 12, 5);
    // The click is offset from region 8's centre; the new region is written at exactly that point
    // into slot 143 with radius 10, small regions being on, while region 8 stays where it was.
    QTest::mouseClick(form->imgLayout, Qt::LeftButton, {}, QPoint(a.x + 3, a.y + 4));
    const TDeviceRegion& placed = view->Regions[143];
    EXPECT_EQ(placed.key, 143);
    // With the right side preset, dev comes out as 1.
    EXPECT_EQ(placed.dev, 1);
    EXPECT_EQ(placed.col, 12);
    EXPECT_EQ(placed.row, 5);
    EXPECT_EQ(placed.x, a.x + 3);
    EXPECT_EQ(placed.y, a.y + 4);
    EXPECT_EQ(placed.r, 10);
    EXPECT_EQ(view->Regions[8].x, a.x);
    EXPECT_EQ(form->SelectedKey, 0);  // no selection in PX mode

    // Del empties the region clicked; Cancel changes nothing.
    answer(&TfrmSetDeviceKey::Button2, false, 0, 0);
    // 15 pixels left of centre still falls in region 8, so the dialog edits that region; the first
    // answer leaves it unchanged.
    QTest::mouseClick(form->imgLayout, Qt::LeftButton, {}, QPoint(a.x - 15, a.y));
    EXPECT_EQ(view->Regions[8].x, a.x);
    answer(&TfrmSetDeviceKey::Button3, false, 0, 0);
    QTest::mouseClick(form->imgLayout, Qt::LeftButton, {}, QPoint(a.x - 15, a.y));
    EXPECT_EQ(view->Regions[8].x, 0);
    EXPECT_EQ(view->Regions[8].r, 0);
    // The emptied region keeps its key number, so the slot stays in the table at its index.
    EXPECT_EQ(view->Regions[8].key, 8);
}

TEST_F(PictureWindowTest, PXModePlacesNoRegionBesideThePicture) {
    form->PXMode = true;
    const TDeviceRegion before = view->Regions[143];
    const int width = static_cast<int>(view->Picture.Width);
    // The point at width + 40 is inside the drawing widget but right of the picture.
    ASSERT_GT(form->imgLayout->width(), width + 60);  // the drawing area is wider than the picture
    bool opened = false;
    QTimer::singleShot(0, form->frmSetDeviceKey, [this, &opened] {
        opened = form->frmSetDeviceKey->isVisible();
        form->frmSetDeviceKey->Preset(true, 12, 5);
        form->frmSetDeviceKey->Button1->click();
    });
    QTest::mouseClick(form->imgLayout, Qt::LeftButton, {}, QPoint(width + 40, 30));
    // The pending timer is run here; had the dialog opened, opened would be true and region 143
    // moved.
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_EQ(view->Regions[143].x, before.x);
    EXPECT_EQ(view->Regions[143].y, before.y);
    EXPECT_EQ(view->Regions[143].r, before.r);
}

TEST_F(PictureWindowTest, ADeviceReloadUnderTheDeviceKeyDialogLeavesTheNewViewAlone) {
    form->PXMode = true;
    const TDeviceRegion a = view->Regions[8];
    QTimer::singleShot(0, form->frmSetDeviceKey, [this] {
        // The reload replaces the current view while the dialog is still open, so the answer must
        // not land in the new view.
        form->MenuItem20->trigger();  // reloads the device description
        form->frmSetDeviceKey->Preset(false, 1, 2);
        form->frmSetDeviceKey->Button1->click();
    });
    QTest::mouseClick(form->imgLayout, Qt::LeftButton, {}, QPoint(a.x + 3, a.y + 4));
    // The view is fetched again, since the reload replaced the fixture's one.
    TTandemicDeviceView* reloaded = form->Tandemic->CurrentView();
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->Regions[8].x, a.x);
    EXPECT_EQ(reloaded->Regions[8].y, a.y);
}

TEST_F(PictureWindowTest, EverySecondDoubleClickOnKeyAssignmentTogglesTheDeveloperMenu) {
    QAction* inhouse = form->mnuInhouse->menuAction();
    ASSERT_FALSE(inhouse->isVisible());
    QTest::mouseDClick(form->labAssign, Qt::LeftButton);
    EXPECT_FALSE(inhouse->isVisible());
    // The first double click only counts; the second shows the developer menu, TestKeyMode and a
    // layouts panel with no minimum width.
    EXPECT_EQ(form->AssignLabelClickCount, 1);
    QTest::mouseDClick(form->labAssign, Qt::LeftButton);
    EXPECT_TRUE(inhouse->isVisible());
    EXPECT_FALSE(form->TestKeyMode->isHidden());
    EXPECT_EQ(form->pnLayouts->minimumWidth(), 0);
    QTest::mouseDClick(form->labAssign, Qt::LeftButton);
    // A third and fourth double click hide the menu again.
    QTest::mouseDClick(form->labAssign, Qt::LeftButton);
    EXPECT_FALSE(inhouse->isVisible());
}

TEST_F(PictureWindowTest, TestKeyModeMarksSelectedKeysUntilItIsCleared) {
    TTandemicLayout* layout = form->CurrentLayout();
    ASSERT_NE(layout, nullptr);
    layout->Items[8].Selected = true;
    form->TestKeyMode->setChecked(true);
    form->RedrawLayout();
    const TDeviceRegion& a = view->Regions[8];
    // In test key mode a selected key is drawn in this green at its centre.
    EXPECT_EQ(PixelColour(form->imgLayout->Picture, a.x, a.y), QColor(0, 128, 0));
    // TestKeyMode is hidden until the developer menu shows it, and a hidden widget takes no
    // clicks.
    form->TestKeyMode->show();
    QTest::mouseClick(form->TestKeyMode, Qt::LeftButton);
    EXPECT_FALSE(layout->Items[8].Selected);
    EXPECT_NE(PixelColour(form->imgLayout->Picture, a.x, a.y), QColor(0, 128, 0));
}

TEST_F(PictureWindowTest, ALayerChangeRecoloursTheFaces) {
    TTandemicLayout* layout = form->CurrentLayout();
    ASSERT_NE(layout, nullptr);
    const auto faceColour = [&] {
        // The outline of the cap is its most opaque ink.
        const RgbaImage* face = view->Regions[8].faceCache;
        return face ? QColor(face->Pixels[0], face->Pixels[1], face->Pixels[2]) : QColor();
    };
    EXPECT_EQ(layout->Layer, kLayerDefault);
    EXPECT_EQ(faceColour(), QColor(255, 255, 255));
    // QWERTY is made current so the layer button acts on this layout.
    form->LayoutsTree->setCurrentItem(FindNode(form->LayoutsTree, "QWERTY"));
    form->pbAssignLayerClick(kLayerGreen);
    EXPECT_EQ(layout->Layer, kLayerGreen);
    // The green layer repaints the outline of the face.
    EXPECT_EQ(faceColour(), QColor(0, 215, 0));
}

TEST_F(PictureWindowTest, ViewTabsBeyondTheThirdKeepTheViewAndEveryChangeWritesTheLayers) {
    // Four tabs are given, but only three views are expected.
    form->SetViewTabs({"One", "Two", "Three", "Four"});
    const std::string layerFile = h.productFolder() + "Tandemic Crest.json";
    // The layer file is removed first, so its existence afterwards shows that this tab change
    // wrote it.
    std::filesystem::remove(layerFile);
    form->TabControl1->setCurrentIndex(3);
    EXPECT_EQ(form->Tandemic->ViewIndex, 0);
    EXPECT_TRUE(std::filesystem::exists(layerFile));
    form->TabControl1->setCurrentIndex(2);
    EXPECT_EQ(form->Tandemic->ViewIndex, 2);
    // No such view: the picture stays as it was and clicks do nothing.
    const QImage before = form->imgLayout->Picture;
    ClickKey(8);
    EXPECT_EQ(form->imgLayout->Picture, before);
}

// A layout with an empty key set falls back to "Standard", whose categories include "Letters".
TEST_F(PictureWindowTest, ALayoutWithoutKeySetListsStandardAndAFailedSaveIsReported) {
    TTandemicLayout* layout = form->Tandemic->CreateLayout("Mine", "QWERTY", "");
    ASSERT_NE(layout, nullptr);
    form->FillLayoutsTree();
    form->LayoutsTree->setCurrentItem(FindNode(form->LayoutsTree, "Mine"));
    ASSERT_EQ(form->CurrentLayoutName(), "Mine");
    EXPECT_NE(FindNode(form->AssignmentsTree, "Letters"), nullptr);

    // The file's place taken by a folder: the choice stays in memory and the user is told.
    std::filesystem::remove(LayoutFile());
    // A folder at the file's path makes the save fail on every later write.
    std::filesystem::create_directories(LayoutFile() + "/blocked");
    ClickKey(8);
    FindNode(form->AssignmentsTree, "Digits")->setExpanded(true);
    ClickEntry("5");
    // The choice stays in memory although the file could not be written.
    EXPECT_EQ(layout->Items[8].keyCode, 0x22);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].toStdString(),
              "The layout \"Mine\" cannot be saved to \"" + LayoutFile() + "\": Is a directory.");
}

// A layout that cannot be written is told in one wording, whether the key was changed in the
// tree or through a dialog, and the box stands over the picture that already shows the change.
TEST_F(PictureWindowTest, AFailedLayoutSaveIsToldOneWayOverThePictureThatShowsTheChange) {
    TTandemicLayout& layout = UserLayout();
    std::filesystem::remove(LayoutFile());
    std::filesystem::create_directories(LayoutFile() + "/blocked");
    const std::string said =
        "The layout \"Mine\" cannot be saved to \"" + LayoutFile() + "\": Is a directory.";
    QImage pictureUnderTheBox;
    // The handler keeps the picture as it was when the message came, so the picture must already
    // be redrawn before the user is told.
    form->MessageHandler = [&](const QString& text) {
        h.messages.push_back(text);
        pictureUnderTheBox = form->imgLayout->Picture;
    };

    // In the tree.
    ClickKey(8);
    ClickEntry("Page Up");
    EXPECT_EQ(layout.Items[8].keyCode, 0x4B);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].toStdString(), said);
    EXPECT_EQ(pictureUnderTheBox, form->imgLayout->Picture);

    // Through a dialog: the key's assignment cleared.
    form->DialogHandler = [](QDialog&) { return static_cast<int>(QDialog::Accepted); };
    form->mnuClearAssignmentClick();
    EXPECT_NE(layout.Items[8].keyCode, 0x4B);
    ASSERT_EQ(h.messages.size(), 2u);
    EXPECT_EQ(h.messages[1].toStdString(), said);
    EXPECT_EQ(pictureUnderTheBox, form->imgLayout->Picture);
}

// A layout whose key set is not installed says so in the assignments list, which would
// otherwise be empty; choosing a known key set lists its keys again.
TEST_F(PictureWindowTest, ALayoutOfAnUnknownKeySetSaysSoInsteadOfAnEmptyList) {
    TTandemicLayout* layout = form->Tandemic->CreateLayout("Mine", "QWERTY", "Gone");
    ASSERT_NE(layout, nullptr);
    form->FillLayoutsTree();
    form->LayoutsTree->setCurrentItem(FindNode(form->LayoutsTree, "Mine"));
    ASSERT_EQ(form->CurrentLayoutName(), "Mine");
    const QStringList listed = ShownTexts(form->AssignmentsTree);
    ASSERT_FALSE(listed.isEmpty());
    EXPECT_TRUE(listed.join('\n').contains("Unknown key set \"Gone\""))
        << listed.join('|').toStdString();
    EXPECT_EQ(FindNode(form->AssignmentsTree, "Letters"), nullptr);
    // Nothing in it is a key to choose.
    ClickKey(8);
    const TTandemicLayoutItem before = layout->Items[8];
    for (QTreeWidgetItemIterator it(form->AssignmentsTree); *it; ++it) {
        // Every item, the notice included, has no selectable flag, so no selection reaches the
        // layout.
        EXPECT_FALSE((*it)->flags() & Qt::ItemIsSelectable);
    }
    EXPECT_EQ(layout->Items[8], before);

    // Changing the key set takes effect only once the tree is refilled.
    layout->keySet = "Standard";
    form->FillAssignmentsTree();
    EXPECT_NE(FindNode(form->AssignmentsTree, "Letters"), nullptr);
    EXPECT_FALSE(ShownTexts(form->AssignmentsTree).join('\n').contains("Unknown key set"));
}

TEST_F(PictureWindowTest, TheArrowKeysCannotChangeAPreset) {
    ClickKey(8);
    TTandemicLayout* preset = form->CurrentLayout();
    ASSERT_TRUE(preset && preset->IsPreset);
    const TTandemicLayoutItem before = preset->Items[8];
    // Unlike a click, the arrow keys change nothing and raise no question.
    Key(Qt::Key_Down);
    Key(Qt::Key_Up);
    EXPECT_EQ(preset->Items[8], before);
    EXPECT_EQ(Current(), QStringLiteral("A"));
    EXPECT_TRUE(h.messages.empty());
}
