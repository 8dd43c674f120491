/*
 * Builds the download progress dialog: a label, a progress bar running 0 to 100, and a Cancel
 * button. AllowClose gates both closeEvent and reject, and showEvent sets it back to false, so
 * each showing starts locked. Only CancelClick sets it to true, after it has called OnCancel and
 * before it hides the dialog.
 */
#include "FormDownloadProgress.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "FormUpdateInfo.h"

namespace tandemic {

// CustomizeWindowHint with only WindowTitleHint asks for a title bar without the usual system
// buttons, and the window stays above the others.
TfrmDownloadProgress::TfrmDownloadProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
    setObjectName("frmDownloadProgress");
    setWindowTitle("Downloading Update");
    resize(380, 120);

    auto* label = new QLabel("Downloading....", this);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    connect(btnCancel, &QPushButton::clicked, this, &TfrmDownloadProgress::CancelClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(ProgressBar1);
    layout->addStretch(1);
    layout->addLayout(buttons);
}

void TfrmDownloadProgress::showEvent(QShowEvent* event) {
    // Reset before the base handler runs, so a dialog that Cancel hid and that is shown again is
    // locked again.
    AllowClose = false;
    QDialog::showEvent(event);
    CentreOnScreen(*this);
}

void TfrmDownloadProgress::closeEvent(QCloseEvent* event) {
    if (AllowClose) {
        QDialog::closeEvent(event);
    } else {
        event->ignore();
    }
}

// Escape ends up here, past closeEvent.
void TfrmDownloadProgress::reject() {
    if (AllowClose) QDialog::reject();
}

void TfrmDownloadProgress::CancelClick() {
    if (OnCancel) OnCancel();
    // Set after OnCancel has run, so until the next show a close request or Escape is let through.
    AllowClose = true;
    hide();
}

}  // namespace tandemic
