#pragma once

// "Key Combinations": the modifier flags of a key and whether they are held until it is released.

#include <QDialog>

#include "KeyActionEdits.h"

class QCheckBox;
class QPushButton;
class QRadioButton;

namespace tandemic {

class TModifiersForm : public QDialog {
    Q_OBJECT
public:
    explicit TModifiersForm(QWidget* parent = nullptr);

    QCheckBox* CTRL = nullptr;
    QCheckBox* ALT = nullptr;
    QCheckBox* WIN = nullptr;
    QCheckBox* SHIFT = nullptr;
    QRadioButton* NormalMode = nullptr;
    QRadioButton* HoldUntilReleasedMode = nullptr;
    QPushButton* Button1 = nullptr;  // "Ok"
    QPushButton* Button2 = nullptr;  // "Cancel"

    void Fill(const ModifierChoice& choice);
    ModifierChoice Choice() const;

    void Button1Click() { accept(); }
    void Button2Click() { reject(); }

protected:
    // "Ok" is the default button with the focus at every showing.
    void showEvent(QShowEvent* event) override;
};

}  // namespace tandemic
