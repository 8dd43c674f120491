/*
 * Drives the two update dialogs as a user would and checks what they show: the offer dialog's
 * texts, fields and the modal result of each button, and the download dialog's flags, progress
 * range and refusal to close until Cancel is pressed.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "FormDownloadProgress.h"
#include "FormUpdateInfo.h"
#include "UpdateTestApp.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

// Visible labels come first, then every button whether shown or not, each in findChildren order;
// the expected lists below depend on that order.
QStringList Texts(const QWidget& window) {
    QStringList texts;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&window)) texts << label->text();
    }
    for (const QPushButton* button : window.findChildren<QPushButton*>()) texts << button->text();
    return texts;
}

class UpdateFormsTest : public UpdateTest {};

TEST_F(UpdateFormsTest, UpdateInfoShowsTheOfferedVersionAndHistory) {
    TfrmUpdateInfo dialog;
    // Date is empty and Size is 0, so the date and size fields are expected to be hidden.
    dialog.Fill({.Available = true,
                 .Version = "3.10",
                 .Date = "",
                 .FileName = "t.deb",
                 .Size = 0,
                 .History = "Line one\nLine two"});
    EXPECT_EQ(dialog.windowTitle(), "Update available");
    EXPECT_EQ(Texts(dialog), (QStringList{"New Version:", "Updates:", "&Update", "Not Now"}));
    // The version is shown with a v in front: 3.10 becomes v3.10.
    EXPECT_EQ(dialog.findChild<QLineEdit*>("edVersion")->text(), "v3.10");
    EXPECT_EQ(dialog.findChild<QPlainTextEdit*>("mNotes")->toPlainText(), "Line one\nLine two");
    EXPECT_TRUE(dialog.mNotes->isReadOnly());
    EXPECT_FALSE(dialog.edDate->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.edSize->isVisibleTo(&dialog));
}

TEST_F(UpdateFormsTest, UpdateInfoButtonsGiveTheModalResult) {
    const struct {
        const char* button;
        int result;
    } cases[] = {{"btnUpdate", QDialog::Accepted}, {"btnNotNow", QDialog::Rejected}};
    for (const auto& c : cases) {
        TfrmUpdateInfo dialog;
        // The click is queued with a zero delay so it runs inside the loop that exec() starts;
        // exec() blocks, so a direct click before it would come too early.
        QTimer::singleShot(0, &dialog, [&] { dialog.findChild<QPushButton*>(c.button)->click(); });
        EXPECT_EQ(dialog.exec(), c.result) << c.button;
    }
}

TEST_F(UpdateFormsTest, DownloadDialogRefusesToCloseUntilCancelled) {
    TfrmDownloadProgress dialog;
    EXPECT_EQ(dialog.windowTitle(), "Downloading Update");
    EXPECT_EQ(Texts(dialog), (QStringList{"Downloading....", "Cancel"}));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dialog.ProgressBar1->minimum(), 0);
    EXPECT_EQ(dialog.ProgressBar1->maximum(), 100);

    int cancels = 0;
    dialog.OnCancel = [&] { ++cancels; };
    // Set before show() to prove that showing clears it.
    dialog.AllowClose = true;
    dialog.show();
    EXPECT_FALSE(dialog.AllowClose) << "showing clears it";
    // While AllowClose is false, neither close() nor Escape closes the dialog, and neither calls
    // OnCancel.
    EXPECT_FALSE(dialog.close());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(cancels, 0);

    // Only the Cancel button calls OnCancel, allows closing and hides the dialog.
    dialog.btnCancel->click();
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(dialog.AllowClose);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
