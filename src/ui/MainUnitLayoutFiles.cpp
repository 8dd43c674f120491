// New, edit (name and key set), delete and import of layouts.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidgetItemIterator>
#include <cerrno>

#include "AtomicFileWrite.h"
#include "FormNewLayout.h"
#include "KeyActionEdits.h"
#include "LayoutFileRules.h"
#include "MainUnit.h"
#include "TreeDrawUnit.h"
#include "classtandemickeyset.h"
#include "formeditlayout.h"

namespace tandemic {

namespace {

// Fills a key-set combo and selects the entry equal to wanted, letter case ignored; -1 when none.
int FillKeySets(QComboBox& combo, const TTandemicKeySetMgr* keySets, const std::string& wanted) {
    combo.clear();
    int match = -1;
    if (!keySets) return match;
    for (const auto& set : keySets->Sets) {
        const QString name = QString::fromStdString(set->name);
        if (match < 0 && name.compare(QString::fromStdString(wanted), Qt::CaseInsensitive) == 0) {
            match = combo.count();
        }
        combo.addItem(name);
    }
    combo.setCurrentIndex(match);
    return match;
}

// The node below a group that shows the layout; none when the tree has no such node. Found again
// after a modal dialog, during which a second start may have reloaded the layouts and refilled
// the tree.
QTreeWidgetItem* LayoutNode(QTreeWidget& tree, const TTandemicLayout* layout) {
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        if ((*it)->parent() != nullptr && NodeLayout(*it) == layout) return *it;
    }
    return nullptr;
}

// Clears a flag on every way out.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

void TMainForm::NewLayout() {
    pnAssignLayer->hide();
    frmNewLayout->Tandemic = Tandemic.get();

    std::string base;
    std::string keySet;
    if (const TTandemicLayout* selected = LayoutOfNode(LayoutsTree->currentItem())) {
        base = selected->name;
        keySet = selected->keySet;
    }
    if (keySet.empty()) keySet = kStandardKeySet;

    std::vector<std::string> names;
    Tandemic->ListLayoutNames(names);
    QComboBox& copyFrom = *frmNewLayout->cmbCopyFrom;
    copyFrom.clear();
    for (const std::string& name : names) copyFrom.addItem(QString::fromStdString(name));
    if (!base.empty()) {
        const int found = copyFrom.findText(QString::fromStdString(base), Qt::MatchFixedString);
        copyFrom.setCurrentIndex(found >= 0 ? found : 0);
    } else if (copyFrom.count() > 0) {
        copyFrom.setCurrentIndex(0);
    }

    frmNewLayout->edLayoutName->clear();
    if (base.empty()) base = kDefaultNewLayoutBase;
    frmNewLayout->edLayoutName->setText(
        QString::fromStdString(ProposeNewLayoutName(*Tandemic, base)));
    FillKeySets(*frmNewLayout->cmbKeySet, KeySetMgr.get(), keySet);

    frmNewLayout->FormShow();
    if (ExecDialog(*frmNewLayout) != QDialog::Accepted) return;
    TTandemicLayout* layout = Tandemic->CreateLayout(frmNewLayout->LayoutName,
                                                     frmNewLayout->CopyFrom, frmNewLayout->KeySet);
    if (!layout) {
        const int error = errno;
        ReportWriteFailure(WithSystemReason("The layout \"" + frmNewLayout->LayoutName +
                                                "\" cannot be created in \"" +
                                                ProductLayoutsFolder() + "\"",
                                            error));
        return;
    }
    LayoutsTree->setCurrentItem(InsertLayoutNode(MyLayoutsNode, 0, *layout));
}

void TMainForm::mnuEditLayoutClick() {
    QTreeWidgetItem* node = LayoutsTree->currentItem();
    TTandemicLayout* layout = LayoutOfNode(node);
    if (!layout) return;

    frmEditLayout->Tandemic = Tandemic.get();
    frmEditLayout->edLayoutName->setText(QString::fromStdString(layout->name));
    QComboBox& keySets = *frmEditLayout->cmbKeySets;
    if (FillKeySets(keySets, KeySetMgr.get(), layout->keySet) < 0) {
        const int standard = keySets.findText(kStandardKeySet, Qt::MatchFixedString);
        keySets.setCurrentIndex(standard >= 0 ? standard : 0);
    }
    frmEditLayout->OriginalName = layout->name;
    if (ExecDialog(*frmEditLayout) != QDialog::Accepted) return;

    // The dialog may have outlived the layout and its node (a reload while it was open).
    layout = Tandemic->FindLayout(frmEditLayout->OriginalName);
    node = LayoutNode(*LayoutsTree, layout);
    if (!layout || !node) return;
    const std::string newName = TrimName(frmEditLayout->edLayoutName->text().toStdString());
    if (newName != layout->name) {
        const std::string oldName = layout->name;
        const bool current = Tandemic->FindLayout(CurrentLayoutName()) == layout;
        if (!Tandemic->RenameLayout(*layout, newName)) {
            const int error = errno;
            ReportWriteFailure(WithSystemReason(
                "The layout \"" + oldName + "\" cannot be renamed to \"" + newName + "\"", error));
            return;
        }
        node->setText(0, QString::fromStdString(newName));
        node->setToolTip(0, QString::fromStdString(newName));
        if (current) SetCurrentLayout(newName);
        Tandemic->SaveLayerAssignment();
    }

    const std::string keySet = keySets.currentText().toStdString();
    // With no key sets loaded the combo is empty: nothing was chosen.
    if (!keySet.empty() && keySet != layout->keySet) {
        // Kept in the file at once and shown at once, like every other accepted edit.
        layout->keySet = keySet;
        const std::optional<std::string> failure = SaveEditedLayout(*layout);
        FillAssignmentsTree();
        ResetKeyFaces();
        RedrawLayout();
        if (failure) ReportWriteFailure(*failure);
    }
}

void TMainForm::bDeleteLayoutClick() {
    pnAssignLayer->hide();
    QTreeWidgetItem* node = LayoutsTree->currentItem();
    const TTandemicLayout* layout = LayoutOfNode(node);
    if (!layout || layout->IsPreset) return;
    const std::string name = layout->name;
    if (!AskQuestion(
            "Delete Profile?",
            QString::fromStdString("Do you want to delete the profile named \"" + name + "\"?"),
            "Cancel")) {
        return;
    }
    LastLayoutNode = nullptr;
    if (!Tandemic->DeleteLayout(name)) {
        const int error = errno;
        ReportWriteFailure(
            WithSystemReason("The layout \"" + name + "\" cannot be deleted", error));
        return;
    }
    // Its special keys must not fire any more; the layer file is left as it is.
    Tandemic->RebuildKeyTable();
    // The list, the current layout, the buttons and the picture as a start with the remaining
    // layouts shows them: removing the node alone could leave a group or nothing current.
    FillLayoutsTree();
}

void TMainForm::MenuItem8Click() {
    QString file;
    if (OpenLayoutFileHandler) {
        file = OpenLayoutFileHandler();
    } else if (ExecDialog(*OpenDialogLayout) == QDialog::Accepted &&
               !OpenDialogLayout->selectedFiles().isEmpty()) {
        file = OpenDialogLayout->selectedFiles().front();
    }
    if (!file.isEmpty()) InstallLayoutFile(file.toStdString());
}

void TMainForm::InstallLayoutFile(const std::string& fileName) {
    std::string message;
    bool installed = false;
    {
        // The layer file is not written while the lists are rebuilt.
        const FlagScope loading(Tandemic->Loading);
        const LayoutImportResult result =
            CopyLayoutFileIntoFolder(*Tandemic, fileName, ProductLayoutsFolder(), DeviceType());
        if (result.Installed) {
            DebugLog("layout installed: " + result.FileName);
            // A message of the listing lets the window paint: no node may show a layout let go.
            ClearLayoutsTree();
            Tandemic->LoadLayouts();
            FillLayoutsTree();
            Tandemic->LoadLayerAssignment(false);
            // The special keys of the layers: the table was rebuilt before the layers were read.
            Tandemic->RebuildKeyTable();
            installed = true;
            message = kImportSucceeded;
            // A macro or mouse mode on a key the PC cannot act on is kept as written, but the
            // user hears which keys' will not run.
            if (const TTandemicLayout* layout = Tandemic->FindLayout(result.LayoutName)) {
                if (const std::string note = NotRunningKeysNote(*layout); !note.empty()) {
                    message += "\n\n" + note;
                }
            }
        } else {
            message = result.Message;
        }
    }
    if (installed) {
        // The picture was drawn with the list, before the layers were read: the current layout's
        // colour follows the layer file only now.
        ResetKeyFaces();
        RedrawLayout();
        ShowInformation(message);
    } else {
        ShowMessage(message);
    }
}

}  // namespace tandemic
