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
#include <functional>
#include <string>
#include <vector>

#include "AfterFirstPaint.h"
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
    // readImages: the images to offer (the newest last) and the files left out, read again at
    // each opening. imageFolder: where the images are looked for, named to the user.
    TFirmwareUpdateForm(TTandemicProgrammer& programmer, ISleeper& sleeper,
                        std::function<TFirmwareImageList()> readImages, const QString& imageFolder,
                        QWidget* parent = nullptr);
    // The same images at every opening.
    TFirmwareUpdateForm(TTandemicProgrammer& programmer, ISleeper& sleeper,
                        std::vector<TFirmwareImage> images, const QString& imageFolder,
                        QWidget* parent = nullptr);

    QLabel* Label3 = nullptr;
    QLabel* FirmwareVersionLabel = nullptr;
    QComboBox* VersionCombo = nullptr;
    QLabel* NoImageLabel = nullptr;  // shown when there is no image to offer
    QLabel* LeftOutLabel = nullptr;  // the files of the folder that are not offered, and why
    QLabel* Label2 = nullptr;
    QLabel* NoDeviceLabel = nullptr;  // shown when no half is listed
    QLabel* SearchLabel = nullptr;    // shown while the halves are looked for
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

    // What an opening does, at once: reads the images, lists the halves and ticks them all.
    void FormShow();
    // Reads the image folder again and offers the newest image.
    void ReadImages();
    // Whether the halves are still to be looked for after the window's first painting.
    bool LookingForHalves() const { return opening_->Pending(); }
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
    // An opening paints the window first and then looks for the halves, whose look-up takes
    // its pauses (half a second): the window says meanwhile what it is doing.
    void showEvent(QShowEvent* event) override;

private:
    void setSearching(bool searching);
    void setAllChecked(bool checked);
    // With no half listed, says so (with the rules hint) and returns true.
    bool saysNoHalves();
    TDeviceFlowIO flowIO();

    TTandemicProgrammer& programmer_;
    ISleeper& sleeper_;
    std::function<TFirmwareImageList()> readImages_;
    QString imageFolder_;
    std::vector<TFirmwareImage> images_;
    TAfterFirstPaint* opening_ = nullptr;
};

inline constexpr const char* kNoFirmwareImageMessage = "No firmware image is available.";

}  // namespace tandemic
