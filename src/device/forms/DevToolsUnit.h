#pragma once

// "Tandemic Dev Tools": the makers' workbench. It talks to one half through a programmer of its
// own, and its log also takes the confirmation lines of every addressed write of the device link.

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;

namespace tandemic {

class IHidApi;
class ISleeper;
class TTandemicProgrammer;

class TDevToolsForm : public QDialog {
    Q_OBJECT
public:
    TDevToolsForm(IHidApi& hid, ISleeper& sleeper, QWidget* parent = nullptr);
    ~TDevToolsForm() override;

    std::unique_ptr<TTandemicProgrammer> DevToolsProgrammer;

    // Set by the owner: the program folder (ends in '/'), where "keysets" lies.
    std::string ExePath;
    // Where the test writers put "TestSave.json" and "Test.txt"; the system's temp folder.
    std::string TempFolder;
    // "Enable Num Lock"; the owner reaches the input side, which device code must not include.
    std::function<void()> OnForceNumLock;
    // Message boxes and the file dialog; tests replace them.
    std::function<void(const QString&)> MessageHandler;
    std::function<QString()> OpenDialogHandler;

    // Set only while one of StringValue and HexValue is being filled from the other.
    bool ConvertingHex = false;

    void Log(const std::string& message);
    void ShowMessage(const QString& text);

    // ---- Main ----
    QTabWidget* PageControl = nullptr;
    QPushButton* EnumerateBtn = nullptr;
    QCheckBox* Raw = nullptr;
    QCheckBox* Firmware = nullptr;
    QPushButton* ConnectBtn = nullptr;
    QPushButton* DisconnectBtn = nullptr;
    QPushButton* ConnectBtn2 = nullptr;  // "Clear"
    QListWidget* TandemicPaths = nullptr;
    QListWidget* TandemicNames = nullptr;
    QPlainTextEdit* LogMemo = nullptr;
    QLineEdit* DevicePath = nullptr;
    QPushButton* ConnectBtn11 = nullptr;  // "Read Device Configuration"
    QPushButton* ConnectBtn7 = nullptr;   // "Reset"
    QPushButton* TestBtn = nullptr;
    QPushButton* ReadVersionBtn = nullptr;
    QLineEdit* DeviceFirmwareVersion = nullptr;
    QPlainTextEdit* RawHIDHex = nullptr;
    QPushButton* ConnectBtn8 = nullptr;   // "Send Raw HID"
    QPushButton* ConnectBtn12 = nullptr;  // "Read Raw HID"
    QPushButton* ReadBtn7 = nullptr;      // "Enable Num Lock"
    QPushButton* Button9 = nullptr;       // "Convert KeySets"
    QPushButton* Button11 = nullptr;      // "Convert Devices"
    QPushButton* Button10 = nullptr;      // "Convert Layouts", beside the tabs

    // ---- Device Name / Configuration ----
    QPushButton* ChangeDeviceNameBtn = nullptr;   // "Update Device Configuration"
    QPushButton* ChangeDeviceNameBtn1 = nullptr;  // "Update Selected Device"
    QPushButton* CopyBtn = nullptr;
    QLineEdit* NewDeviceName = nullptr;
    QLineEdit* NewDeviceSerial = nullptr;
    QCheckBox* DeviceConfigurationMouseEnabled = nullptr;
    QComboBox* DeviceConfigurationDPI = nullptr;
    QCheckBox* InvertX = nullptr;
    QCheckBox* InvertY = nullptr;
    QSlider* BacklightLevel = nullptr;

    // ---- Firmware Upgrade ----
    QPushButton* Button1 = nullptr;  // "Enter Firmware Upgrade Mode"
    QPushButton* Button3 = nullptr;  // "Find && Connect"
    QPushButton* Button2 = nullptr;  // "Exit Firmware Upgrade Mode"
    QPushButton* Button6 = nullptr;  // "Read Device Info"
    QPushButton* Button7 = nullptr;  // "CRC Test"
    QPushButton* Button8 = nullptr;  // "Read Page"
    QLabel* Label10 = nullptr;
    QPushButton* Button4 = nullptr;  // "Extract Data from .hex file"
    QPlainTextEdit* FirmwareData8051 = nullptr;
    QPlainTextEdit* FirmwareData8051B = nullptr;
    QPlainTextEdit* FirmwareData8051Final = nullptr;

    // ---- Bits / Hex ----
    QLineEdit* BitsEdit = nullptr;
    QLineEdit* ByteEdit = nullptr;
    QLineEdit* ByteHexEdit = nullptr;
    QCheckBox* CTRLKey = nullptr;
    QCheckBox* ALTKey = nullptr;
    QCheckBox* WINKey = nullptr;
    QCheckBox* SHIFTKey = nullptr;
    QRadioButton* LeftModifiers = nullptr;
    QRadioButton* RightModifiers = nullptr;
    QPushButton* Button5 = nullptr;  // "Generate Key Type"
    QPlainTextEdit* StringValue = nullptr;
    QPlainTextEdit* HexValue = nullptr;

    // ---- Mouse Mode ----
    QCheckBox* MouseModeEnabled = nullptr;
    QComboBox* MouseModeLayer = nullptr;
    QLineEdit* MouseModeUp = nullptr;
    QLineEdit* MouseModeDown = nullptr;
    QLineEdit* MouseModeLeft = nullptr;
    QLineEdit* MouseModeRight = nullptr;
    QLineEdit* MouseModeDistance = nullptr;
    QCheckBox* MouseModeOrtho = nullptr;
    QPushButton* ChangeDeviceNameBtn4 = nullptr;  // "Save to Device"
    QPushButton* ConnectBtn9 = nullptr;           // "Connect"
    QPushButton* ConnectBtn10 = nullptr;          // "Disconnect"
    QPlainTextEdit* Memo3 = nullptr;

    // ---- Notes ----
    QPlainTextEdit* Memo2 = nullptr;

    // Handlers.
    void FormCreate();
    void FormShow();
    void EnumerateBtnClick();
    void TandemicPathsClick();
    void TandemicNamesClick();
    void ConnectBtnClick();
    void DisconnectBtnClick();
    void ConnectBtn2Click();
    void ConnectBtn7Click();
    void ConnectBtn11Click();
    void ReadVersionBtnClick();
    void ConnectBtn8Click();
    void ConnectBtn12Click();
    void ReadBtn7Click();
    void CopyBtnClick();
    void ChangeDeviceNameBtnClick();
    void ChangeDeviceNameBtn1Click();
    void ChangeDeviceNameBtn4Click();
    void Button1Click();
    void Button3Click();
    void Button2Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button4Click();
    void BitsEditChange();
    void Button5Click();
    void StringValueChange();
    void HexValueChange();
    void TestBtnClick();
    void Button9Click();

    // The extraction of "Extract Data from .hex file" once a file is chosen.
    void ExtractHexFile(const QString& fileName);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* BuildMainTab();
    QWidget* BuildConfigurationTab();
    QWidget* BuildFirmwareTab();
    QWidget* BuildBitsTab();
    QWidget* BuildMouseModeTab();
    QWidget* BuildNotesTab();
    void ConnectHandlers();
    // True when a half is open; otherwise says so.
    bool NeedsOpenHalf();
    // The row selected in a list, -1 for none.
    static int SelectedRow(const QListWidget* list);
    static void SelectRowQuietly(QListWidget* list, int row);
    // Writes a test file into TempFolder; says so when it cannot.
    void WriteTestFile(const char* name, const std::string& content);

    ISleeper& sleeper_;
};

}  // namespace tandemic
