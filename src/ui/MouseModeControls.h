#pragma once

// The controls both mouse-mode dialogs share: the key, the sensitivity, which half's mouse,
// toggle or hold, and the Ok, Clear and Cancel buttons.

#include <QString>

#include "KeyActionEdits.h"

class QDialog;
class QLabel;
class QLayout;
class QPushButton;
class QRadioButton;
class QSlider;
class QWidget;

namespace tandemic {

inline constexpr const char* kSensitivityHint =
    "The mouse motion for each step: a higher value is slower.";

class TMouseModeControls {
public:
    QLabel* labActionKey = nullptr;
    QSlider* tbSensitivity = nullptr;      // 1 to 40
    QLabel* labSensitivity = nullptr;      // the slider's value
    QLabel* labSensitivityHint = nullptr;  // what the value means
    QRadioButton* rbMouseSensLeft = nullptr;
    QRadioButton* rbMouseSensRight = nullptr;
    QRadioButton* rbMouseSensBoth = nullptr;
    QRadioButton* rbToggle = nullptr;
    QRadioButton* rbShift = nullptr;
    QPushButton* Button1 = nullptr;  // "&Ok"
    QPushButton* Button2 = nullptr;  // "&Cancel"
    QPushButton* Button3 = nullptr;  // "Clear"

    // "Clear" closed the dialog; reset at every showing.
    bool Cleared = false;

    // At every showing: Cleared reset, and Ok the default button with the focus, whichever
    // button closed the dialog last time.
    void FormShow();
    void Button3Click();

    // The key's virtual-key name and the mode settings (not Texts, not Cleared).
    void FillMode(const QString& keyName, const MouseModeChoice& choice);
    // Sensitivity, Side and WhileHeld from the controls.
    void ReadMode(MouseModeChoice& choice) const;

protected:
    // Creates the controls as children of owner and returns them laid out.
    QLayout* BuildModeControls(QWidget* owner);
    // Creates Ok, Clear and Cancel as children of dialog and returns them in a row; Clear marks
    // the choice cleared and accepts.
    QLayout* BuildDialogButtons(QDialog* dialog);

private:
    QDialog* Dialog = nullptr;
};

}  // namespace tandemic
