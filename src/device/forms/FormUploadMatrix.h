#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "DeviceFormMessages.h"

namespace tandemic {

// "Upload Keyboard Matrix": the serial port and the uploader program for the matrix upload.
class TfrmUploadMatrix : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUploadMatrix(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QComboBox* cmbPorts = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edExe = nullptr;
    QPushButton* Button1 = nullptr;  // "Select"
    QPushButton* Button2 = nullptr;  // "Upload"
    QPushButton* Button3 = nullptr;  // "Done"

    TMessageHandler MessageHandler;
    // The file chooser of "Select"; returns the chosen file, or empty text when cancelled.
    std::function<QString()> OpenDialog1;

    // The serial ports the system reports, each as port (device path) + " (" + device name + ")".
    static std::vector<std::string> SerialPortEntries();
    // Replaces the port list and selects its first entry.
    void SetPorts(const std::vector<std::string>& entries);

    void Button1Click();
    void Button2Click();
    void Button3Click() { reject(); }
};

}  // namespace tandemic
