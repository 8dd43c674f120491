#pragma once

// "New Layout": the name of a new layout, the layout it copies and its key set.

#include <QDialog>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tandemic {

class TTandemic;

class TfrmNewLayout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNewLayout(QWidget* parent = nullptr);

    QLineEdit* edLayoutName = nullptr;
    QLabel* labError = nullptr;
    QComboBox* cmbCopyFrom = nullptr;
    QComboBox* cmbKeySet = nullptr;
    QPushButton* Button1 = nullptr;  // "&Ok"
    QPushButton* Button2 = nullptr;  // "&Cancel"

    // The model object the name is checked against; set by the caller before showing.
    TTandemic* Tandemic = nullptr;

    // Filled by "&Ok".
    std::string LayoutName;
    std::string CopyFrom;
    std::string KeySet;

    void FormShow();
    // Takes the controls into the results and closes with OK when the name is usable; otherwise
    // shows why under the name and stays open.
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace tandemic
