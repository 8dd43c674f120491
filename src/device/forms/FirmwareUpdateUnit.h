#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>
#include <string>
#include <vector>

#include "ClassTandemicProgrammer.h"
#include "DeviceDialogFlows.h"
#include "DeviceFormMessages.h"
#include "DeviceRuns.h"
#include "FirmwareImages.h"

namespace tandemic {

// "Firmware Update": the halves and the image version of a firmware run, the version check of a
// half, and (behind "Advanced") the provisioning of one half as a model and side.
class TFirmwareUpdateForm : public QDialog {
    Q_OBJECT
public:
    // images: the offered versions in order, the newest last; none when no image is available.
    // imageFolder: where the images are looked for, named to the user when there is none.
    TFirmwareUpdateForm(TTandemicProgrammer& programmer, ISleeper& sleeper,
                        std::vector<TFirmwareImage> images, const QString& imageFolder,
                        QWidget* parent = nullptr);

    QLabel* Label3 = nullptr;
    QLabel* FirmwareVersionLabel = nullptr;
    QComboBox* VersionCombo = nullptr;
    QLabel* NoImageLabel = nullptr;  // shown when there is no image to offer
    QLabel* Label2 = nullptr;
    QLabel* NoDeviceLabel = nullptr;  // shown when no half is listed
    QListWidget* DeviceList = nullptr;
    QPushButton* AllBtn = nullptr;
    QPushButton* Button4 = nullptr;  // "None"
    QPushButton* RefreshBtn = nullptr;
    QPushButton* Button1 = nullptr;  // "Start"
    QPushButton* Button2 = nullptr;  // "Cancel"
    QToolButton* AdvancedBtn = nullptr;
    QToolButton* AdvancedBtn1 = nullptr;  // "Check Version on Device"
    QWidget* DeviceTypePanel = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* DeviceTypeCombo = nullptr;
    QRadioButton* LeftHand = nullptr;
    QRadioButton* RightHand = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* SerialText = nullptr;
    QLabel* SerialLabel = nullptr;
    QToolButton* SpeedButton1 = nullptr;  // "Save to Device"
    QListWidget* LogList = nullptr;

    // The image text of the version chosen at the last "Start" (the newest until then).
    std::string SelectedFirmwareHex;
    TMessageHandler MessageHandler;

    const std::vector<TFirmwareImage>& Images() const { return images_; }
    void SelectFirmwareVersion();
    int CountChecked() const;
    // The ticked rows with their paths and product strings, in row order.
    std::vector<TDeviceTarget> CheckedDevices() const;
    void AddLog(const QString& text);

    void FormShow();
    void RefreshBtnClick();
    void AllBtnClick() { setAllChecked(true); }
    void Button4Click() { setAllChecked(false); }
    void Button1Click();
    void Button2Click() { reject(); }
    void AdvancedBtnClick();
    void AdvancedBtn1Click();
    void LeftHandClick() { SerialTextChange(); }
    void SerialTextChange();
    void SpeedButton1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setAllChecked(bool checked);
    // With no half listed, says so (with the rules hint) and returns true.
    bool saysNoHalves();
    TDeviceFlowIO flowIO();

    TTandemicProgrammer& programmer_;
    ISleeper& sleeper_;
    std::vector<TFirmwareImage> images_;
};

inline constexpr const char* kNoFirmwareImageMessage = "No firmware image is available.";

}  // namespace tandemic
