#include "MouseModeControls.h"

#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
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
    tbSensitivity->setRange(kMinSensitivity, kMaxSensitivity);
    tbSensitivity->setPageStep(5);
    tbSensitivity->setTickPosition(QSlider::TicksBelow);
    tbSensitivity->setTickInterval(5);
    tbSensitivity->setMinimumWidth(200);
    labSensitivity = new QLabel(owner);
    labSensitivity->setObjectName("labSensitivity");
    labSensitivity->setMinimumWidth(labSensitivity->fontMetrics().horizontalAdvance("000"));
    QObject::connect(tbSensitivity, &QSlider::valueChanged, labSensitivity,
                     [label = labSensitivity](int value) { label->setNum(value); });
    tbSensitivity->setValue(kDefaultSensitivity);
    labSensitivity->setNum(kDefaultSensitivity);
    auto* sensitivityRow = new QHBoxLayout;
    sensitivityRow->addWidget(tbSensitivity, 1);
    sensitivityRow->addWidget(labSensitivity);

    auto* side = new QGroupBox("Mouse", owner);
    rbMouseSensLeft = new QRadioButton("Left half", side);
    rbMouseSensLeft->setObjectName("rbMouseSensLeft");
    rbMouseSensRight = new QRadioButton("Right half", side);
    rbMouseSensRight->setObjectName("rbMouseSensRight");
    rbMouseSensBoth = new QRadioButton("Both halves", side);
    rbMouseSensBoth->setObjectName("rbMouseSensBoth");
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
    auto* layout = new QVBoxLayout;
    layout->addLayout(form);
    layout->addWidget(side);
    layout->addWidget(mode);
    return layout;
}

void TMouseModeControls::FillMode(const QString& keyName, const MouseModeChoice& choice) {
    labActionKey->setText(keyName);
    tbSensitivity->setValue(choice.Sensitivity);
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
    choice.Side = rbMouseSensLeft->isChecked()    ? msLeft
                  : rbMouseSensRight->isChecked() ? msRight
                                                  : msBoth;
    choice.WhileHeld = rbShift->isChecked();
}

}  // namespace tandemic
