#pragma once

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <functional>
#include <vector>

#include "AfterFirstPaint.h"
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
    QLabel* SearchLabel = nullptr;  // shown while the halves are looked for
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

    // What an opening does, at once: lists the halves (and matches them when asked).
    void FormShow();
    // Whether the halves are still to be looked for after the window's first painting.
    bool LookingForHalves() const { return opening_->Pending(); }
    void Button1Click();
    void Button2Click() { reject(); }
    void AllBtnClick() { setAllChecked(true); }
    void Button4Click() { setAllChecked(false); }
    void MatchBtnClick();
    void RefreshBtnClick();

protected:
    // An opening paints the window first and then looks for the halves.
    void showEvent(QShowEvent* event) override;

private:
    void setAllChecked(bool checked);
    void setSearching(bool searching);
    TAfterFirstPaint* opening_ = nullptr;

    TTandemicProgrammer& programmer_;
    std::function<QString()> currentViewCaption_;
};

}  // namespace tandemic
