/*
 * Builds the dialog for the arrow-keys and scrolling mouse modes from the shared mode controls
 * under a bold title. Fill sets the title from the mode kind and loads the key's choice. Choice
 * returns what the controls now hold.
 */
#include "FormMouseActionSettings.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tandemic {

TfrmMouseActionSettings::TfrmMouseActionSettings(QWidget* parent) : QDialog(parent) {
    setObjectName("frmMouseActionSettings");
    setWindowTitle("Mouse Actions");

    labMouseActionName = new QLabel(this);
    labMouseActionName->setObjectName("labMouseActionName");
    QFont titleFont = labMouseActionName->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(16);
    labMouseActionName->setFont(titleFont);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labMouseActionName);
    layout->addLayout(BuildModeControls(this));
    layout->addStretch(1);
    layout->addLayout(BuildDialogButtons(this));
}

void TfrmMouseActionSettings::Fill(MouseModeKind kind, const QString& keyName,
                                   const MouseModeChoice& choice) {
    // One dialog serves both modes; only this title tells them apart.
    labMouseActionName->setText(QString::fromStdString(MouseModeTitle(kind)));
    FillMode(keyName, choice);
}

MouseModeChoice TfrmMouseActionSettings::Choice() const {
    MouseModeChoice choice;
    ReadMode(choice);
    // Overrides whatever ReadMode left in Cleared with the controls' own flag.
    choice.Cleared = Cleared;
    return choice;
}

void TfrmMouseActionSettings::showEvent(QShowEvent* event) {
    // Runs FormShow only for shows the program makes, not for window-system ones.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

}  // namespace tandemic
