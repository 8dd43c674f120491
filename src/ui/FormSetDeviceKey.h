#pragma once

// The "Device Key" dialog of region editing: which half, column and row a placed key region
// stands for.

#include <QDialog>
#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tandemic {

class TfrmSetDeviceKey : public QDialog {
    Q_OBJECT
public:
    // The dialog's results: Ok places the chosen region, Del empties the clicked one.
    static constexpr int kOk = QDialog::Accepted;
    static constexpr int kCancel = QDialog::Rejected;
    static constexpr int kDelete = 3;

    explicit TfrmSetDeviceKey(QWidget* parent = nullptr);

    // Chooses the half, column and row shown, as for a clicked region.
    void Preset(bool right, int32_t column, int32_t row);

    int32_t Side = 0;
    int32_t Column = 0;
    int32_t Row = 0;
    int32_t KeyIndex = 0;

    QRadioButton* rbLeft = nullptr;
    QRadioButton* rbRight = nullptr;
    QComboBox* cmbColumn = nullptr;
    QComboBox* cmbRow = nullptr;
    QLabel* labIndex = nullptr;
    QPushButton* Button1 = nullptr;  // "&Ok"
    QPushButton* Button2 = nullptr;  // "Cancel"
    QPushButton* Button3 = nullptr;  // "Del"

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void cmbColumnChange();

private:
    void ApplyChoice();
};

}  // namespace tandemic
