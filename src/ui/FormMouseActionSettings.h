#pragma once

// "Mouse Actions": the settings of the arrow-keys and the scrolling mouse modes of a key.

#include <QDialog>

#include "MouseModeControls.h"

class QLabel;

namespace tandemic {

class TfrmMouseActionSettings : public QDialog, public TMouseModeControls {
    Q_OBJECT
public:
    explicit TfrmMouseActionSettings(QWidget* parent = nullptr);

    QLabel* labMouseActionName = nullptr;
    void Fill(MouseModeKind kind, const QString& keyName, const MouseModeChoice& choice);
    MouseModeChoice Choice() const;

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace tandemic
