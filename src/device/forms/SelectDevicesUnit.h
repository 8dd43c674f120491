#pragma once

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <functional>
#include <vector>

#include "ClassTandemicProgrammer.h"
#include "DeviceFormMessages.h"
#include "DeviceRuns.h"

namespace tandemic {

// "Select Devices": which of the enumerated halves a save run writes. Row i stands for
// Programmer.Paths[i] as enumerated by the last Refresh.
class TSelectDevicesForm : public QDialog {
    Q_OBJECT
public:
    // currentViewCaption: the caption of the main window's selected picture tab (for "Match").
    TSelectDevicesForm(TTandemicProgrammer& programmer, std::function<QString()> currentViewCaption,
                       QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QListWidget* DeviceList = nullptr;
    QPushButton* Button1 = nullptr;  // "Ok"
    QPushButton* Button2 = nullptr;  // "Cancel"
    QPushButton* AllBtn = nullptr;
    QPushButton* Button4 = nullptr;  // "None"
    QPushButton* MatchBtn = nullptr;
    QPushButton* RefreshBtn = nullptr;

    // 1: showing the dialog checks the halves that match the main window's picture.
    int MatchOnShow = 0;
    TMessageHandler MessageHandler;

    int CountChecked() const;
    // The checked rows with their paths and product strings.
    std::vector<TDeviceTarget> CheckedDevices() const;

    void FormShow();
    void Button1Click();
    void Button2Click() { reject(); }
    void AllBtnClick() { setAllChecked(true); }
    void Button4Click() { setAllChecked(false); }
    void MatchBtnClick();
    void RefreshBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setAllChecked(bool checked);

    TTandemicProgrammer& programmer_;
    std::function<QString()> currentViewCaption_;
};

}  // namespace tandemic
