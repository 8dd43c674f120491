#pragma once

// "Mouse Actions": the settings of the arrow-keys and the scrolling mouse modes of a key.

#include <QDialog>

#include "MouseModeControls.h"

class QLabel;
class QPushButton;

namespace tandemic {

class TfrmMouseActionSettings : public QDialog, public TMouseModeControls {
    Q_OBJECT
public:
    explicit TfrmMouseActionSettings(QWidget* parent = nullptr);

    QLabel* labMouseActionName = nullptr;
    QPushButton* Button1 = nullptr;  // "&Ok"
    QPushButton* Button2 = nullptr;  // "&Cancel"
    QPushButton* Button3 = nullptr;  // "Clear"

    // "Clear" closed the dialog; reset at every showing.
    bool Cleared = false;

    void Fill(MouseModeKind kind, const QString& keyName, const MouseModeChoice& choice);
    MouseModeChoice Choice() const;

    void FormShow() { Cleared = false; }
    void Button3Click();

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace tandemic
