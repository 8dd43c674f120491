#pragma once

// "Actions with Mouse": the settings of the actions mouse mode of a key, with the four macro
// texts played for motion up, down, left and right.

#include <QDialog>

#include "MouseModeControls.h"

class QComboBox;
class QGroupBox;
class QListWidget;

namespace tandemic {

class TfrmActionsWithMouse : public QDialog, public TMouseModeControls {
    Q_OBJECT
public:
    explicit TfrmActionsWithMouse(QWidget* parent = nullptr);

    QComboBox* cmbActionsWithMouseUp = nullptr;
    QComboBox* cmbActionsWithMouseDown = nullptr;
    QComboBox* cmbActionsWithMouseLeft = nullptr;
    QComboBox* cmbActionsWithMouseRight = nullptr;
    QGroupBox* grpMacroKey = nullptr;  // hidden and never read
    QListWidget* lstMacroKey = nullptr;
    void Fill(const QString& keyName, const MouseModeChoice& choice);
    MouseModeChoice Choice() const;

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace tandemic
