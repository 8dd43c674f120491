/*
 * Declares the RF Channel dialog, which keeps its widgets as public members and works on a
 * programmer it borrows by reference. That programmer must therefore outlive the dialog. Static
 * wrappers forward channel conversions to the namespace functions of the same names. The handlers
 * are public and can be called directly; for example, PairRFBtnClick runs Random and then Save.
 */
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <string>
#include <string_view>

#include "ClassTandemicProgrammer.h"
#include "DeviceDialogFlows.h"
#include "DeviceFormMessages.h"
#include "RFChannelCodec.h"

namespace tandemic {

// "RF Channel": reads, writes and pairs the radio channel the two halves share. Created at start;
// no command of the main window opens it.
class TRFChannelForm : public QDialog {
    Q_OBJECT
public:
    explicit TRFChannelForm(TTandemicProgrammer& programmer, QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* StatusLabel = nullptr;
    QPushButton* RefreshBtn = nullptr;
    QListWidget* DeviceList = nullptr;
    QPushButton* PairRFBtn = nullptr;
    QPushButton* Button6 = nullptr;  // "Close"
    QWidget* HexPanel = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* HexChannelInput = nullptr;
    QPushButton* Button5 = nullptr;  // "To Decimal"
    QPushButton* GetRFChannelBtn = nullptr;
    QLineEdit* ChannelInput = nullptr;
    QPushButton* RandomBtn = nullptr;
    QPushButton* SaveBtn = nullptr;

    // The second double-click on the dialog shows the hex panel.
    bool HexPanelUnlocked = false;
    // This is passed to every ShowDeviceMessage and CurrentDevicePath call the dialog makes.
    TMessageHandler MessageHandler;

    static std::string ChannelToBytes(uint32_t channel) {
        // The qualified name selects the namespace function rather than this static member, so the
        // call does not recurse.
        return tandemic::ChannelToBytes(channel);
    }
    static uint32_t BytesToChannel(std::string_view bytes) {
        return tandemic::BytesToChannel(bytes);
    }
    static uint32_t RandomChannel() { return tandemic::RandomChannel(); }
    void SetStatus(const QString& text);

    void FormShow();
    void FormDblClick();
    void RefreshBtnClick();
    void GetRFChannelBtnClick();
    // The double-clicked row is used as the current row, just as "Get RF Channel" would use it.
    void DeviceListDblClick() { GetRFChannelBtnClick(); }
    void SaveBtnClick();
    void RandomBtnClick();
    void PairRFBtnClick();
    void ChannelInputChange();
    void Button5Click();
    void Button6Click() { reject(); }

protected:
    void showEvent(QShowEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Built for each call, with both callbacks capturing this dialog.
    TDeviceFlowIO flowIO();

    // Borrowed and not owned. Its Names and Paths change on each Refresh.
    TTandemicProgrammer& programmer_;
};

}  // namespace tandemic
