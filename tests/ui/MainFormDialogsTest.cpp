// The window's commands of the action dialogs, the layout files and the product choice, on the
// simulated main window; the dialogs are answered through the window's dialog handler.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "DevicePictureUnit.h"
#include "FormActionsWithMouse.h"
#include "FormMacroSettings.h"
#include "FormMouseActionSettings.h"
#include "FormNewLayout.h"
#include "KeyActionEdits.h"
#include "MainFormHarness.h"
#include "ModifiersUnit.h"
#include "changeproductunit.h"
#include "formclearassignment.h"
#include "formeditlayout.h"

using namespace tandemic;
using namespace tandemic::test;
namespace fs = std::filesystem;

namespace {

// kKey is the key index that the fixture's "Work" layout assigns.
constexpr const char* kCrest = "Tandemic Crest";
constexpr int kKey = 20;

// Create writes the "Work" file before the harness builds the window, so the load lists it, then
// makes it current. The dialog handler stands in for running each dialog: it records the object
// name and returns answer's result, or Rejected when answer is unset. Yes/no questions are
// recorded in h.messages and answered with yes. Both handlers read the fields at call time, so
// tests may set them after Create.
class MainFormDialogs : public ::testing::Test {
protected:
    // A user layout "Work" whose key kKey has the given action, loaded and current.
    TMainForm& Create(int32_t action = kaKey) {
        TTandemicLayout work;
        work.name = "Work";
        work.keySet = "Standard";
        work.deviceType = kCrest;
        TTandemicLayoutItem& item = work.Items[kKey];
        item.action = action;
        item.desc = "A";
        item.keyType = 1;
        item.keyCode = 4;
        item.strsetting1 = "old text";
        // Written before h.create so the window finds it on its first load.
        work.SaveToFile(WorkFile());
        TMainForm& form = h.create();
        Select("Work");
        form.SelectedKey = kKey;
        form.DialogHandler = [this](QDialog& dialog) {
            shown.push_back(dialog.objectName().toStdString());
            return answer ? answer(dialog) : static_cast<int>(QDialog::Rejected);
        };
        form.AskYesNoHandler = [this](const QString& text) {
            h.messages.push_back(text);
            return yes;
        };
        return form;
    }

    std::string WorkFile() const { return h.productFolder() + "Work.tandemiclayout"; }

    void Select(const std::string& name) {
        const auto found = h.form->LayoutsTree->findItems(QString::fromStdString(name),
                                                          Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << name;
        h.form->LayoutsTree->setCurrentItem(found.front());
    }

    TTandemicLayout& Layout(const std::string& name = "Work") {
        TTandemicLayout* layout = h.form->Tandemic->FindLayout(name);
        EXPECT_NE(layout, nullptr) << name;
        return *layout;
    }
    TTandemicLayoutItem& Key() { return Layout().Items[kKey]; }

    // The key as the file holds it.
    TTandemicLayoutItem StoredKey() {
        TTandemicLayout stored;
        stored.LoadFromFile(WorkFile());
        return stored.Items[kKey];
    }

    // Names in tree order, which the tests compare as a whole.
    std::vector<std::string> MyLayouts() const {
        std::vector<std::string> names;
        for (int i = 0; i < h.form->MyLayoutsNode->childCount(); ++i) {
            names.push_back(h.form->MyLayoutsNode->child(i)->text(0).toStdString());
        }
        return names;
    }

    MainFormHarness h;
    std::vector<std::string> shown;       // object names of the dialogs shown
    std::function<int(QDialog&)> answer;  // none: Cancel
    bool yes = false;                     // the answer to questions
};

// ---------------------------------------------------------------------------------------------
// Settings edits of a key

TEST_F(MainFormDialogs, EditsOfAnUnassignedKeySayWhyAndOpenNoDialog) {
    // A key with kaDefault refuses every settings edit with a message and opens no dialog; both
    // mouse commands give the same text.
    TMainForm& form = Create(kaDefault);
    form.ModifiersMenuClick();
    form.mnuMacroClick();
    form.mnuArrowWithMouseClick(form.mnuScrollWithMouse);
    form.mnuActionsWithMouseClick();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(h.messages,
              (std::vector<QString>{"Please assign a key before adding modifiers.",
                                    "Please assign a key before creating a macro",
                                    "Please assign a key before configuring mouse actions",
                                    "Please assign a key before configuring mouse actions"}));
}

TEST_F(MainFormDialogs, EditsWithoutASelectedKeyDoNothing) {
    TMainForm& form = Create(kaDefault);
    // With no key selected (-1), even clear assignment does nothing and asks nothing.
    form.SelectedKey = -1;
    form.ModifiersMenuClick();
    form.mnuClearAssignmentClick();
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(h.messages.empty());
}

TEST_F(MainFormDialogs, AcceptedModifiersAreSavedAtOnce) {
    TMainForm& form = Create(kaBacklight);
    // Ctrl plus normal mode turns the key into kaKeyWithModifiers with intsetting1 1, while
    // keyCode 4 survives.
    answer = [&form](QDialog&) {
        form.ModifiersForm->CTRL->setChecked(true);
        form.ModifiersForm->NormalMode->setChecked(true);
        return static_cast<int>(QDialog::Accepted);
    };
    form.ModifiersMenuClick();
    EXPECT_EQ(shown, std::vector<std::string>{"ModifiersForm"});
    EXPECT_EQ(Key().action, kaKeyWithModifiers);
    EXPECT_EQ(Key().intsetting1, 1);
    // Modified being false shows the layout was saved, and the file confirms it.
    EXPECT_FALSE(Layout().Modified);  // written
    EXPECT_EQ(StoredKey().action, kaKeyWithModifiers);
    EXPECT_EQ(StoredKey().keyCode, 4);
}

TEST_F(MainFormDialogs, CancelledDialogChangesNothing) {
    // No answer is set, so both dialogs are cancelled and the file stays byte-identical.
    TMainForm& form = Create(kaKey);
    const std::string before = ReadFile(WorkFile());
    form.ModifiersMenuClick();
    form.mnuMacroClick();
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(Key().action, kaKey);
    EXPECT_EQ(ReadFile(WorkFile()), before);
}

TEST_F(MainFormDialogs, MacroEditorIsFilledFromTheKeyAndItsTextStored) {
    TMainForm& form = Create(kaKey);
    // The dialog is prefilled from strsetting1, and the label is built from desc "A". Stored line
    // breaks become "\r\n", and the clipboard option becomes intsetting1 1.
    answer = [&form](QDialog& dialog) {
        EXPECT_EQ(&dialog, form.frmMacroSettings);
        EXPECT_EQ(form.frmMacroSettings->mMacro->toPlainText(), "old text");
        EXPECT_EQ(form.frmMacroSettings->labMacroKey->text(), "A key");
        form.frmMacroSettings->mMacro->setPlainText("line one\nline two");
        form.frmMacroSettings->PasteUsingClipboard->setChecked(true);
        return static_cast<int>(QDialog::Accepted);
    };
    form.mnuMacroClick();
    EXPECT_EQ(StoredKey().action, kaMacro);
    EXPECT_EQ(StoredKey().strsetting1, "line one\r\nline two");
    EXPECT_EQ(StoredKey().intsetting1, 1);
}

// A mouse mode would make a consumer key send a keyboard code ("Brightness Down" would become
// F21): refused, the key keeps what it sends and its picture.
TEST_F(MainFormDialogs, AKeyThatIsNotPlainIsRefusedAMouseModeAndKeepsItsPicture) {
    TMainForm& form = Create(kaKey);
    // keyType 3 makes the key not a plain key.
    Key().keyType = 3;
    Key().keyCode = 0x70;
    TTandemicDeviceView* view = form.Tandemic->CurrentView();
    ASSERT_NE(view, nullptr);
    TDeviceRegion& region = view->Regions[kKey];
    // A non-zero x means the key has a place on the picture, so it gets a cached face.
    ASSERT_NE(region.x, 0);
    form.ResetKeyFaces();
    form.RedrawLayout();
    const RgbaImage* before = region.faceCache;
    ASSERT_NE(before, nullptr);

    // Even an accepting answer is never used: no dialog opens. The type, the action and the very
    // same face pointer stay.
    answer = [](QDialog&) { return static_cast<int>(QDialog::Accepted); };
    form.mnuArrowWithMouseClick(form.mnuArrowWithMouse);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(h.messages, std::vector<QString>{kAssignPlainKeyBeforeMouseMode});
    EXPECT_EQ(Key().keyType, 3);
    EXPECT_EQ(Key().action, kaKey);
    EXPECT_EQ(region.faceCache, before);
}

TEST_F(MainFormDialogs, PresetEditModeLetsTheKeyMenuChangeAPresetAndWriteItsFile) {
    h.UsePrivateProgramFolder();
    TMainForm& form = Create();
    Select("QWERTY");
    TTandemicLayout& qwerty = Layout("QWERTY");
    const std::string file = form.Tandemic->LayoutFileName(qwerty);
    const std::string before = ReadFile(file);
    const int key = 6;  // a physical key of the preset
    ASSERT_NE(qwerty.Items[key].action, kaDefault);
    form.SelectedKey = key;
    // Preset edit mode lets the key menu change a preset: Shift is stored as intsetting3 1, and
    // both the object and the rewritten file show it.
    form.PresetEditMode = true;
    answer = [&form](QDialog&) {
        form.ModifiersForm->SHIFT->setChecked(true);
        return static_cast<int>(QDialog::Accepted);
    };
    form.ModifiersMenuClick();
    EXPECT_EQ(shown, std::vector<std::string>{"ModifiersForm"});
    EXPECT_TRUE(h.messages.empty());
    EXPECT_EQ(qwerty.Items[key].intsetting3, 1);
    TTandemicLayout stored;
    stored.LoadFromFile(file);
    EXPECT_EQ(stored.Items[key].intsetting3, 1);
    EXPECT_NE(ReadFile(file), before);
}

TEST_F(MainFormDialogs, MouseModeDialogFollowsTheSender) {
    TMainForm& form = Create(kaToggleScrollWithMouse);
    // The dialog takes its caption from the sender and preselects Toggle for a toggle action.
    // Choosing Shift yields kaShiftScrollWithMouse.
    answer = [&form](QDialog&) {
        EXPECT_EQ(form.frmMouseActionSettings->labMouseActionName->text(), "Scroll with Mouse");
        EXPECT_TRUE(form.frmMouseActionSettings->rbToggle->isChecked());
        form.frmMouseActionSettings->rbShift->setChecked(true);
        return static_cast<int>(QDialog::Accepted);
    };
    form.mnuArrowWithMouseClick(form.mnuScrollWithMouse);
    EXPECT_EQ(StoredKey().action, kaShiftScrollWithMouse);
    EXPECT_EQ(StoredKey().intsetting1, 10);  // 0 shows as 10
    EXPECT_EQ(StoredKey().keyType, 1);
}

TEST_F(MainFormDialogs, ClearInActionsWithMouseKeepsTheSettings) {
    TMainForm& form = Create(kaShiftActionsWithMouse);
    // Button3 clears inside the dialog. The key falls back to kaKey, yet strsetting3 and
    // intsetting1 are still stored.
    answer = [&form](QDialog&) {
        EXPECT_FALSE(form.frmActionsWithMouse->Cleared);
        EXPECT_EQ(form.frmActionsWithMouse->cmbActionsWithMouseUp->currentText(), "old text");
        form.frmActionsWithMouse->cmbActionsWithMouseLeft->setEditText("{left}");
        form.frmActionsWithMouse->Button3->click();
        return form.frmActionsWithMouse->result();
    };
    form.mnuActionsWithMouseClick();
    EXPECT_EQ(StoredKey().action, kaKey);
    EXPECT_EQ(StoredKey().strsetting3, "{left}");
    EXPECT_EQ(StoredKey().intsetting1, 10);
}

TEST_F(MainFormDialogs, KeyMenuTicksTheKeysPcSideAction) {
    TMainForm& form = Create(kaShiftArrowWithMouse);
    // A stale tick is set first to show that the popup resets every mouse or macro entry from the
    // key's action.
    form.mnuMacro->setChecked(true);
    form.KeysPopupPopup();
    EXPECT_FALSE(form.mnuMacro->isChecked());
    EXPECT_TRUE(form.mnuArrowWithMouse->isChecked());
    EXPECT_FALSE(form.mnuScrollWithMouse->isChecked());
    EXPECT_FALSE(form.mnuActionsWithMouse->isChecked());
}

TEST_F(MainFormDialogs, ClearAssignmentOfAPlainKeyAsksNothing) {
    TMainForm& form = Create(kaKey);
    // A plain key is cleared without a dialog: action, key code and description all reset.
    form.mnuClearAssignmentClick();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(StoredKey().action, kaDefault);
    EXPECT_EQ(StoredKey().keyCode, 0);
    EXPECT_EQ(StoredKey().desc, "");
}

TEST_F(MainFormDialogs, ClearAssignmentOfAMacroKeyAsks) {
    TMainForm& form = Create(kaMacro);
    const std::string before = ReadFile(WorkFile());
    // First round: no answer means no change and an untouched file. The button's caption names the
    // action being cleared.
    form.mnuClearAssignmentClick();  // "No Change"
    EXPECT_EQ(shown, std::vector<std::string>{"frmClearAssignment"});
    EXPECT_EQ(form.frmClearAssignment->bClearAction->text(), "Clear \"Macro\"");
    EXPECT_EQ(ReadFile(WorkFile()), before);

    answer = [&form](QDialog&) {
        // Clearing the action returns the key to kaKey and keeps its text and key code.
        form.frmClearAssignment->bClearAction->click();
        return form.frmClearAssignment->result();
    };
    form.mnuClearAssignmentClick();
    EXPECT_EQ(StoredKey().action, kaKey);
    EXPECT_EQ(StoredKey().strsetting1, "old text");
    EXPECT_EQ(StoredKey().keyCode, 4);

    // Set in memory only, so the next round starts again from a macro key; unassigning then resets
    // it fully.
    Key().action = kaMacro;
    answer = [&form](QDialog&) {
        form.frmClearAssignment->bUnassignKey->click();
        return form.frmClearAssignment->result();
    };
    form.mnuClearAssignmentClick();
    EXPECT_EQ(StoredKey().action, kaDefault);
    EXPECT_EQ(StoredKey().keyCode, 0);
}

// ---------------------------------------------------------------------------------------------
// New, edit, delete, import

TEST_F(MainFormDialogs, NewLayoutProposesANameAndBecomesTheFirstOfMyLayouts) {
    TMainForm& form = Create();
    Select("QWERTY");
    // From a preset the dialog proposes "<name> - Custom" and copies from it. The new layout comes
    // first in My Layouts and is current.
    answer = [&form](QDialog&) {
        EXPECT_EQ(form.frmNewLayout->edLayoutName->text(), "QWERTY - Custom");
        EXPECT_EQ(form.frmNewLayout->cmbCopyFrom->currentText(), "QWERTY");
        EXPECT_EQ(form.frmNewLayout->cmbKeySet->currentText(), "Standard");
        form.frmNewLayout->Button1->click();
        return form.frmNewLayout->result();
    };
    form.bNewLayout->click();
    EXPECT_EQ(MyLayouts(), (std::vector<std::string>{"QWERTY - Custom", "Work"}));
    EXPECT_EQ(form.CurrentLayoutName(), "QWERTY - Custom");
    EXPECT_TRUE(fs::exists(h.productFolder() + "QWERTY - Custom.tandemiclayout"));
    // A copy of the preset's definitions.
    EXPECT_EQ(Layout("QWERTY - Custom").Items[6].keyCode, Layout("QWERTY").Items[6].keyCode);
}

TEST_F(MainFormDialogs, NewLayoutThatCannotBeWrittenSaysSo) {
    TMainForm& form = Create();
    // A file of another product under the proposed name is never overwritten.
    TTandemicLayout other;
    other.deviceType = "Tandemic Glide";
    other.SaveToFile(h.productFolder() + "Work - Custom.tandemiclayout");
    answer = [](QDialog& dialog) {
        static_cast<TfrmNewLayout&>(dialog).Button1->click();
        return dialog.result();
    };
    form.NewLayout();
    EXPECT_EQ(MyLayouts(), std::vector<std::string>{"Work"});
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].toStdString(), "The layout \"Work - Custom\" cannot be created in \"" +
                                               h.productFolder() + "\": File exists.");
}

TEST_F(MainFormDialogs, RenameMovesTheFileAndTheLayer) {
    TMainForm& form = Create();
    Layout().Layer = kLayerRed;
    answer = [&form](QDialog&) {
        // The surrounding spaces are trimmed. The file is moved, and the layer file now names
        // "Play" on Red.
        form.frmEditLayout->edLayoutName->setText(" Play ");
        form.frmEditLayout->Button1->click();
        return form.frmEditLayout->result();
    };
    form.mnuEditLayoutClick();
    EXPECT_EQ(MyLayouts(), std::vector<std::string>{"Play"});
    EXPECT_EQ(form.CurrentLayoutName(), "Play");
    EXPECT_FALSE(fs::exists(WorkFile()));
    EXPECT_TRUE(fs::exists(h.productFolder() + "Play.tandemiclayout"));
    const auto layers = nlohmann::json::parse(ReadFile(h.productFolder() + "Tandemic Crest.json"));
    EXPECT_EQ(layers["FN_Red"], "Play");
}

TEST_F(MainFormDialogs, RenameThatFailsKeepsEverything) {
    TMainForm& form = Create();
    // An unlisted file under the new name.
    TTandemicLayout other;
    other.deviceType = "Tandemic Glide";
    other.SaveToFile(h.productFolder() + "Play.tandemiclayout");
    answer = [&form](QDialog&) {
        form.frmEditLayout->edLayoutName->setText("Play");
        form.frmEditLayout->Button1->click();
        return form.frmEditLayout->result();
    };
    form.mnuEditLayoutClick();
    EXPECT_EQ(MyLayouts(), std::vector<std::string>{"Work"});
    EXPECT_EQ(form.CurrentLayoutName(), "Work");
    EXPECT_TRUE(fs::exists(WorkFile()));
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0], "The layout \"Work\" cannot be renamed to \"Play\": File exists.");
}

TEST_F(MainFormDialogs, KeySetChosenInTheEditDialogIsKept) {
    TMainForm& form = Create();
    // Since "Gone" is not a loaded key set, the dialog falls back to "Standard"; accepting stores
    // that both in memory and in the file.
    Layout().keySet = "Gone";  // not loaded: the dialog offers "Standard"
    answer = [&form](QDialog&) {
        EXPECT_EQ(form.frmEditLayout->cmbKeySets->currentText(), "Standard");
        form.frmEditLayout->Button1->click();
        return form.frmEditLayout->result();
    };
    form.mnuEditLayoutClick();
    EXPECT_EQ(Layout().keySet, "Standard");
    TTandemicLayout stored;
    stored.LoadFromFile(WorkFile());
    EXPECT_EQ(stored.keySet, "Standard");
}

TEST_F(MainFormDialogs, DeleteAsksFirstAndNeverTouchesPresets) {
    TMainForm& form = Create();
    // With yes false the question is asked and nothing is deleted. A preset is then neither asked
    // about nor removed.
    form.bDeleteLayout->click();
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0], "Do you want to delete the profile named \"Work\"?");
    EXPECT_TRUE(fs::exists(WorkFile()));
    EXPECT_EQ(MyLayouts(), std::vector<std::string>{"Work"});

    yes = true;
    form.bDeleteLayoutClick();
    EXPECT_FALSE(fs::exists(WorkFile()));
    EXPECT_TRUE(MyLayouts().empty());
    EXPECT_EQ(form.Tandemic->FindLayout("Work"), nullptr);
    EXPECT_NE(form.CurrentLayoutName(), "Work");

    Select("QWERTY");
    h.messages.clear();
    form.bDeleteLayoutClick();
    EXPECT_TRUE(h.messages.empty());
    EXPECT_NE(form.Tandemic->FindLayout("QWERTY"), nullptr);
}

TEST_F(MainFormDialogs, ADeletedLayoutsSpecialKeysStopAtOnce) {
    TMainForm& form = Create(kaMacro);
    // Puts Work alone on Default and rebuilds the table, so the key's code maps to its macro.
    form.Tandemic->ClearLayer(kLayerDefault);
    Layout().Layer = kLayerDefault;
    form.Tandemic->SaveLayerAssignment();
    form.Tandemic->RebuildKeyTable();
    const size_t vk = 65;  // keyCode 4 sends A
    ASSERT_EQ(form.Tandemic->KeyTable[vk].action, kaMacro);
    const std::string layerFile = h.productFolder() + "Tandemic Crest.json";
    const std::string layers = ReadFile(layerFile);

    yes = true;
    // Deleting stops the macro in the key table at once, while the layer file stays
    // byte-identical.
    form.bDeleteLayoutClick();
    ASSERT_EQ(form.Tandemic->FindLayout("Work"), nullptr);
    EXPECT_NE(form.Tandemic->KeyTable[vk].action, kaMacro);
    EXPECT_EQ(ReadFile(layerFile), layers);  // the layer file is left as it was
}

TEST_F(MainFormDialogs, RenameAndDeleteOutliveAReloadWhileTheirDialogIsOpen) {
    // A second start installing a file reloads the layouts under an open dialog.
    TMainForm& form = Create();
    // The handler reloads the layouts before answering, so the rename, and later the delete, must
    // still reach the layout afterwards.
    answer = [&form](QDialog&) {
        form.MenuItem20->trigger();
        form.frmEditLayout->edLayoutName->setText("Job");
        return static_cast<int>(QDialog::Accepted);
    };
    form.mnuEditLayoutClick();
    EXPECT_TRUE(fs::exists(h.productFolder() + "Job.tandemiclayout"));
    EXPECT_FALSE(fs::exists(WorkFile()));
    EXPECT_EQ(MyLayouts(), std::vector<std::string>{"Job"});

    Select("Job");
    form.AskYesNoHandler = [&form](const QString&) {
        form.MenuItem20->trigger();
        return true;
    };
    form.bDeleteLayoutClick();
    EXPECT_FALSE(fs::exists(h.productFolder() + "Job.tandemiclayout"));
    EXPECT_TRUE(MyLayouts().empty());
    EXPECT_EQ(form.Tandemic->FindLayout("Job"), nullptr);
}

TEST_F(MainFormDialogs, ImportListsTheLayoutAndKeepsTheSpecialKeys) {
    TMainForm& form = Create(kaMacro);
    // Work's macro key works on the Default layer.
    form.Tandemic->ClearLayer(kLayerDefault);
    Layout().Layer = kLayerDefault;
    form.Tandemic->SaveLayerAssignment();
    form.MenuItem20->trigger();  // re-load
    const size_t vk = 65;        // keyCode 4 sends A
    ASSERT_EQ(form.Tandemic->KeyTable[vk].action, kaMacro);

    // No name is set, yet it is listed as "Shared", the file's stem. After install, Loading is
    // cleared and the macro key still works.
    TTandemicLayout imported;
    imported.keySet = "Standard";
    imported.deviceType = kCrest;
    const std::string file = h.homePath() + "Downloads/Shared.tandemiclayout";
    ASSERT_TRUE(imported.SaveToFile(file));
    form.OpenLayoutFileHandler = [&file] { return QString::fromStdString(file); };
    form.MenuItem8->trigger();
    EXPECT_EQ(h.messages, std::vector<QString>{"Layout Successfully Installed!"});
    EXPECT_EQ(MyLayouts(), (std::vector<std::string>{"Shared", "Work"}));
    EXPECT_FALSE(form.Tandemic->Loading);
    // The table is built again once the layers are read back.
    EXPECT_EQ(form.Tandemic->KeyTable[vk].action, kaMacro);

    // A missing file reports its path and the system error, and Loading is cleared again.
    form.InstallLayoutFile(h.homePath() + "Downloads/missing.tandemiclayout");
    EXPECT_EQ(h.messages.back().toStdString(),
              "The file \"" + h.homePath() +
                  "Downloads/missing.tandemiclayout\" cannot be read: No such file or directory");
    EXPECT_FALSE(form.Tandemic->Loading);
}

// After an import the picture and the list show the layers as read back from the layer file:
// the same picture a click on the current row draws.
TEST_F(MainFormDialogs, ImportDrawsThePictureInTheColoursOfTheLayers) {
    TMainForm& form = Create();
    // Run with Work on Default and on Blue; each pass reloads so the layers come from the layer
    // file.
    for (const int32_t layer : {kLayerDefault, kLayerBlue}) {
        SCOPED_TRACE(layer);
        form.Tandemic->ClearLayerAssignments();
        Layout().Layer = layer;
        form.Tandemic->SaveLayerAssignment();
        form.MenuItem20->trigger();  // re-load
        Select("Work");

        TTandemicLayout imported;
        imported.keySet = "Standard";
        imported.deviceType = kCrest;
        // Listed after Work, which the list then shows first.
        const std::string file = h.homePath() + "Downloads/Zed.tandemiclayout";
        ASSERT_TRUE(imported.SaveToFile(file));
        form.InstallLayoutFile(file);
        ASSERT_EQ(h.messages.back(), "Layout Successfully Installed!");
        const TTandemicLayout* current = form.CurrentLayout();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->Layer, form.Tandemic->FindLayout(current->name)->Layer);
        const QImage shown = form.imgLayout->Picture;
        ASSERT_FALSE(shown.isNull());

        // Clearing the current row first makes Select a real change, which redraws the picture for
        // comparison.
        form.LayoutsTree->setCurrentItem(nullptr);
        Select(current->name);
        EXPECT_EQ(shown, form.imgLayout->Picture) << "current: " << current->name;
        // Removed so the next pass installs the same file afresh.
        fs::remove(h.productFolder() + "Zed.tandemiclayout");
    }
}

// ---------------------------------------------------------------------------------------------
// Product choice

TEST_F(MainFormDialogs, ProductChoiceLoadsTheProductAndMovesOldLayouts) {
    TMainForm& form = Create();
    ASSERT_TRUE(form.Settings.StoredDeviceType.empty());
    const std::string root = h.homePath() + ".tandemic3/";
    // Two files left in the old root folder trigger the import question, which lists them one per
    // line.
    for (const char* name : {"a", "b"}) {
        TTandemicLayout old;
        old.SaveToFile(root + name + ".tandemiclayout");
    }
    yes = true;
    answer = [&form](QDialog&) {
        form.ChangeProductForm->Images[0]->setFocus();
        // The first image is the Crest, as the stored device type then shows. The old files are
        // moved out of the root and listed before Work.
        form.ChangeProductForm->ImageClick(0);
        return form.ChangeProductForm->result();
    };
    form.ChangeProductBtn->trigger();
    ASSERT_EQ(h.messages.size(), 2u);
    EXPECT_EQ(h.messages[0],
              "Existing user layouts have been detected from a previous software version.  Would "
              "you like to import them now?\n\na.tandemiclayout\nb.tandemiclayout\n");
    EXPECT_EQ(h.messages[1].left(17), "Import complete!\n");
    EXPECT_EQ(MyLayouts(), (std::vector<std::string>{"a", "b", "Work"}));
    EXPECT_EQ(form.Settings.StoredDeviceType, kCrest);
    EXPECT_FALSE(fs::exists(root + "a.tandemiclayout"));
}

TEST_F(MainFormDialogs, ProductChoiceClosedChangesNothing) {
    TMainForm& form = Create();
    TTandemicLayout old;
    old.SaveToFile(h.homePath() + ".tandemic3/a.tandemiclayout");
    // No answer closes the chooser: no question is asked, and the stored type and device stay as
    // they were.
    form.ChangeProductBtnClick();
    EXPECT_EQ(shown, std::vector<std::string>{"ChangeProductForm"});
    EXPECT_TRUE(h.messages.empty());
    EXPECT_TRUE(form.Settings.StoredDeviceType.empty());
    EXPECT_EQ(form.DeviceType(), kCrest);
}

TEST_F(MainFormDialogs, ChoosingAnotherProductSwitchesItsLayouts) {
    TMainForm& form = Create();
    answer = [&form](QDialog&) {
        // The second image switches to the Glide: no user layouts yet, and QWERTY is reloaded for
        // that product.
        form.ChangeProductForm->ImageClick(1);
        return form.ChangeProductForm->result();
    };
    form.ChangeProductBtnClick();
    EXPECT_EQ(form.DeviceType(), "Tandemic Glide");
    EXPECT_EQ(form.Settings.StoredDeviceType, "Tandemic Glide");
    EXPECT_TRUE(MyLayouts().empty());
    EXPECT_NE(form.Tandemic->FindLayout("QWERTY"), nullptr);
    EXPECT_EQ(form.Tandemic->FindLayout("QWERTY")->deviceType, "Tandemic Glide");
}

}  // namespace
