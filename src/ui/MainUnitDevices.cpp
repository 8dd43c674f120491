// The main window's device commands: "Save to Tandemic Devices", the firmware update and the
// hidden "Detect" of the Devices menu, and the key matrix file with its upload.

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>
#include <utility>

#include "ClassTandemicProgrammer.h"
#include "DetachedProcess.h"
#include "DeviceDialogFlows.h"
#include "DeviceRuns.h"
#include "FirmwareImages.h"
#include "FirmwareUpdateUnit.h"
#include "FormUploadMatrix.h"
#include "ILauncher.h"
#include "MainUnit.h"
#include "MatrixUpload.h"
#include "RFChannelUnit.h"
#include "SelectDevicesUnit.h"
#include "classtandemicmatrix.h"
#include "formtandemicsaveprogress.h"

namespace tandemic {

// Returns a handler tied to one dialog. When the window's own MessageHandler is set, every text
// goes there. Otherwise the text is shown in a blocking box parented to the dialog, so the box
// stacks above it. A text made of the version prefix plus a version, for example the prefix
// followed by a number, gets the information icon. The prefix followed exactly by
// kFirmwareVersionUnknown, and every other text, gets the warning icon.
std::function<void(const QString&)> TMainForm::DialogMessages(QWidget* dialog) {
    return [this, dialog](const QString& text) {
        if (MessageHandler) {
            MessageHandler(text);
        } else {
            // The device dialogs tell of failures, but for the version a half reports.
            const bool version = text.startsWith(kFirmwareVersionPrefix) &&
                                 text != QString(kFirmwareVersionPrefix) + kFirmwareVersionUnknown;
            const QMessageBox::Icon icon =
                version ? QMessageBox::Information : QMessageBox::Warning;
            QMessageBox box(icon, QApplication::applicationName(), text, QMessageBox::Ok, dialog);
            box.exec();
        }
    };
}

// Each device dialog is only registered here with a maker, so nothing is built at start. The save,
// firmware and RF dialogs all use the same canRun test.
void TMainForm::InitDevices() {
    // One busy flag is shared by every device run. MenuItem13Click reads it before letting the
    // firmware dialog enumerate the halves.
    DeviceBusy = std::make_shared<TDeviceBusy>();
    // The dialogs are built when first reached; none without a programmer.
    const auto canRun = [this] { return Programmer && Services.Sleeper != nullptr; };
    // The dialog gets a callback that gives the current view tab's caption. With no tabs it gives
    // an empty string, so currentIndex's -1 is never passed to tabText.
    SelectDevicesForm.SetMaker([this, canRun]() -> TSelectDevicesForm* {
        if (!canRun()) return nullptr;
        auto* dialog = new TSelectDevicesForm(
            *Programmer,
            [this] {
                return TabControl1->count() > 0 ? TabControl1->tabText(TabControl1->currentIndex())
                                                : QString();
            },
            this);
        dialog->MessageHandler = DialogMessages(dialog);
        return dialog;
    });
    // Built under the same condition as the other device dialogs. The save and firmware runs
    // dereference it together with Programmer and Services.Sleeper.
    frmTandemicSaveProgress.SetMaker([this, canRun]() -> TfrmTandemicSaveProgress* {
        return canRun() ? new TfrmTandemicSaveProgress(this) : nullptr;
    });
    FirmwareUpdateForm.SetMaker([this, canRun]() -> TFirmwareUpdateForm* {
        if (!canRun()) return nullptr;
        // The folder path is resolved once, when the dialog is built. The loader lambda captures
        // it by value and reads it on each call.
        const std::string imageFolder = FirmwareFolder(ResourcePath);
        // The folder is read at each opening: images added or removed meanwhile are seen.
        auto* dialog = new TFirmwareUpdateForm(
            *Programmer, *Services.Sleeper,
            [imageFolder] { return LoadFirmwareImages(imageFolder); },
            QString::fromStdString(imageFolder), this);
        dialog->MessageHandler = DialogMessages(dialog);
        return dialog;
    });
    RFChannelForm.SetMaker([this, canRun]() -> TRFChannelForm* {
        if (!canRun()) return nullptr;
        auto* dialog = new TRFChannelForm(*Programmer, this);
        dialog->MessageHandler = DialogMessages(dialog);
        return dialog;
    });
    // No canRun test here: the matrix upload starts an outside program and does not need the
    // programmer.
    frmUploadMatrix.SetMaker([this] {
        auto* dialog = new TfrmUploadMatrix(this);
        dialog->MessageHandler = DialogMessages(dialog);
        return dialog;
    });

    // The button and the Devices menu item run the same save.
    connect(btnSaveLayouts, &QPushButton::clicked, this, [this] { btnSaveLayoutsClick(); });
    connect(mnuSaveToDevices, &QAction::triggered, this, [this] { btnSaveLayoutsClick(); });
    connect(MenuItem13, &QAction::triggered, this, [this] { MenuItem13Click(); });
    connect(MenuItem15, &QAction::triggered, this, [this] { MenuItem15Click(); });
    connect(mnuSaveMatrix, &QAction::triggered, this, [this] { mnuSaveMatrixClick(); });
    connect(mnuSaveMatrix2, &QAction::triggered, this, [this] { mnuSaveMatrix2Click(); });
    connect(mnuUploadMatrix, &QAction::triggered, this, [this] { mnuUploadMatrixClick(); });
}

// Does nothing when the progress dialog cannot be made, so a run still reports progress without
// it.
void TMainForm::UpdateSaveProgress(const std::string& message, double percent) {
    if (frmTandemicSaveProgress) frmTandemicSaveProgress->Progress(message, percent);
}

// While the window is shown and not minimized but not yet exposed, notices are queued instead of
// shown. The first queued notice installs this form as an event filter on the window handle and
// arms a one-second fallback. ShowWaitingNotices then replays the queue once. After that, a
// visible tray icon that supports messages shows a 20-second balloon. Without one, a
// self-deleting, non-modal box is used.
void TMainForm::ShowDeviceNotice(const std::string& text) {
    if (!NoticesWaitOver && isVisible() && !isMinimized() && windowHandle() &&
        !windowHandle()->isExposed()) {
        // Only the first queued notice arms the filter and the timer; later ones are just
        // appended.
        if (WaitingNotices.empty()) {
            windowHandle()->installEventFilter(this);
            QTimer::singleShot(1000, this, [this] { ShowWaitingNotices(); });
        }
        WaitingNotices.push_back(text);
        return;
    }
    const QString message = QString::fromStdString(text);
    if (HasTray() && TrayIcon1 && TrayIcon1->isVisible() && QSystemTrayIcon::supportsMessages()) {
        TrayIcon1->showMessage("Tandemic", message, QSystemTrayIcon::Warning, 20000);
        return;
    }
    // Non-modal and deleted on close, so several notices can stay open without blocking the window
    // or leaking.
    auto* notice = new QMessageBox(QMessageBox::Warning, QApplication::applicationName(), message,
                                   QMessageBox::Ok, this);
    notice->setObjectName("DeviceNotice");
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setWindowModality(Qt::NonModal);
    notice->show();
}

// Runs at most once, from the timer or from whichever path calls it first. The flag is set before
// the replay so that ShowDeviceNotice shows each text instead of queueing it again.
void TMainForm::ShowWaitingNotices() {
    if (NoticesWaitOver) return;
    NoticesWaitOver = true;
    if (QWindow* window = windowHandle()) window->removeEventFilter(this);
    // std::exchange empties the queue before the loop, so the loop never walks a list that is
    // being changed.
    for (const std::string& text : std::exchange(WaitingNotices, {})) ShowDeviceNotice(text);
}

// Without the select dialog or a Tandemic there is nothing to save to, so the user is told no
// halves are found.
void TMainForm::btnSaveLayoutsClick() {
    if (!SelectDevicesForm || !Tandemic) {
        ShowMessage(NoHalvesText());
        return;
    }
    const TDeviceRunContext context{*Programmer, *Services.Sleeper, *DeviceBusy,
                                    *frmTandemicSaveProgress,
                                    [this](const std::string& text) { ShowMessage(text); }};
    // The chooser returns nullopt when the dialog is cancelled, and otherwise the checked devices.
    // MatchOnShow is set before every showing.
    SaveToDevices(context, *Tandemic, [this]() -> std::optional<std::vector<TDeviceTarget>> {
        SelectDevicesForm->MatchOnShow = 1;
        if (SelectDevicesForm->exec() != QDialog::Accepted) return std::nullopt;
        return SelectDevicesForm->CheckedDevices();
    });
}

void TMainForm::MenuItem13Click() {
    // The dialog only exists when Programmer and Services.Sleeper exist, so the dereferences below
    // depend on this check.
    if (!FirmwareUpdateForm) return;
    // The dialog enumerates the halves, which must not happen while a run has one open.
    if (DeviceBusy->Busy()) {
        ShowMessage(kDeviceBusyMessage);
        return;
    }
    if (FirmwareUpdateForm->exec() != QDialog::Accepted) return;
    // Copies: the update enumerates again and so replaces the programmer's lists.
    const std::vector<TDeviceTarget> targets = FirmwareUpdateForm->CheckedDevices();
    const TDeviceRunContext context{*Programmer, *Services.Sleeper, *DeviceBusy,
                                    *frmTandemicSaveProgress,
                                    [this](const std::string& text) { ShowMessage(text); }};
    UpdateFirmwareOfDevices(context, targets, FirmwareUpdateForm->SelectedFirmwareHex);
}

// Uses its own short-lived programmer rather than Programmer, so the shared device lists stay
// untouched. The output lists the count, then every name, then every path. For example, two halves
// give "Found Tandemic: 2", two name lines and two path lines.
void TMainForm::MenuItem15Click() {
    if (Services.Hid == nullptr || Services.Sleeper == nullptr) return;
    TTandemicProgrammer programmer(*Services.Hid, *Services.Sleeper);
    const int count = programmer.EnumerateDevices();
    if (count <= 0) {
        ShowMessage("No Tandemic Found");
        return;
    }
    std::string text = "Found Tandemic: " + std::to_string(count) + "\n";
    for (const std::string& name : programmer.Names) text += name + "\n";
    for (const std::string& path : programmer.Paths) text += path + "\n";
    ShowInformation(text);
}

// Uses the store's config folder when a store exists. Otherwise the path is derived from the home
// folder in the settings.
std::string TMainForm::MatrixFileName() const {
    return Store ? Store->ConfigFolder() + "matrix.dat" : MatrixFilePath(Config.HomeFolder);
}

// Reports only a failure. mnuSaveMatrix2Click also confirms a success with the path.
void TMainForm::mnuSaveMatrixClick() {
    if (!Tandemic) return;
    std::string error;
    CreateMatrixFile(*Tandemic, MatrixFileName(), error);
    if (!error.empty()) ShowMessage(error);
}

void TMainForm::mnuSaveMatrix2Click() {
    if (!Tandemic) return;
    std::string error;
    if (CreateMatrixFile(*Tandemic, MatrixFileName(), error)) {
        ShowInformation("Matrix file saved to \"" + MatrixFileName() + "\"");
    } else {
        ShowMessage(error);
    }
}

// The order of choice is: the path saved in the settings, then the uploader beside ExePath, then a
// search by name alone. The result is empty when all three fail.
std::string TMainForm::DefaultMatrixUploader() const {
    if (!Settings.MatrixExePath.empty()) return Settings.MatrixExePath;
    const std::string beside = FindExecutable(ExePath + kMatrixUploaderName);
    if (!beside.empty()) return beside;
    return FindExecutable(kMatrixUploaderName);
}

// The matrix file must already exist. The ports and the uploader path are refilled at each
// opening. A cancel leaves the settings unchanged.
void TMainForm::UploadMatrix() {
    const std::string matrixPath = MatrixFileName();
    if (!QFileInfo::exists(QString::fromStdString(matrixPath))) {
        ShowMessage("Please create matrix file first");
        return;
    }
    frmUploadMatrix->SetPorts(TfrmUploadMatrix::SerialPortEntries());
    frmUploadMatrix->edExe->setText(QString::fromStdString(DefaultMatrixUploader()));
    if (frmUploadMatrix->exec() != QDialog::Accepted) return;

    // The trimmed path is stored before the command is built, so the saved setting and the
    // launched program match.
    Settings.MatrixExePath = TrimBlanksAndControls(frmUploadMatrix->edExe->text().toStdString());
    const TMatrixUploadCommand command = MatrixUploadCommand(
        Settings.MatrixExePath, frmUploadMatrix->cmbPorts->currentText().toStdString(), matrixPath);
    DebugLog("");
    DebugLog("Uploading Matrix File");
    DebugLog("");
    DebugLog(command.LogLine);
    DebugLog("");
    if (Services.Launcher == nullptr ||
        !Services.Launcher->StartWithArguments(command.Program, command.Arguments)) {
        ShowMessage("Could not start \"" + command.Program + "\"");
    }
    // Runs even when the start failed, so the chosen uploader path is kept either way.
    SaveSettings();
}

}  // namespace tandemic
