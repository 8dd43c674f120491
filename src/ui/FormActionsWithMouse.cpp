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
    for (int n = 13; n <= 24; ++n) lstMacroKey->addItem(QString("F%1").arg(n));
    (new QVBoxLayout(grpMacroKey))->addWidget(lstMacroKey);
    grpMacroKey->hide();

    Button1 = new QPushButton("&Ok", this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button3 = new QPushButton("Clear", this);
    Button3->setObjectName("Button3");
    Button2 = new QPushButton("&Cancel", this);
    Button2->setObjectName("Button2");
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button3);
    buttons->addWidget(Button2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(BuildModeControls(this));
    layout->addWidget(macros);
    layout->addWidget(grpMacroKey);
    layout->addStretch(1);
    layout->addLayout(buttons);
}

void TfrmActionsWithMouse::Fill(const QString& keyName, const MouseModeChoice& choice) {
    FillMode(keyName, choice);
    cmbActionsWithMouseUp->setEditText(QString::fromStdString(choice.Texts[0]));
    cmbActionsWithMouseDown->setEditText(QString::fromStdString(choice.Texts[1]));
    cmbActionsWithMouseLeft->setEditText(QString::fromStdString(choice.Texts[2]));
    cmbActionsWithMouseRight->setEditText(QString::fromStdString(choice.Texts[3]));
}

MouseModeChoice TfrmActionsWithMouse::Choice() const {
    MouseModeChoice choice;
    ReadMode(choice);
    choice.Cleared = Cleared;
    choice.Texts = {cmbActionsWithMouseUp->currentText().toStdString(),
                    cmbActionsWithMouseDown->currentText().toStdString(),
                    cmbActionsWithMouseLeft->currentText().toStdString(),
                    cmbActionsWithMouseRight->currentText().toStdString()};
    return choice;
}

void TfrmActionsWithMouse::Button3Click() {
    Cleared = true;
    accept();
}

void TfrmActionsWithMouse::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

}  // namespace tandemic
