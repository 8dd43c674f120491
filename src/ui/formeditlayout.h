#pragma once

// "Edit Layout": a layout's name and key set.

#include <QDialog>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tandemic {

class TTandemic;

class TfrmEditLayout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEditLayout(QWidget* parent = nullptr);

    QLineEdit* edLayoutName = nullptr;
    QLabel* labError = nullptr;
    QComboBox* cmbKeySets = nullptr;
    QPushButton* Button1 = nullptr;  // "&Ok"
    QPushButton* Button2 = nullptr;  // "&Cancel"

    // The layout's name before the edit; set by the caller before showing.
    std::string OriginalName;
    // The model object a new name is checked against; set by the owner.
    TTandemic* Tandemic = nullptr;

    // Closes with OK when the name is usable; otherwise shows why and stays open.
    void Button1Click();
    void Button2Click();

    // Escape too leaves no error text behind for the next showing.
    void reject() override;
};

}  // namespace tandemic
