/*
 * Builds the actions mouse-mode dialog from the shared mode controls plus four editable macro
 * combos. Fill loads a key's choice into the controls, and Choice reads the controls back into a
 * new MouseModeChoice. FormShow runs whenever the program itself shows the dialog.
 */
#include "FormActionsWithMouse.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tandemic {

TfrmActionsWithMouse::TfrmActionsWithMouse(QWidget* parent) : QDialog(parent) {
    setObjectName("frmActionsWithMouse");
    setWindowTitle("Actions with Mouse");

    auto* macros = new QGroupBox("Macros", this);
    // Every macro combo is editable but adds nothing to its list. Typed text stays only in the
    // edit field, which is what currentText returns.
    const auto makeCombo = [macros](const char* name) {
        auto* combo = new QComboBox(macros);
        combo->setObjectName(name);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMinimumContentsLength(28);
        return combo;
    };
    cmbActionsWithMouseUp = makeCombo("cmbActionsWithMouseUp");
    cmbActionsWithMouseDown = makeCombo("cmbActionsWithMouseDown");
    cmbActionsWithMouseLeft = makeCombo("cmbActionsWithMouseLeft");
    cmbActionsWithMouseRight = makeCombo("cmbActionsWithMouseRight");
    auto* macrosLayout = new QFormLayout(macros);
    macrosLayout->addRow("Up:", cmbActionsWithMouseUp);
    macrosLayout->addRow("Down:", cmbActionsWithMouseDown);
    macrosLayout->addRow("Left:", cmbActionsWithMouseLeft);
    macrosLayout->addRow("Right:", cmbActionsWithMouseRight);

    grpMacroKey = new QGroupBox("Macro Key:", this);
    grpMacroKey->setObjectName("grpMacroKey");
    lstMacroKey = new QListWidget(grpMacroKey);
    // Twelve entries, F13 to F24.
    for (int n = 13; n <= 24; ++n) lstMacroKey->addItem(QString("F%1").arg(n));
    (new QVBoxLayout(grpMacroKey))->addWidget(lstMacroKey);
    grpMacroKey->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(BuildModeControls(this));
    layout->addWidget(macros);
    layout->addWidget(grpMacroKey);
    layout->addStretch(1);
    layout->addLayout(BuildDialogButtons(this));
}

void TfrmActionsWithMouse::Fill(const QString& keyName, const MouseModeChoice& choice) {
    FillMode(keyName, choice);
    // Texts holds the macros in the order up, down, left, right; Choice must read them back in the
    // same order.
    cmbActionsWithMouseUp->setEditText(QString::fromStdString(choice.Texts[0]));
    cmbActionsWithMouseDown->setEditText(QString::fromStdString(choice.Texts[1]));
    cmbActionsWithMouseLeft->setEditText(QString::fromStdString(choice.Texts[2]));
    cmbActionsWithMouseRight->setEditText(QString::fromStdString(choice.Texts[3]));
}

MouseModeChoice TfrmActionsWithMouse::Choice() const {
    MouseModeChoice choice;
    ReadMode(choice);
    // Cleared and Texts are set after ReadMode, so these are the values returned.
    choice.Cleared = Cleared;
    choice.Texts = {cmbActionsWithMouseUp->currentText().toStdString(),
                    cmbActionsWithMouseDown->currentText().toStdString(),
                    cmbActionsWithMouseLeft->currentText().toStdString(),
                    cmbActionsWithMouseRight->currentText().toStdString()};
    return choice;
}

void TfrmActionsWithMouse::showEvent(QShowEvent* event) {
    // Spontaneous shows come from the window system, for example a restore after minimising.
    // FormShow therefore runs only when the program shows the dialog.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

}  // namespace tandemic
