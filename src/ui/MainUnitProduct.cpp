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
    // Kept at once: a run that ends without "Exit" must not ask for the product again.
    SaveSettings();
}

void TMainForm::ImportOldLayouts() {
    const std::string root = LayoutsRootFolder();
    const std::string target = ProductLayoutsFolder();
    // Only this product's files: another product's would vanish from every list in its folder.
    const std::vector<std::string> all = FindOldLayouts(root);
    const std::vector<std::string> names = OldLayoutsOfProduct(root, all, DeviceType());
    if (names.empty()) return;
    if (!AskQuestion(kImportLayoutsCaption, QString::fromStdString(OldLayoutsQuestion(names)),
                     "No")) {
        return;
    }
    const OldLayoutsMoveResult result = MoveOldLayouts(root, target, names);
    for (const std::string& name : result.Failed) DebugLog("layout not moved: " + root + name);
    const std::string message =
        OldLayoutsMoveMessage(result, root, target, all.size() - names.size());
    if (result.Failed.empty()) {
        ShowInformation(message);
    } else {
        ShowMessage(message);
    }
}

}  // namespace tandemic
