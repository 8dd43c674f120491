/*
 * Builds the parts of a mouse-mode dialog: the key label, a sensitivity slider with its value
 * label, the mouse half and the toggle or held mode, and the Ok, Clear and Cancel buttons.
 * BuildModeControls and BuildDialogButtons return layouts for the caller to place in its own
 * dialog. Both must run before FillMode, ReadMode or FormShow use the widgets. FillMode loads a
 * MouseModeChoice into the widgets and ReadMode writes them back. Clear accepts the dialog with
 * Cleared set, while FormShow resets Cleared, so after an accept the caller can tell Clear from
 * Ok.
 */
#include "MouseModeControls.h"

#include <QDialog>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace tandemic {

QLayout* TMouseModeControls::BuildModeControls(QWidget* owner) {
    labActionKey = new QLabel(owner);
    labActionKey->setObjectName("labActionKey");
    QFont keyFont = labActionKey->font();
    keyFont.setBold(true);
    labActionKey->setFont(keyFont);

    tbSensitivity = new QSlider(Qt::Horizontal, owner);
    tbSensitivity->setObjectName("tbSensitivity");
    // Page steps and tick marks are both 5, so a click beside the handle moves it from one tick to
    // the next.
    tbSensitivity->setRange(kMinSensitivity, kMaxSensitivity);
    tbSensitivity->setPageStep(5);
    tbSensitivity->setTickPosition(QSlider::TicksBelow);
    tbSensitivity->setTickInterval(5);
    tbSensitivity->setMinimumWidth(200);
    labSensitivity = new QLabel(owner);
    labSensitivity->setObjectName("labSensitivity");
    // The label is wide enough for three digits, so the row does not shift as the number changes.
    labSensitivity->setMinimumWidth(labSensitivity->fontMetrics().horizontalAdvance("000"));
    // The label is the connection's context, so the connection ends with the label.
    QObject::connect(tbSensitivity, &QSlider::valueChanged, labSensitivity,
                     [label = labSensitivity](int value) { label->setNum(value); });
    tbSensitivity->setValue(kDefaultSensitivity);
    // SetValue emits no signal when the value does not change. If the default equals the value the
    // slider already holds after setRange, the label would stay empty, so it is set directly.
    labSensitivity->setNum(kDefaultSensitivity);
    auto* sensitivityRow = new QHBoxLayout;
    sensitivityRow->addWidget(tbSensitivity, 1);
    sensitivityRow->addWidget(labSensitivity);
    // The value is the motion each step takes, which users tend to read the other way round.
    labSensitivityHint = new QLabel(kSensitivityHint, owner);
    labSensitivityHint->setObjectName("labSensitivityHint");

    auto* side = new QGroupBox("Mouse", owner);
    rbMouseSensLeft = new QRadioButton("Left half", side);
    rbMouseSensLeft->setObjectName("rbMouseSensLeft");
    rbMouseSensRight = new QRadioButton("Right half", side);
    rbMouseSensRight->setObjectName("rbMouseSensRight");
    rbMouseSensBoth = new QRadioButton("Both halves", side);
    rbMouseSensBoth->setObjectName("rbMouseSensBoth");
    // Both halves is the initial choice, so one of the three is always checked for ReadMode.
    rbMouseSensBoth->setChecked(true);
    auto* sideLayout = new QHBoxLayout(side);
    for (QRadioButton* rb : {rbMouseSensLeft, rbMouseSensRight, rbMouseSensBoth}) {
        sideLayout->addWidget(rb);
    }
    sideLayout->addStretch(1);

    auto* mode = new QGroupBox("Mode", owner);
    rbToggle = new QRadioButton("Toggle when key is pressed", mode);
    rbToggle->setObjectName("rbToggle");
    rbShift = new QRadioButton("While key is held down", mode);
    rbShift->setObjectName("rbShift");
    rbToggle->setChecked(true);
    auto* modeLayout = new QVBoxLayout(mode);
    modeLayout->addWidget(rbToggle);
    modeLayout->addWidget(rbShift);

    auto* form = new QFormLayout;
    form->addRow("Key:", labActionKey);
    form->addRow("Sensitivity:", sensitivityRow);
    // The empty label puts the hint in the field column, under the slider.
    form->addRow(QString(), labSensitivityHint);
    auto* layout = new QVBoxLayout;
    layout->addLayout(form);
    layout->addWidget(side);
    layout->addWidget(mode);
    return layout;
}

void TMouseModeControls::FillMode(const QString& keyName, const MouseModeChoice& choice) {
    labActionKey->setText(keyName);
    // The slider clamps the value to its range, and the value label follows through the connection
    // made in BuildModeControls.
    tbSensitivity->setValue(choice.Sensitivity);
    // Any Side other than msLeft or msRight shows as Both halves.
    switch (choice.Side) {
        case msLeft:
            rbMouseSensLeft->setChecked(true);
            break;
        case msRight:
            rbMouseSensRight->setChecked(true);
            break;
        default:
            rbMouseSensBoth->setChecked(true);
            break;
    }
    (choice.WhileHeld ? rbShift : rbToggle)->setChecked(true);
}

void TMouseModeControls::ReadMode(MouseModeChoice& choice) const {
    choice.Sensitivity = tbSensitivity->value();
    // Left is tested first, then Right; anything else reads as msBoth.
    choice.Side = rbMouseSensLeft->isChecked()    ? msLeft
                  : rbMouseSensRight->isChecked() ? msRight
                                                  : msBoth;
    choice.WhileHeld = rbShift->isChecked();
}

QLayout* TMouseModeControls::BuildDialogButtons(QDialog* dialog) {
    Dialog = dialog;
    Button1 = new QPushButton("&Ok", dialog);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button3 = new QPushButton("Clear", dialog);
    Button3->setObjectName("Button3");
    Button2 = new QPushButton("&Cancel", dialog);
    Button2->setObjectName("Button2");
    // Ok and Cancel go straight to the dialog. Clear goes through Button3Click so that Cleared is
    // set before the dialog is accepted.
    QObject::connect(Button1, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(Button2, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(Button3, &QPushButton::clicked, dialog, [this] { Button3Click(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button3);
    buttons->addWidget(Button2);
    return buttons;
}

// Cleared is reset at each showing, so a Clear from an earlier showing does not carry over. The
// null check covers a dialog built without BuildDialogButtons.
void TMouseModeControls::FormShow() {
    Cleared = false;
    if (Button1 == nullptr) return;
    Button1->setDefault(true);
    Button1->setFocus(Qt::OtherFocusReason);
}

// Cleared is set before accept, so it already holds true when the dialog's exec returns.
void TMouseModeControls::Button3Click() {
    Cleared = true;
    if (Dialog) Dialog->accept();
}

}  // namespace tandemic
