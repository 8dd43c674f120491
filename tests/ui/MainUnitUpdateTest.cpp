/*
 * Tests the window's update check against a local address where nothing listens, so each request
 * the window starts itself fails at once, while server answers are handed straight to
 * UpdateCheck.UpdateListReceived. Each test builds an UpdateWindow, which creates the window
 * through the harness, aims its update server at that address and records the URLs the window
 * would open. Update dialogs are answered by a click queued before the answer is fed in, and
 * WaitForChecks lets a started request finish before its messages are checked.
 */
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include "FormDownloadProgress.h"
#include "FormUpdateInfo.h"
#include "MainFormHarness.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

// An address on 127.0.0.1 where nothing listens: every check there ends at once without answer.
std::string Unreachable() {
    // Port 0 lets the system pick a free port; the probe closes it when it goes out of scope on
    // return, so a connect there is refused rather than left waiting.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return "http://127.0.0.1:" + std::to_string(probe.serverPort());
}

// Wraps a body text as a successful request result, the form in which a server's answer reaches
// UpdateListReceived.
TRequestResult Record(const std::string& text) {
    TRequestResult result;
    result.Ok = true;
    result.Text = text;
    return result;
}

// Answers the update dialog with one of its buttons once it is up.
void AnswerUpdateDialog(TMainForm& form, const char* button, QString* shownVersion = nullptr) {
    // A zero delay queues the lambda, so it runs from the event loop the update call enters to
    // show the dialog, not now while no dialog exists; the button is found by its object name.
    QTimer::singleShot(0, &form, [&form, button, shownVersion] {
        if (shownVersion != nullptr) *shownVersion = form.frmUpdateInfo->edVersion->text();
        form.frmUpdateInfo->findChild<QPushButton*>(button)->click();
    });
}

struct UpdateWindow {
    MainFormHarness h;
    // h is declared before form, so the harness exists when create() builds the window that form
    // refers to.
    TMainForm& form = h.create();
    std::vector<std::string> opened;
    UpdateWindow() {
        form.UpdateCheck.Server = Unreachable();
        // URLs are recorded instead of opened; returning true tells the window the open succeeded.
        form.UpdateOpenUrlHandler = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
    }
    void WaitForChecks() {
        // Waits up to 5000 ms for no request to be running; a failed ASSERT ends only this helper,
        // not the calling test.
        ASSERT_TRUE(QTest::qWaitFor([] { return RunningRequestCount() == 0; }, 5000));
    }
};

TEST(UpdateWindow, TimerChecksAfterTwoMinutesThenHourlyWithoutAsking) {
    UpdateWindow w;
    EXPECT_TRUE(w.form.timerUpdateCheck->isActive());
    // The first check comes 120000 ms (two minutes) after the start; the tick below switches to
    // 3600000 ms (one hour).
    EXPECT_EQ(w.form.timerUpdateCheck->interval(), 120000);
    // Set before the tick to show that a timer tick clears it, making the check automatic, so its
    // failure stays silent.
    w.form.ManualUpdateCheck = true;
    w.form.timerUpdateCheckTimer();
    EXPECT_EQ(w.form.timerUpdateCheck->interval(), 3600000);
    EXPECT_FALSE(w.form.ManualUpdateCheck);
    EXPECT_EQ(RunningRequestCount(), 1);
    w.WaitForChecks();
    EXPECT_TRUE(w.h.messages.empty()) << "an automatic check without answer says nothing";
}

TEST(UpdateWindow, MenuItemsStartAManualCheck) {
    UpdateWindow w;
    for (QAction* item : {w.form.mnuCheckForUpdates, w.form.mnuTrayCheckForUpdates}) {
        w.h.messages.clear();
        item->trigger();
        w.WaitForChecks();
        EXPECT_EQ(w.h.messages, std::vector<QString>{UpdateCheckFailedMessage})
            << item->text().toStdString();
    }
    w.h.messages.clear();
    // Hidden first, so the check can show that "Install Updates" brings the window back.
    w.form.hide();
    w.form.InstallUpdatesItem->trigger();
    EXPECT_TRUE(w.form.isVisible()) << "\"Install Updates\" shows the window first";
    w.WaitForChecks();
    EXPECT_EQ(w.h.messages, std::vector<QString>{UpdateCheckFailedMessage});
}

TEST(UpdateWindow, ManualCheckShowsTheDialogAndTheTrayOffersInstallUpdates) {
    UpdateWindow w;
    w.form.ManualUpdateCheck = true;
    QString shown;
    AnswerUpdateDialog(w.form, "btnNotNow", &shown);
    // 3.09 is newer than the running 3.08 that the title shows, so the dialog opens and "Not Now"
    // leaves the update only marked as available.
    w.form.UpdateCheck.UpdateListReceived(
        Record(R"({"version":"3.09","file":"x.deb","history":"Notes"})"));
    EXPECT_EQ(shown, "v3.09");
    EXPECT_EQ(w.form.frmUpdateInfo->mNotes->toPlainText(), "Notes");
    EXPECT_EQ(w.form.windowTitle(), "Tandemic Software 3.08 -- Update Available");
    EXPECT_TRUE(w.form.UpdateAvailable);
    EXPECT_FALSE(w.form.frmDownloadProgress->isVisible());
    w.form.SysTrayPopupPopup();
    EXPECT_TRUE(w.form.InstallUpdatesItem->isVisible());
    EXPECT_FALSE(w.form.mnuTrayCheckForUpdates->isVisible());
}

TEST(UpdateWindow, UpdateWithoutALinuxPackageOpensTheDownloadPage) {
    UpdateWindow w;
    w.form.ManualUpdateCheck = true;
    AnswerUpdateDialog(w.form, "btnUpdate");
    // The file is an .exe name, no Linux package, so "Update" opens the server's download page
    // instead of downloading.
    w.form.UpdateCheck.UpdateListReceived(
        Record(R"({"version":"3.10","file":"TandemicSetup-{{version}}.exe"})"));
    EXPECT_EQ(w.opened, std::vector<std::string>{w.form.UpdateCheck.Server + "/downloads/"});
    EXPECT_FALSE(w.form.frmDownloadProgress->isVisible());
    EXPECT_TRUE(w.form.isVisible()) << "the program keeps running";
}

TEST(UpdateWindow, DownloadDialogCancelStopsTheDownload) {
    UpdateWindow w;
    w.form.ManualUpdateCheck = true;
    AnswerUpdateDialog(w.form, "btnUpdate");
    // A .deb file makes "Update" start a download in the progress dialog, which refuses to close
    // while it runs.
    w.form.UpdateCheck.UpdateListReceived(Record(R"({"version":"3.10","file":"t.deb"})"));
    ASSERT_TRUE(w.form.frmDownloadProgress->isVisible());
    EXPECT_EQ(w.form.frmDownloadProgress->ProgressBar1->value(), 0);
    EXPECT_FALSE(w.form.frmDownloadProgress->close()) << "no closing while it downloads";

    w.form.frmDownloadProgress->btnCancel->click();
    EXPECT_FALSE(w.form.frmDownloadProgress->isVisible());
    // After the cancel the progress callback answers false to any further report.
    EXPECT_FALSE(w.form.UpdateCheck.UpdateDownloadProgress(10, 100));
    w.WaitForChecks();
    EXPECT_TRUE(w.h.messages.empty()) << "a cancelled download is no failure";
}

TEST(UpdateWindow, ForceUpdateCheckToggles) {
    UpdateWindow w;
    w.form.mnuForceUpdateCheck->trigger();
    EXPECT_TRUE(w.form.ForceUpdateCheck);
    // Opening the developer menu sets the item's check mark from ForceUpdateCheck; with it on, the
    // running version itself is offered below.
    w.form.mnuInhousePopup();
    EXPECT_TRUE(w.form.mnuForceUpdateCheck->isChecked());
    w.form.ManualUpdateCheck = true;
    AnswerUpdateDialog(w.form, "btnNotNow");
    w.form.UpdateCheck.UpdateListReceived(Record(R"({"version":"3.08"})"));
    EXPECT_TRUE(w.form.UpdateAvailable) << "the running version counts as newer";
    w.form.mnuForceUpdateCheck->trigger();
    EXPECT_FALSE(w.form.ForceUpdateCheck);
}

}  // namespace
