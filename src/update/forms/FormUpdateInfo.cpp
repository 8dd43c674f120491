/*
 * Builds the update offer dialog, fills it from a TTandemicUpdateInfo record, and supplies
 * CentreOnScreen, which both update dialogs call from showEvent. The constructor lays out a
 * read-only version line, a notes box and two buttons; the date and size boxes are built but kept
 * hidden. Fill writes all four boxes and puts the focus on Update. Update accepts the dialog and
 * Not Now rejects it.
 */
#include "FormUpdateInfo.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "UtilsUnit.h"

namespace tandemic {

void CentreOnScreen(QWidget& window) {
    // Falls back to the primary screen when the window has none yet; with no screen at all the
    // window stays where it is.
    const QScreen* screen =
        window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // Moving the frame rectangle centres the whole window, decorations included; e.g. a 460 by 340
    // frame on an available area of 1920 by 1080 at 0,0 gets its top-left at 730, 370.
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

TfrmUpdateInfo::TfrmUpdateInfo(QWidget* parent) : QDialog(parent) {
    setObjectName("frmUpdateInfo");
    setWindowTitle("Update available");
    resize(460, 340);

    auto* versionLabel = new QLabel("New Version:", this);
    edVersion = new QLineEdit(this);
    edVersion->setObjectName("edVersion");
    edVersion->setReadOnly(true);
    versionLabel->setBuddy(edVersion);

    auto* dateLabel = new QLabel("Release Date:", this);
    edDate = new QLineEdit(this);
    edDate->setObjectName("edDate");
    auto* sizeLabel = new QLabel("Download Size:", this);
    edSize = new QLineEdit(this);
    edSize->setObjectName("edSize");
    // These four are never added to a layout and are hidden, so they never appear, while Fill
    // still writes into the two boxes.
    for (QWidget* hidden : {static_cast<QWidget*>(dateLabel), static_cast<QWidget*>(edDate),
                            static_cast<QWidget*>(sizeLabel), static_cast<QWidget*>(edSize)}) {
        hidden->hide();
    }

    auto* notesLabel = new QLabel("Updates:", this);
    mNotes = new QPlainTextEdit(this);
    mNotes->setObjectName("mNotes");
    mNotes->setReadOnly(true);
    notesLabel->setBuddy(mNotes);

    btnUpdate = new QPushButton("&Update", this);
    btnUpdate->setObjectName("btnUpdate");
    // As the default button, Update is the one Enter presses.
    btnUpdate->setDefault(true);
    btnNotNow = new QPushButton("Not Now", this);
    btnNotNow->setObjectName("btnNotNow");
    connect(btnUpdate, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnNotNow, &QPushButton::clicked, this, &QDialog::reject);

    auto* version = new QHBoxLayout;
    version->addWidget(versionLabel);
    version->addWidget(edVersion, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnUpdate);
    buttons->addWidget(btnNotNow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(version);
    layout->addWidget(notesLabel);
    layout->addWidget(mNotes, 1);
    layout->addLayout(buttons);
}

void TfrmUpdateInfo::Fill(const TTandemicUpdateInfo& Info) {
    // The version gets a "v" in front, e.g. "1.10" shows as "v1.10".
    edVersion->setText(QString::fromStdString("v" + Info.Version));
    edDate->setText(QString::fromStdString(Info.Date));
    edSize->setText(QString::fromStdString(FormatByteSize(Info.Size)));
    mNotes->setPlainText(QString::fromStdString(Info.History));
    // Keyboard input starts on Update once the dialog shows.
    btnUpdate->setFocus();
}

void TfrmUpdateInfo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(*this);
}

}  // namespace tandemic
