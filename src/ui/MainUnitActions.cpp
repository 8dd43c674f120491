// The key menu and the settings edits of the selected key: modifiers, macro, the three mouse
// modes and clearing. Also the creation of the area's dialogs and their modal seams.

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <cerrno>

#include "AtomicFileWrite.h"
#include "FormActionsWithMouse.h"
#include "FormMacroSettings.h"
#include "FormMouseActionSettings.h"
#include "FormNewLayout.h"
#include "KeyActionEdits.h"
#include "MainUnit.h"
#include "ModifiersUnit.h"
#include "changeproductunit.h"
#include "formclearassignment.h"
#include "formeditlayout.h"
#include "formnewprofile.h"

namespace tandemic {

void TMainForm::InitDialogs() {
    // Each is built when it is first opened: most runs open none of them.
    frmNewProfile.SetMaker([this] { return new TfrmNewProfile(this); });
    frmNewLayout.SetMaker([this] { return new TfrmNewLayout(this); });
    frmMacroSettings.SetMaker([this] { return new TfrmMacroSettings(this); });
    frmActionsWithMouse.SetMaker([this] { return new TfrmActionsWithMouse(this); });
    frmMouseActionSettings.SetMaker([this] { return new TfrmMouseActionSettings(this); });
    // The edit-layout dialog gets a raw pointer to the form's own Tandemic object, taken when the
    // dialog is built.
    frmEditLayout.SetMaker([this] {
        auto* dialog = new TfrmEditLayout(this);
        dialog->Tandemic = Tandemic.get();
        return dialog;
    });
    frmClearAssignment.SetMaker([this] { return new TfrmClearAssignment(this); });
    ModifiersForm.SetMaker([this] { return new TModifiersForm(this); });
    ChangeProductForm.SetMaker([this] {
        auto* dialog = new TChangeProductForm(this);
        // The product pictures are loaded once, when the dialog is first built.
        dialog->LoadPictures(ResourcePath + "pictures/products/");
        // Choosing a product only sets Settings.DeviceType here.
        dialog->OnProductChosen = [this](const std::string& product) {
            Settings.DeviceType = product;
        };
        dialog->OnImportOldLayouts = [this] { ImportOldLayouts(); };
        return dialog;
    });
    OpenDialogLayout.SetMaker([this] {
        auto* dialog = new QFileDialog(this, "Import Key Layout");
        dialog->setObjectName("OpenDialogLayout");
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setDefaultSuffix("tandemiclayout");
        dialog->setNameFilters({"Tandemic Layouts (*.tandemiclayout)", "All Files (*)"});
        return dialog;
    });

    // The key menu ticks the entry of the key's PC-side action.
    for (QAction* item : {mnuMacro, mnuArrowWithMouse, mnuScrollWithMouse, mnuActionsWithMouse}) {
        item->setCheckable(true);
    }
    // The ticks are set just before the menu appears, so they follow the key selected at that
    // moment.
    connect(KeysPopup, &QMenu::aboutToShow, this, [this] { KeysPopupPopup(); });
    connect(ModifiersMenu, &QAction::triggered, this, [this] { ModifiersMenuClick(); });
    connect(mnuMacro, &QAction::triggered, this, [this] { mnuMacroClick(); });
    // The arrow and scroll entries share one handler, which tells them apart by the action passed
    // in.
    connect(mnuArrowWithMouse, &QAction::triggered, this,
            [this] { mnuArrowWithMouseClick(mnuArrowWithMouse); });
    connect(mnuScrollWithMouse, &QAction::triggered, this,
            [this] { mnuArrowWithMouseClick(mnuScrollWithMouse); });
    connect(mnuActionsWithMouse, &QAction::triggered, this, [this] { mnuActionsWithMouseClick(); });
    connect(mnuClearAssignment, &QAction::triggered, this, [this] { mnuClearAssignmentClick(); });

    connect(bNewLayout, &QPushButton::clicked, this, [this] { bNewLayoutClick(); });
    connect(bDeleteLayout, &QPushButton::clicked, this, [this] { bDeleteLayoutClick(); });
    connect(mnuEditLayout, &QAction::triggered, this, [this] { mnuEditLayoutClick(); });
    connect(MenuItem8, &QAction::triggered, this, [this] { MenuItem8Click(); });
    connect(ChangeProductBtn, &QAction::triggered, this, [this] { ChangeProductBtnClick(); });
}

// Runs a dialog modally, unless DialogHandler is set: then the handler takes the dialog and its
// return value stands in for the exec() result, so callers compare it with QDialog::Accepted
// either way.
int TMainForm::ExecDialog(QDialog& dialog) {
    if (DialogHandler) return DialogHandler(dialog);
    return dialog.exec();
}

// Returns true only when the Yes button was clicked. Escape maps to the No button, and closing the
// box leaves no Yes click, so both count as no. When AskYesNoHandler is set, it gets only the text
// and its answer is returned.
bool TMainForm::AskQuestion(const QString& caption, const QString& text, const QString& noCaption) {
    if (AskYesNoHandler) return AskYesNoHandler(text);
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton,
                    isVisible() ? this : nullptr);
    QPushButton* yes = box.addButton("Yes", QMessageBox::YesRole);
    QPushButton* no = box.addButton(noCaption, QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

// Null while no key is selected (SelectedKey is -1) or the index is outside the layout's items.
// Otherwise it is the current layout, which may itself be null.
TTandemicLayout* TMainForm::SelectedKeyLayout() const {
    if (SelectedKey < 0 || SelectedKey >= kLayoutItemCount) return nullptr;
    return CurrentLayout();
}

// Builds the message from the layout's name, the file Tandemic would write it to, and the system
// reason for the error code.
std::string TMainForm::LayoutSaveFailure(const TTandemicLayout& layout, int error) const {
    return WithSystemReason("The layout \"" + layout.name + "\" cannot be saved to \"" +
                                Tandemic->LayoutFileName(layout) + "\"",
                            error);
}

// Returns nothing when the save succeeded or was skipped for a preset. Returns the failure text
// only when SaveLayout fails.
std::optional<std::string> TMainForm::SaveEditedLayout(TTandemicLayout& layout) {
    // A preset outside preset edit mode shows the change until it is reloaded.
    if (layout.IsPreset && !PresetEditMode) return std::nullopt;
    if (Tandemic->SaveLayout(layout)) return std::nullopt;
    // errno is read right after the failed SaveLayout, before any other call can overwrite it.
    return LayoutSaveFailure(layout, errno);
}

// Marks the layout modified and saves it. It then drops the key's cached face so that one key is
// painted again, and repaints the tree and the layout.
void TMainForm::FinishKeyEdit(TTandemicLayout& layout, int32_t key) {
    layout.Modified = true;
    const std::optional<std::string> failure = SaveEditedLayout(layout);
    // A macro or mouse mode makes the key send a keyboard code, which may show another picture.
    if (TTandemicDeviceView* view = Tandemic->CurrentView()) {
        // A null faceCache makes the view build this key's picture again. The key must index a
        // region of the current view.
        view->Regions[static_cast<size_t>(key)].faceCache = nullptr;
    }
    AssignmentsTree->viewport()->update();
    RedrawLayout();
    // The box stands over the changed key, which stays changed in this run.
    if (failure) ReportWriteFailure(*failure);
}

// Ticks the menu entries from the selected key's action; without a selected key the ticks stay as
// they were.
void TMainForm::KeysPopupPopup() {
    const TTandemicLayout* layout = SelectedKeyLayout();
    if (!layout) return;
    // Both the toggle and the shift variant of a mouse mode tick the same menu entry.
    const int32_t action = layout->Items[SelectedKey].action;
    mnuMacro->setChecked(action == kaMacro);
    mnuArrowWithMouse->setChecked(action == kaToggleArrowWithMouse ||
                                  action == kaShiftArrowWithMouse);
    mnuScrollWithMouse->setChecked(action == kaToggleScrollWithMouse ||
                                   action == kaShiftScrollWithMouse);
    mnuActionsWithMouse->setChecked(action == kaToggleActionsWithMouse ||
                                    action == kaShiftActionsWithMouse);
}

namespace {

// The layout and key an edit started on, found again after its dialog: anything may have
// reloaded the layouts while the dialog was open.
struct EditTarget {
    std::string LayoutName;
    // -1 stands for no key.
    int32_t Key = -1;
};

}  // namespace

// Returns true when the edit must stop: the layout is a preset and preset edit mode is off. Before
// returning it asks whether to base a new layout on the preset.
bool TMainForm::RefusePresetEdit(const TTandemicLayout& layout) {
    if (!layout.IsPreset || PresetEditMode) return false;
    AskPresetQuestion(layout);
    return true;
}

// Runs each key edit in this area. refusal returns a message, or null when the key may take the
// edit. fill loads the dialog from the key. apply writes the accepted dialog back into the key,
// which is then saved and redrawn by FinishKeyEdit.
void TMainForm::EditAssignedKey(const KeyEditRefusal& refusal, QDialog& dialog,
                                const std::function<void(const TTandemicLayoutItem&)>& fill,
                                const std::function<void(TTandemicLayoutItem&)>& apply) {
    TTandemicLayout* layout = SelectedKeyLayout();
    if (!layout || RefusePresetEdit(*layout)) return;
    // This reference is only used before any dialog opens. Afterwards the layout is found again by
    // name, because a reload may have replaced it.
    const TTandemicLayoutItem& item = layout->Items[SelectedKey];
    if (const char* message = refusal(item)) {
        // A key that holds a macro or mode it cannot run (an imported layout) can lose it here.
        if (!SpecialActionRuns(item)) {
            const EditTarget target{layout->name, SelectedKey};
            if (!AskYesNo(QString::fromStdString(ClearNotRunningQuestion(item)))) return;
            // The modal question may have let the layouts reload, hence the search by name.
            layout = Tandemic->FindLayout(target.LayoutName);
            if (!layout || (layout->IsPreset && !PresetEditMode)) return;
            ApplyClearAssignment(*layout, target.Key, ClearAssignmentChoice::ClearAction);
            // The key is reshown even if the save failed; ShowClearedKey reports the failure over
            // the picture.
            ShowClearedKey(target.Key, SaveEditedLayout(*layout));
            return;
        }
        ShowMessage(message);
        return;
    }
    // The layout name and key are kept before the dialog. The selected key may change while the
    // dialog is open, so apply uses target.Key, not SelectedKey.
    const EditTarget target{layout->name, SelectedKey};
    fill(item);
    // A cancelled dialog changes nothing.
    if (ExecDialog(dialog) != QDialog::Accepted) return;
    layout = Tandemic->FindLayout(target.LayoutName);
    // Preset edit mode may have been left while the dialog was open.
    if (!layout || (layout->IsPreset && !PresetEditMode)) return;
    // The accepted dialog is applied to the re-found layout's item at the saved key.
    apply(layout->Items[target.Key]);
    FinishKeyEdit(*layout, target.Key);
}

void TMainForm::ModifiersMenuClick() {
    EditAssignedKey(
        AssignedKeyRefusal(kAssignBeforeModifiers), *ModifiersForm,
        [this](const TTandemicLayoutItem& item) {
            ModifiersForm->Fill(ModifierChoiceFromItem(item));
        },
        [this](TTandemicLayoutItem& item) { ApplyModifierChoice(item, ModifiersForm->Choice()); });
}

void TMainForm::mnuMacroClick() {
    EditAssignedKey(
        MacroKeyRefusal, *frmMacroSettings,
        [this](const TTandemicLayoutItem& item) {
            // The dialog shows the key's current macro text, its clipboard flag and the virtual
            // key name of the key's code.
            const MacroChoice shown = MacroChoiceFromItem(item);
            frmMacroSettings->mMacro->setPlainText(QString::fromStdString(shown.Text));
            frmMacroSettings->PasteUsingClipboard->setChecked(shown.PasteUsingClipboard);
            frmMacroSettings->labMacroKey->setText(
                QString::fromStdString(KeyCodeVirtualKeyName(item.keyCode)));
        },
        [this](TTandemicLayoutItem& item) {
            // The macro text and the paste flag are read back from the dialog only after it was
            // accepted.
            ApplyMacroChoice(item,
                             MacroChoice{frmMacroSettings->mMacro->toPlainText().toStdString(),
                                         frmMacroSettings->PasteUsingClipboard->isChecked()});
        });
}

void TMainForm::mnuArrowWithMouseClick(QAction* sender) {
    // Only the scroll entry selects Scroll; any other sender, including the arrow entry, selects
    // Arrow.
    const MouseModeKind kind =
        sender == mnuScrollWithMouse ? MouseModeKind::Scroll : MouseModeKind::Arrow;
    EditAssignedKey(
        MouseModeKeyRefusal, *frmMouseActionSettings,
        [this, kind](const TTandemicLayoutItem& item) {
            frmMouseActionSettings->Fill(
                kind, QString::fromStdString(KeyCodeVirtualKeyName(item.keyCode)),
                MouseModeChoiceFromItem(item, kind));
            // FormShow runs after Fill, so the dialog prepares itself from the values just given
            // to it.
            frmMouseActionSettings->FormShow();
        },
        [this, kind](TTandemicLayoutItem& item) {
            ApplyMouseModeChoice(item, kind, frmMouseActionSettings->Choice());
        });
}

// Edits the Actions mouse mode through its own dialog, which takes no mode kind, unlike the arrow
// and scroll dialog.
void TMainForm::mnuActionsWithMouseClick() {
    EditAssignedKey(
        MouseModeKeyRefusal, *frmActionsWithMouse,
        [this](const TTandemicLayoutItem& item) {
            frmActionsWithMouse->Fill(QString::fromStdString(KeyCodeVirtualKeyName(item.keyCode)),
                                      MouseModeChoiceFromItem(item, MouseModeKind::Actions));
            frmActionsWithMouse->FormShow();
        },
        [this](TTandemicLayoutItem& item) {
            ApplyMouseModeChoice(item, MouseModeKind::Actions, frmActionsWithMouse->Choice());
        });
}

// Clears the selected key. When ClearAssignmentAsks is false the key is unassigned without a
// dialog. Otherwise the dialog's choice decides, and NoChange leaves the layout untouched.
void TMainForm::mnuClearAssignmentClick() {
    TTandemicLayout* layout = SelectedKeyLayout();
    if (!layout || RefusePresetEdit(*layout)) return;
    const EditTarget target{layout->name, SelectedKey};
    // Unassigning is the default when no dialog is needed.
    ClearAssignmentChoice choice = ClearAssignmentChoice::UnassignKey;
    if (ClearAssignmentAsks(layout->Items[SelectedKey])) {
        frmClearAssignment->bClearAction->setText(
            QString::fromStdString(ClearActionCaption(layout->Items[SelectedKey].action)));
        frmClearAssignment->FormShow();
        // The exec result is not used: the choice is read from the dialog itself.
        ExecDialog(*frmClearAssignment);
        choice = frmClearAssignment->Choice();
        layout = Tandemic->FindLayout(target.LayoutName);
        // The layout is dropped when it is gone or is a preset outside edit mode. Then nothing is
        // applied, but the key is still reshown.
        if (layout && layout->IsPreset && !PresetEditMode) layout = nullptr;
    }
    std::optional<std::string> failure;
    if (layout && choice != ClearAssignmentChoice::NoChange) {
        // Saving follows the change directly; a failure is only reported once the key is shown
        // again.
        ApplyClearAssignment(*layout, target.Key, choice);
        failure = SaveEditedLayout(*layout);
    }

    // Runs even when nothing was changed, so the picture and the tree again match the key.
    ShowClearedKey(target.Key, failure);
}

// Drops the key's cached face, redraws the layout and selects the key again.
void TMainForm::ShowClearedKey(int32_t key, const std::optional<std::string>& failure) {
    if (TTandemicDeviceView* view = Tandemic->CurrentView()) {
        view->Regions[static_cast<size_t>(key)].faceCache = nullptr;
    }
    ResetKeyFaces();
    RedrawLayout();
    // Showing the key's new state is no choice in the tree: without the flag the tree would
    // apply its entry to the key again, and "No Change" would change the key's description.
    IgnoreTreeChange = true;
    SelectKey(key);
    // Told over the picture that shows the change.
    if (failure) ReportWriteFailure(*failure);
}

}  // namespace tandemic
