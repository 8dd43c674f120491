/*
 * Builds the "Key Combinations" dialog: four modifier check boxes and a choice between normal and
 * hold-until-released. Fill loads a ModifierChoice into the widgets and Choice reads them back. Ok
 * accepts the dialog and Cancel rejects it, and every programmatic showing makes Ok the default
 * button with the focus.
 */
#include "ModifiersUnit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tandemic {

TModifiersForm::TModifiersForm(QWidget* parent) : QDialog(parent) {
    setObjectName("ModifiersForm");
    setWindowTitle("Key Combinations");

    auto* keys = new QGroupBox("Modifiers", this);
    // Each box is parented to the Modifiers group and given an object name. The WIN box shows the
    // caption "SUPER" but keeps the name "WIN".
    const auto makeBox = [keys](const char* name, const char* caption) {
        auto* box = new QCheckBox(caption, keys);
        box->setObjectName(name);
        return box;
    };
    CTRL = makeBox("CTRL", "CTRL");
    ALT = makeBox("ALT", "ALT");
    WIN = makeBox("WIN", "SUPER");
    SHIFT = makeBox("SHIFT", "SHIFT");
    auto* keysLayout = new QVBoxLayout(keys);
    for (QCheckBox* box : {CTRL, ALT, WIN, SHIFT}) keysLayout->addWidget(box);

    auto* mode = new QGroupBox("Mode", this);
    NormalMode = new QRadioButton("Normal", mode);
    NormalMode->setObjectName("NormalMode");
    HoldUntilReleasedMode = new QRadioButton("Hold until Key is Released", mode);
    HoldUntilReleasedMode->setObjectName("HoldUntilReleasedMode");
    // Normal starts checked so one of the two buttons is always checked, which Choice relies on.
    NormalMode->setChecked(true);
    auto* modeLayout = new QVBoxLayout(mode);
    modeLayout->addWidget(NormalMode);
    modeLayout->addWidget(HoldUntilReleasedMode);
    modeLayout->addStretch(1);

    Button1 = new QPushButton("Ok", this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton("Cancel", this);
    Button2->setObjectName("Button2");
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    auto* groups = new QHBoxLayout;
    groups->addWidget(keys);
    groups->addWidget(mode);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(buttons);
    // This runs after every widget is in the layout, so the fixed size is the full size hint and
    // the dialog cannot be resized.
    setFixedSize(sizeHint());
}

void TModifiersForm::Fill(const ModifierChoice& choice) {
    (choice.HoldUntilReleased ? HoldUntilReleasedMode : NormalMode)->setChecked(true);
    CTRL->setChecked(choice.Ctrl);
    ALT->setChecked(choice.Alt);
    SHIFT->setChecked(choice.Shift);
    WIN->setChecked(choice.Win);
}

ModifierChoice TModifiersForm::Choice() const {
    ModifierChoice choice;
    choice.Ctrl = CTRL->isChecked();
    choice.Alt = ALT->isChecked();
    choice.Shift = SHIFT->isChecked();
    choice.Win = WIN->isChecked();
    // This reads NormalMode rather than HoldUntilReleasedMode. Since exactly one of the two is
    // checked, both readings give the same value.
    choice.HoldUntilReleased = !NormalMode->isChecked();
    return choice;
}

void TModifiersForm::showEvent(QShowEvent* event) {
    // Spontaneous show events, such as the window system restoring the dialog, leave the default
    // button and the focus as the user left them.
    if (!event->spontaneous()) {
        Button1->setDefault(true);
        Button1->setFocus(Qt::OtherFocusReason);
    }
    QDialog::showEvent(event);
}

}  // namespace tandemic
