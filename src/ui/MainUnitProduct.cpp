// The product choice and the one-time move of an older version's layouts.

#include "MainUnit.h"
#include "OldLayoutsMove.h"
#include "changeproductunit.h"

namespace tandemic {

void TMainForm::ChangeProductBtnClick() {
    // The dialog's picture click sets DeviceType and moves old layouts before it closes.
    if (ExecDialog(*ChangeProductForm) != QDialog::Accepted) return;
    Tandemic->LoadDevice(DeviceType());  // holds the loading flag while it runs
    Settings.StoredDeviceType = Settings.DeviceType;
}

void TMainForm::ImportOldLayouts() {
    const std::string root = LayoutsRootFolder();
    const std::string target = ProductLayoutsFolder();
    const std::vector<std::string> names = FindOldLayouts(root);
    if (names.empty()) return;
    if (!AskQuestion(kImportLayoutsCaption, QString::fromStdString(OldLayoutsQuestion(names)),
                     "No")) {
        return;
    }
    const OldLayoutsMoveResult result = MoveOldLayouts(root, target, names);
    for (const std::string& name : result.Failed) DebugLog("layout not moved: " + root + name);
    ShowMessage(OldLayoutsMoveMessage(result, root, target));
}

}  // namespace tandemic
