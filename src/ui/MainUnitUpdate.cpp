// The main window's side of the update check: its timer, menu and tray items, the two update
// dialogs, and what the check shows to the user.

#include <QDesktopServices>
#include <QProgressBar>
#include <QUrl>

#include "FormDownloadProgress.h"
#include "FormUpdateInfo.h"
#include "MainUnit.h"

namespace tandemic {

namespace {

// One hour in milliseconds: 60 × 60 × 1000 = 3,600,000.
constexpr int HourlyUpdateCheckMs = 3600000;

// Lets the update check reach the main window. Each override forwards to the form's own methods,
// its tray icon or its two update dialogs. It holds the form by reference, so the form must
// outlive it.
class TMainFormUpdateHost : public IUpdateHost {
public:
    explicit TMainFormUpdateHost(TMainForm& form) : form_(form) {}

    void ShowMainWindow() override { form_.ShowMainWindow(); }
    void BringToFront() override {
        if (!form_.isVisible()) return;  // the message box comes up on its own
        form_.raise();
        form_.activateWindow();
    }
    void ShowMessage(const std::string& Text) override {
        // The check says two things that are no failure: nothing new, and where a download went.
        const std::string downloaded = DownloadedMessage("");
        // A text counts as news when it equals NoUpdatesMessage or starts with the first line of
        // DownloadedMessage(""). Comparing only up to the first newline lets a download message
        // with any path match. Every other text goes to ShowMessage.
        const bool news =
            Text == NoUpdatesMessage ||
            Text.compare(0, downloaded.find('\n'), downloaded, 0, downloaded.find('\n')) == 0;
        if (news) {
            form_.ShowInformation(Text);
        } else {
            form_.ShowMessage(Text);
        }
    }
    void SetCaption(const std::string& Caption) override {
        form_.setWindowTitle(QString::fromStdString(Caption));
    }
    void ShowBalloon(const std::string& Title, const std::string& Text) override {
        form_.TrayIcon1->showMessage(QString::fromStdString(Title), QString::fromStdString(Text));
    }
    // Exec blocks until the dialog closes. The result is true only when the dialog was accepted,
    // so a cancel or a closed window both give false.
    bool ShowUpdateInfo(const TTandemicUpdateInfo& Info) override {
        form_.frmUpdateInfo->Fill(Info);
        return form_.frmUpdateInfo->exec() == QDialog::Accepted;
    }
    void ShowDownloadProgress() override {
        // The bar is reset to 0 before showing, so a later download does not start at the
        // percentage the last one ended on.
        form_.frmDownloadProgress->ProgressBar1->setValue(0);
        form_.frmDownloadProgress->show();
    }
    bool DownloadProgressVisible() const override {
        // IsBuilt is checked first: a dialog that was never built counts as not visible.
        return form_.frmDownloadProgress.IsBuilt() && form_.frmDownloadProgress->isVisible();
    }
    void SetDownloadProgress(int Percent) override {
        form_.frmDownloadProgress->ProgressBar1->setValue(Percent);
    }
    void HideDownloadProgress() override {
        // Nothing happens when the dialog was never built. Otherwise AllowClose is set before hide
        // is called.
        if (!form_.frmDownloadProgress.IsBuilt()) return;
        form_.frmDownloadProgress->AllowClose = true;
        form_.frmDownloadProgress->hide();
    }
    bool OpenUrl(const std::string& Url) override {
        // A set UpdateOpenUrlHandler replaces the desktop services call entirely, and its result
        // is returned as is.
        if (form_.UpdateOpenUrlHandler) return form_.UpdateOpenUrlHandler(Url);
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(Url)));
    }

private:
    TMainForm& form_;
};

}  // namespace

std::unique_ptr<IUpdateHost> TMainForm::MakeUpdateHost() {
    return std::make_unique<TMainFormUpdateHost>(*this);
}

// Registers makers for the two dialogs and routes the log to the debug memo. It also connects the
// timer and the four update actions. Both the window menu item and the tray menu item lead to the
// same handler. Cancel in the progress dialog stops the running download.
void TMainForm::InitUpdate() {
    // The two dialogs are built when first shown.
    frmUpdateInfo.SetMaker([this] {
        auto* dialog = new TfrmUpdateInfo(this);
        dialog->setWindowModality(Qt::ApplicationModal);
        return dialog;
    });
    frmDownloadProgress.SetMaker([this] {
        auto* dialog = new TfrmDownloadProgress(this);
        dialog->OnCancel = [this] { UpdateCheck.CancelDownload(); };
        return dialog;
    });
    UpdateCheck.OnLog = LogCallback();

    connect(timerUpdateCheck, &QTimer::timeout, this, [this] { timerUpdateCheckTimer(); });
    connect(mnuCheckForUpdates, &QAction::triggered, this, [this] { mnuCheckForUpdatesClick(); });
    connect(mnuTrayCheckForUpdates, &QAction::triggered, this,
            [this] { mnuCheckForUpdatesClick(); });
    connect(InstallUpdatesItem, &QAction::triggered, this, [this] { mnuInstallUpdatesClick(); });
    connect(mnuForceUpdateCheck, &QAction::triggered, this, [this] { mnuForceUpdateCheckClick(); });
}

void TMainForm::timerUpdateCheckTimer() {
    // Each timeout sets the interval to an hour. Whatever interval the first run starts with,
    // every check after it comes an hour later.
    timerUpdateCheck->setInterval(HourlyUpdateCheckMs);
    UpdateCheck.AutomaticCheck();
}

}  // namespace tandemic
