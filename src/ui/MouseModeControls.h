#pragma once

// The controls both mouse-mode dialogs share: the key, the sensitivity, which half's mouse, and
// toggle or hold.

#include <QString>

#include "KeyActionEdits.h"

class QLabel;
class QLayout;
class QRadioButton;
class QSlider;
class QWidget;

namespace tandemic {

class TMouseModeControls {
public:
    QLabel* labActionKey = nullptr;
    QSlider* tbSensitivity = nullptr;  // 1 to 40
    QLabel* labSensitivity = nullptr;  // the slider's value
    QRadioButton* rbMouseSensLeft = nullptr;
    QRadioButton* rbMouseSensRight = nullptr;
    QRadioButton* rbMouseSensBoth = nullptr;
    QRadioButton* rbToggle = nullptr;
    QRadioButton* rbShift = nullptr;

    // The key's virtual-key name and the mode settings (not Texts, not Cleared).
    void FillMode(const QString& keyName, const MouseModeChoice& choice);
    // Sensitivity, Side and WhileHeld from the controls.
    void ReadMode(MouseModeChoice& choice) const;

protected:
    // Creates the controls as children of owner and returns them laid out.
    QLayout* BuildModeControls(QWidget* owner);
};

}  // namespace tandemic
