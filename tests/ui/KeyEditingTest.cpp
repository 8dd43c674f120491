// Editing keys as a user does it: clicks on the device picture, its key menu, the assignments
// tree and the action dialogs, all with real mouse and key events on the shown window; what
// counts is what ends in memory and in the layout file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "FormActionsWithMouse.h"
#include "FormMacroSettings.h"
#include "FormMouseActionSettings.h"
#include "KeyActionEdits.h"
#include "LayoutFileRules.h"
#include "MainFormHarness.h"
#include "ModifiersUnit.h"
#include "TreeDrawUnit.h"
#include "formclearassignment.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

constexpr int kKey = 8;  // "A" in the preset QWERTY

QTreeWidgetItem* FindNode(QTreeWidget* tree, const QString& text) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->text(0) == text) return *it;
    }
    return nullptr;
}

class KeyEditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.UsePrivateProgramFolder();  // some cases would write a preset if they failed
        // A product is chosen: the first run's product choice would open while a slow run
        // still waits for its own dialog.
        std::filesystem::create_directories(h.homePath() + ".tandemic3");
        std::ofstream(h.configFile()) << "[tandemic]\nDeviceType=Tandemic Crest\n";
        form = &h.create();
        form->show();
        QApplication::processEvents();
        view = form->Tandemic->CurrentView();
        ASSERT_NE(view, nullptr);
        form->DialogHandler = [this](QDialog& dialog) {
            shown.push_back(dialog.objectName().toStdString());
            return answer ? answer(dialog) : static_cast<int>(QDialog::Rejected);
        };
        form->AskYesNoHandler = [this](const QString& text) {
            questions.push_back(text);
            return false;
        };
    }

    TTandemicLayout& Preset() {
        TTandemicLayout* preset = form->Tandemic->FindLayout("QWERTY");
        EXPECT_TRUE(preset && preset->IsPreset);
        return *preset;
    }
    std::string PresetFile() { return form->Tandemic->LayoutFileName(Preset()); }

    // A user layout "Work", a copy of QWERTY, current in the window.
    TTandemicLayout& Work() {
        TTandemicLayout* layout = form->Tandemic->FindLayout("Work");
        if (layout == nullptr) {
            layout = form->Tandemic->CreateLayout("Work", "QWERTY", "Standard");
            EXPECT_NE(layout, nullptr);
            form->FillLayoutsTree();
            form->LayoutsTree->setCurrentItem(FindNode(form->LayoutsTree, "Work"));
            EXPECT_EQ(form->CurrentLayoutName(), "Work");
        }
        return *layout;
    }
    std::string WorkFile() const { return h.productFolder() + "Work.tandemiclayout"; }
    // The key as the file holds it.
    TTandemicLayoutItem StoredKey(int index = kKey) {
        TTandemicLayout stored;
        stored.LoadFromFile(WorkFile());
        return stored.Items[static_cast<size_t>(index)];
    }
    // Gives the key of Work a definition and writes it.
    void SetWorkKey(int32_t action, const std::string& desc, int32_t keyType, int32_t keyCode,
                    int32_t keyExtra = 0) {
        TTandemicLayout& work = Work();
        work.SetItem(kaKey, kKey, desc, keyType, keyCode, keyExtra);
        work.Items[kKey].action = action;
        ASSERT_TRUE(form->Tandemic->SaveLayout(work));
    }

    QPoint KeyPoint(int index = kKey) const {
        const TDeviceRegion& r = view->Regions[static_cast<size_t>(index)];
        return {r.x, r.y};
    }
    void ClickKey(Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(form->imgLayout, button, {}, KeyPoint());
    }
    // A right click on the key and a click on the entry of its menu.
    void ChooseFromKeyMenu(QAction* entry) {
        ClickKey(Qt::RightButton);
        ASSERT_TRUE(form->KeysPopup->isVisible());
        const QPoint at = form->KeysPopup->actionGeometry(entry).center();
        QTest::mouseMove(form->KeysPopup, at);
        QTest::mouseClick(form->KeysPopup, Qt::LeftButton, {}, at);
        form->KeysPopup->hide();
    }
    void DoubleClickKey() { QTest::mouseDClick(form->imgLayout, Qt::LeftButton, {}, KeyPoint()); }

    QTreeWidget* Tree() const { return form->AssignmentsTree; }
    QWidget* TreeArea() const { return form->AssignmentsTree->viewport(); }
    // The middle of an entry's name, the entry scrolled into the middle of the tree.
    QPoint EntryPoint(const QString& text, bool scroll = true) {
        QTreeWidgetItem* node = FindNode(Tree(), text);
        EXPECT_NE(node, nullptr) << text.toStdString();
        if (node == nullptr) return {};
        if (scroll) Tree()->scrollToItem(node, QAbstractItemView::PositionAtCenter);
        return {80, Tree()->visualItemRect(node).center().y()};
    }
    void Expand(const QString& category) {
        QTreeWidgetItem* node = FindNode(Tree(), category);
        ASSERT_NE(node, nullptr);
        node->setExpanded(true);
    }
    QString Current() const {
        QTreeWidgetItem* node = Tree()->currentItem();
        return node ? node->text(0) : QString();
    }

    MainFormHarness h;
    TMainForm* form = nullptr;
    TTandemicDeviceView* view = nullptr;
    std::vector<std::string> shown;       // object names of the dialogs shown
    std::function<int(QDialog&)> answer;  // none: Cancel
    std::vector<QString> questions;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The key menu and the action dialogs

TEST_F(KeyEditingTest, EditsOfAPresetAskThePresetQuestionBeforeAnyDialogAndChangeNothing) {
    ClickKey();
    ASSERT_EQ(form->CurrentLayoutName(), "QWERTY");
    TTandemicLayout& preset = Preset();
    const std::string file = ReadFile(PresetFile());
    const QString question =
        "Preset layouts cannot be edited.  Create a new layout based on this QWERTY?";
    // Any answer would change the key; none may be asked for.
    answer = [this](QDialog& dialog) {
        if (&dialog == form->frmClearAssignment) form->frmClearAssignment->bUnassignKey->click();
        return static_cast<int>(QDialog::Accepted);
    };

    struct Case {
        const char* name;
        int32_t action;  // of the preset's key
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"macro", kaKey, [this] { ChooseFromKeyMenu(form->mnuMacro); }},
        {"key combination", kaKey, [this] { ChooseFromKeyMenu(form->ModifiersMenu); }},
        {"clear a plain key", kaKey, [this] { ChooseFromKeyMenu(form->mnuClearAssignment); }},
        {"clear a macro", kaMacro, [this] { ChooseFromKeyMenu(form->mnuClearAssignment); }},
        {"macro by double click", kaMacro, [this] { DoubleClickKey(); }},
        {"arrow with mouse", kaShiftArrowWithMouse, [this] { DoubleClickKey(); }},
        {"scroll with mouse", kaToggleScrollWithMouse, [this] { DoubleClickKey(); }},
        {"actions with mouse", kaToggleActionsWithMouse, [this] { DoubleClickKey(); }},
        {"unassigned key", kaDefault, [this] { ChooseFromKeyMenu(form->ModifiersMenu); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preset.Items[kKey].action = c.action;  // as a preset could ship it
        const TTandemicLayoutItem before = preset.Items[kKey];
        shown.clear();
        questions.clear();
        h.messages.clear();
        c.edit();
        EXPECT_TRUE(shown.empty());
        EXPECT_TRUE(h.messages.empty());
        EXPECT_EQ(questions, std::vector<QString>{question});
        EXPECT_EQ(preset.Items[kKey], before);
        EXPECT_FALSE(preset.Modified);
        EXPECT_EQ(ReadFile(PresetFile()), file);
    }

    // Yes starts a new layout based on the preset.
    form->AskYesNoHandler = [](const QString&) { return true; };
    answer = nullptr;
    ChooseFromKeyMenu(form->mnuMacro);
    EXPECT_EQ(shown, std::vector<std::string>{"frmNewLayout"});
}

TEST_F(KeyEditingTest, AMacroNeedsAPlainKey) {
    struct Case {
        const char* desc;
        int32_t keyType, keyCode, keyExtra;
    };
    const Case refused[] = {
        {"Ctrl - Left", 2, 0x01, 0},     {"Volume Up", 3, 0xE9, 0},
        {"Left Click", 0x10, 0x01, 0},   {"Layer Shift - Blue", 0x20, 0x01, 0},
        {"Backlight Up", 0x22, 0x01, 0},
    };
    answer = [this](QDialog&) {
        form->frmMacroSettings->mMacro->setPlainText("hello");
        return static_cast<int>(QDialog::Accepted);
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.desc);
        SetWorkKey(kaKey, c.desc, c.keyType, c.keyCode, c.keyExtra);
        const std::string file = ReadFile(WorkFile());
        shown.clear();
        h.messages.clear();
        ChooseFromKeyMenu(form->mnuMacro);
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(h.messages, std::vector<QString>{kAssignPlainKeyBeforeMacro});
        EXPECT_EQ(ReadFile(WorkFile()), file);
        EXPECT_EQ(StoredKey().keyType, c.keyType);
        EXPECT_EQ(StoredKey().action, kaKey);
    }

    // A plain key takes the macro and keeps its code.
    SetWorkKey(kaKey, "Exclamation Mark", 1, 0x1E, 2);
    shown.clear();
    h.messages.clear();
    ChooseFromKeyMenu(form->mnuMacro);
    EXPECT_EQ(shown, std::vector<std::string>{"frmMacroSettings"});
    EXPECT_TRUE(h.messages.empty());
    EXPECT_EQ(StoredKey().action, kaMacro);
    EXPECT_EQ(StoredKey().keyType, 1);
    EXPECT_EQ(StoredKey().keyCode, 0x1E);
    EXPECT_EQ(StoredKey().strsetting1, "hello");
}

// The PC acts on a macro or a mouse mode only when its key reaches the PC as a plain key whose
// virtual key the special-key table covers: the menu entries say so instead of storing a key
// that never runs.
TEST_F(KeyEditingTest, AMacroOrMouseModeNeedsAKeyThePcCanActOn) {
    struct Case {
        const char* desc;
        int32_t keyType, keyCode;
        bool plain;
    };
    const Case refused[] = {
        {"Semicolon", 1, 0x33, true},
        {"Slash", 1, 0x38, true},
        {"Left Bracket", 1, 0x2F, true},
        {"Grave", 1, 0x35, true},
        {"Equals", 1, 0x2E, true},
        {"Alt - Left", 2, 0x04, false},
        {"Volume Up", 3, 0xE9, false},
        {"Left Click", 0x10, 0x01, false},
        {"Layer Shift - Blue", 0x20, 0x01, false},
        {"Backlight Up", 0x22, 0x01, false},
    };
    answer = [](QDialog&) { return static_cast<int>(QDialog::Accepted); };
    for (QAction* entry : {form->mnuMacro, form->mnuArrowWithMouse, form->mnuScrollWithMouse,
                           form->mnuActionsWithMouse}) {
        const bool macro = entry == form->mnuMacro;
        for (const Case& c : refused) {
            if (macro && !c.plain) continue;  // the macro's plain-key rule has its own test
            SCOPED_TRACE(entry->text().toStdString() + " on " + c.desc);
            SetWorkKey(kaKey, c.desc, c.keyType, c.keyCode);
            const std::string file = ReadFile(WorkFile());
            shown.clear();
            h.messages.clear();
            // Straight from the menu entry (shown in its own test): dozens of clicks in a row
            // would read as double clicks on the key.
            form->SelectedKey = kKey;
            entry->trigger();
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(h.messages, std::vector<QString>{c.plain ? kKeyOutOfSpecialRange
                                                               : kAssignPlainKeyBeforeMouseMode});
            EXPECT_EQ(ReadFile(WorkFile()), file);
            EXPECT_EQ(StoredKey().action, kaKey);
        }
        // F13 takes it.
        SetWorkKey(kaKey, "F13", 1, 0x68);
        shown.clear();
        h.messages.clear();
        form->SelectedKey = kKey;
        entry->trigger();
        EXPECT_EQ(shown.size(), 1u) << entry->text().toStdString();
        EXPECT_TRUE(h.messages.empty());
        if (!macro) {
            EXPECT_TRUE(IsMouseModeOrMacroAction(StoredKey().action));
        }
    }
}

// Choosing another plain key in the tree keeps a key's macro or mouse mode: not on a key it
// cannot run on. The tree then says to clear the macro or mode first, and shows the key as it is.
TEST_F(KeyEditingTest, TheTreeKeepsAMacroOrMouseModeOnlyOnAKeyThePcCanActOn) {
    for (const int32_t action : {kaMacro, kaShiftArrowWithMouse}) {
        SCOPED_TRACE(ActionToName(action));
        SetWorkKey(action, "F13", 1, 0x68);
        ClickKey();
        ASSERT_EQ(Current(), QStringLiteral("F13"));
        const std::string file = ReadFile(WorkFile());
        Expand("Symbols");
        for (const char* entry : {"Semicolon", "Equals"}) {
            h.messages.clear();
            QTest::mouseClick(TreeArea(), Qt::LeftButton, {}, EntryPoint(entry));
            const std::string noun = action == kaMacro ? "macro" : "mouse mode";
            EXPECT_EQ(h.messages,
                      std::vector<QString>{QString::fromStdString(
                          "\"" + std::string(entry) + "\" cannot carry this key's " + noun +
                          ". To give the key \"" + entry + "\", clear its " + noun +
                          " first (\"Clear Assignment\" in the key's menu), then choose \"" +
                          entry + "\" again.")})
                << entry;
            EXPECT_EQ(Current(), QStringLiteral("F13")) << "the tree shows the refused entry";
            EXPECT_EQ(ReadFile(WorkFile()), file) << entry;
            EXPECT_EQ(Work().Items[kKey].keyCode, 0x68) << entry;
        }
        // Another function key carries it.
        h.messages.clear();
        Expand("Function Keys");
        QTest::mouseClick(TreeArea(), Qt::LeftButton, {}, EntryPoint("F14"));
        EXPECT_TRUE(h.messages.empty());
        EXPECT_EQ(StoredKey().keyCode, 0x69);
        EXPECT_EQ(StoredKey().action, action);
    }
}

// A layout written elsewhere may hold a macro or a mouse mode on a key the PC cannot act on: it
// installs as written, and the message names those keys. The key's settings then offer to clear
// what cannot run.
TEST_F(KeyEditingTest, AnImportedLayoutSaysWhichKeysMacroOrModeWillNotRun) {
    SetWorkKey(kaKey, "Semicolon", 1, 0x33);
    TTandemicLayout& written = Work();
    written.Items[kKey].action = kaMacro;
    written.Items[kKey].strsetting1 = "abc";
    written.SetItem(kaKey, kKey + 1, "Alt - Left", 2, 0x04, 0);
    written.Items[kKey + 1].action = kaShiftArrowWithMouse;
    written.SetItem(kaKey, kKey + 2, "F13", 1, 0x68, 0);
    written.Items[kKey + 2].action = kaMacro;  // runs: not named
    const std::string file = h.homePath() + "Imported.tandemiclayout";
    ASSERT_TRUE(written.SaveToFile(file));
    h.messages.clear();
    form->InstallLayoutFile(file);
    ASSERT_EQ(h.messages.size(), 1u);
    const std::string message = h.messages.front().toStdString();
    EXPECT_EQ(message.rfind(std::string(kImportSucceeded) + "\n\n", 0), 0u) << message;
    EXPECT_NE(message.find("will not run: Semicolon (macro), Alt - Left (mouse mode)."),
              std::string::npos)
        << message;
    EXPECT_EQ(message.find("F13"), std::string::npos) << message;

    form->LayoutsTree->setCurrentItem(FindNode(form->LayoutsTree, "Imported"));
    ASSERT_EQ(form->CurrentLayoutName(), "Imported");
    const std::string imported = h.productFolder() + "Imported.tandemiclayout";
    const auto stored = [&](int index) {
        TTandemicLayout layout;
        layout.LoadFromFile(imported);
        return layout.Items[static_cast<size_t>(index)];
    };
    // Declined: nothing changes.
    form->SelectedKey = kKey;
    form->mnuMacro->trigger();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions.front().indexOf("Clear the macro now?"), -1);
    EXPECT_EQ(stored(kKey).action, kaMacro);
    EXPECT_TRUE(shown.empty());
    // Accepted: the key is a plain ";" again, and the refusal of a macro on it is all that is left.
    form->AskYesNoHandler = [this](const QString& text) {
        questions.push_back(text);
        return true;
    };
    form->mnuMacro->trigger();
    EXPECT_EQ(stored(kKey).action, kaKey);
    EXPECT_EQ(stored(kKey).keyCode, 0x33);
    EXPECT_EQ(stored(kKey + 1).action, kaShiftArrowWithMouse);
    h.messages.clear();
    form->mnuMacro->trigger();
    EXPECT_EQ(h.messages, std::vector<QString>{kKeyOutOfSpecialRange});
    EXPECT_TRUE(shown.empty());
}

// The tree's badge for the selected key's macro or mouse mode: struck through in red where the
// key cannot carry it (a virtual key above 135, or not a plain key), in black where it runs.
TEST_F(KeyEditingTest, TheTreeBadgeShowsInRedAMacroOrModeThatWillNotRun) {
    struct Case {
        const char* entry;
        int32_t keyType, keyCode, action;
        bool runs;
    };
    const Case cases[] = {
        {"F13", 1, 0x68, kaMacro, true},
        {"F13", 1, 0x68, kaToggleScrollWithMouse, true},
        {"Semicolon", 1, 0x33, kaMacro, false},
        {"Semicolon", 1, 0x33, kaShiftArrowWithMouse, false},
        {"Alt - Left", 2, 0x04, kaMacro, false},
        {"Alt - Left", 2, 0x04, kaToggleActionsWithMouse, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + ActionToName(c.action));
        SetWorkKey(c.action, c.entry, c.keyType, c.keyCode);
        ClickKey();
        ASSERT_EQ(Current(), QString::fromUtf8(c.entry));
        QTreeWidgetItem* node = Tree()->currentItem();
        Tree()->scrollToItem(node, QAbstractItemView::PositionAtCenter);
        const QImage shown = TreeArea()->grab().toImage();
        const QRect badge = AssignmentBadgeRect(*Tree(), NodeRowRect(*Tree(), node));
        ASSERT_TRUE(shown.rect().contains(badge));
        // The label's ink, and the longest red line (the strike-through).
        int red = 0;
        int black = 0;
        int strike = 0;
        for (int y = badge.top(); y <= badge.bottom(); ++y) {
            int run = 0;
            for (int x = badge.left(); x <= badge.right(); ++x) {
                const QColor pixel = shown.pixelColor(x, y);
                const bool isRed = pixel.red() > 150 && pixel.green() < 60 && pixel.blue() < 60;
                red += isRed;
                black += pixel.red() < 60 && pixel.green() < 60 && pixel.blue() < 60;
                run = isRed ? run + 1 : 0;
                strike = std::max(strike, run);
            }
        }
        if (c.runs) {
            EXPECT_EQ(red, 0);
            EXPECT_GT(black, 20);
        } else {
            EXPECT_GT(red, 20);
            EXPECT_GT(strike, 25);
            EXPECT_EQ(black, 0);
        }
    }
}

TEST_F(KeyEditingTest, EnterInADialogTakesItsDefaultButtonWhateverWasClickedLastTime) {
    Work();
    ClickKey();
    form->DialogHandler = nullptr;  // the dialogs run for real
    // Acts on the modal dialog once it is up; a dialog left open is closed.
    const auto onDialog = [](const std::function<void(QDialog&)>& act) {
        auto* poll = new QTimer;
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [poll, act] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            poll->stop();
            poll->deleteLater();
            act(*dialog);
            QTimer::singleShot(500, dialog, [dialog] { dialog->reject(); });
        });
        poll->start();
    };
    struct Case {
        const char* name;
        int32_t action;
        std::function<void()> open;
        std::function<QPushButton*()> other;          // clicked the first time
        std::function<QPushButton*()> defaultButton;  // Enter the second time
    };
    const Case cases[] = {
        {"Clear Assignment", kaMacro, [this] { ChooseFromKeyMenu(form->mnuClearAssignment); },
         [this] { return form->frmClearAssignment->bUnassignKey; },
         [this] { return form->frmClearAssignment->bNoChange; }},
        {"Actions with Mouse", kaToggleActionsWithMouse, [this] { DoubleClickKey(); },
         [this] { return form->frmActionsWithMouse->Button3; },
         [this] { return form->frmActionsWithMouse->Button1; }},
        {"Mouse Actions", kaShiftArrowWithMouse, [this] { DoubleClickKey(); },
         [this] { return form->frmMouseActionSettings->Button3; },
         [this] { return form->frmMouseActionSettings->Button1; }},
        {"Key Combinations", kaKeyWithModifiers, [this] { ChooseFromKeyMenu(form->ModifiersMenu); },
         [this] { return form->ModifiersForm->Button2; },
         [this] { return form->ModifiersForm->Button1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetWorkKey(c.action, "A", 1, 0x04);
        Work().Items[kKey].intsetting1 = 1;  // Ctrl of a key combination
        ASSERT_TRUE(form->Tandemic->SaveLayout(Work()));
        onDialog([&c](QDialog&) { QTest::mouseClick(c.other(), Qt::LeftButton); });
        c.open();

        SetWorkKey(c.action, "A", 1, 0x04);
        Work().Items[kKey].intsetting1 = 1;
        ASSERT_TRUE(form->Tandemic->SaveLayout(Work()));
        QWidget* focus = nullptr;
        bool isDefault = false;
        onDialog([&focus, &isDefault, &c](QDialog& dialog) {
            focus = dialog.focusWidget();
            isDefault = c.defaultButton()->isDefault();
            QTest::keyClick(focus ? focus : &dialog, Qt::Key_Return);
        });
        c.open();
        EXPECT_EQ(focus, c.defaultButton());
        EXPECT_TRUE(isDefault);
        // "No Change" keeps the key; Ok keeps what the dialog showed.
        EXPECT_EQ(StoredKey().action, c.action);
        EXPECT_EQ(StoredKey().keyCode, 0x04);
    }

    // The macro editor opens with its text to type in, Enter being a line break there.
    SetWorkKey(kaMacro, "A", 1, 0x04);
    onDialog(
        [this](QDialog&) { QTest::mouseClick(form->frmMacroSettings->bClear, Qt::LeftButton); });
    DoubleClickKey();
    EXPECT_EQ(StoredKey().action, kaKey);
    SetWorkKey(kaMacro, "A", 1, 0x04);
    QWidget* focus = nullptr;
    onDialog([&focus](QDialog& dialog) {
        focus = dialog.focusWidget();
        dialog.reject();
    });
    DoubleClickKey();
    EXPECT_EQ(focus, form->frmMacroSettings->mMacro);
}

TEST_F(KeyEditingTest, ClearingAKeyCombinationNamesIt) {
    SetWorkKey(kaKeyWithModifiersHeld, "A", 1, 0x04);
    ClickKey();
    ChooseFromKeyMenu(form->mnuClearAssignment);
    EXPECT_EQ(shown, std::vector<std::string>{"frmClearAssignment"});
    EXPECT_EQ(form->frmClearAssignment->bClearAction->text(), "Clear \"Key Combination\"");
}

// ---------------------------------------------------------------------------------------------
// The assignments tree

TEST_F(KeyEditingTest, OnlyACompletedLeftClickOnAnEntryAssignsIt) {
    SetWorkKey(kaKey, "8", 1, 0x25);
    ClickKey();
    ASSERT_EQ(Current(), QStringLiteral("8"));
    const std::string file = ReadFile(WorkFile());

    struct Case {
        const char* name;
        std::function<void()> mouse;
    };
    const Case cases[] = {
        {"drag to another entry",
         [this] {
             const QPoint from = EntryPoint("8");
             const QPoint over = EntryPoint("7", false);
             const QPoint to = EntryPoint("6", false);
             QTest::mousePress(TreeArea(), Qt::LeftButton, {}, from);
             QTest::mouseMove(TreeArea(), over);
             QTest::mouseMove(TreeArea(), to);
             QTest::mouseRelease(TreeArea(), Qt::LeftButton, {}, to);
         }},
        {"drag out toward the picture",
         [this] {
             const QPoint from = EntryPoint("8");
             const QPoint up = EntryPoint("5", false);
             QTest::mousePress(TreeArea(), Qt::LeftButton, {}, from);
             QTest::mouseMove(TreeArea(), up);
             QTest::mouseMove(TreeArea(), QPoint(TreeArea()->width() + 200, up.y()));
             QTest::mouseRelease(TreeArea(), Qt::LeftButton, {},
                                 QPoint(TreeArea()->width() + 200, up.y()));
         }},
        {"right click",
         [this] { QTest::mouseClick(TreeArea(), Qt::RightButton, {}, EntryPoint("6")); }},
        {"middle click",
         [this] { QTest::mouseClick(TreeArea(), Qt::MiddleButton, {}, EntryPoint("6")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.mouse();
        EXPECT_EQ(Work().Items[kKey].keyCode, 0x25);
        EXPECT_EQ(Current(), QStringLiteral("8"));
        EXPECT_EQ(ReadFile(WorkFile()), file);
    }

    // Press and release on the same entry choose it, once.
    QTest::mouseClick(TreeArea(), Qt::LeftButton, {}, EntryPoint("6"));
    EXPECT_EQ(Current(), QStringLiteral("6"));
    EXPECT_EQ(StoredKey().keyCode, 0x23);
    EXPECT_EQ(StoredKey().desc, "6");
}

TEST_F(KeyEditingTest, ADoubleClickOnACategoryOpensOrClosesItAndChangesNoKey) {
    for (const bool preset : {true, false}) {
        SCOPED_TRACE(preset ? "preset" : "user layout");
        if (!preset) Work();
        ClickKey();
        ASSERT_EQ(Current(), QStringLiteral("A"));
        const TTandemicLayoutItem before = form->CurrentLayout()->Items[kKey];
        const std::string file = ReadFile(preset ? PresetFile() : WorkFile());
        QTreeWidgetItem* digits = FindNode(Tree(), "Digits");
        ASSERT_NE(digits, nullptr);
        const bool expanded = digits->isExpanded();
        for (int i = 1; i <= 2; ++i) {
            QTest::mouseDClick(TreeArea(), Qt::LeftButton, {}, EntryPoint("Digits"));
            EXPECT_EQ(digits->isExpanded(), i == 1 ? !expanded : expanded);
            EXPECT_EQ(Current(), QStringLiteral("A"));
            EXPECT_TRUE(FindNode(Tree(), "A")->isSelected());
        }
        EXPECT_EQ(form->CurrentLayout()->Items[kKey], before);
        EXPECT_EQ(ReadFile(preset ? PresetFile() : WorkFile()), file);
        EXPECT_TRUE(questions.empty());
    }
}

TEST_F(KeyEditingTest, KeyChipsReadOnLightAndDarkPalettes) {
    const QString previousStyle = QApplication::style()->name();
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    dark.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    const struct {
        const char* name;
        QPalette palette;
    } palettes[] = {{"light", QApplication::style()->standardPalette()}, {"dark", dark}};

    ClickKey();  // "A": its entry is selected, "B" below it is not
    for (const auto& p : palettes) {
        SCOPED_TRACE(p.name);
        form->setPalette(p.palette);
        EntryPoint("A");
        const QImage shot = TreeArea()->grab().toImage();
        for (const char* entry : {"A", "B"}) {
            SCOPED_TRACE(entry);
            // The chip inside its frame: the cap's ground and its ink.
            const QRect row = Tree()->visualItemRect(FindNode(Tree(), entry));
            int lightest = 0;
            int darkest = 255;
            for (int y = row.top() + 4; y < row.top() + 26; ++y) {
                for (int x = 26; x < 48; ++x) {
                    const int l = qGray(shot.pixel(x, y));
                    lightest = std::max(lightest, l);
                    darkest = std::min(darkest, l);
                }
            }
            EXPECT_GE(lightest, 200);
            EXPECT_GE(lightest - darkest, 120);
        }
    }
    QApplication::setStyle(QStyleFactory::create(previousStyle));
}
