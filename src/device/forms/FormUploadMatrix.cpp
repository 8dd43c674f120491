/*
 * Builds the dialog that picks a serial port and the uploader program for a matrix upload, and
 * checks the chosen program before it accepts. SerialPortEntries reads the system's ports and
 * SetPorts loads entries into the combo box; they are separate steps, and the caller passes the
 * entries from one to the other. "Select" goes through the OpenDialog1 hook, which the constructor
 * sets to a file dialog and a caller may replace. "Upload" accepts only when the trimmed path
 * names an existing file, and "Done" rejects.
 */
#include "FormUploadMatrix.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSerialPortInfo>
#include <QVBoxLayout>

#include "MatrixUpload.h"

namespace tandemic {

TfrmUploadMatrix::TfrmUploadMatrix(QWidget* parent) : QDialog(parent) {
    setObjectName("frmUploadMatrix");
    setWindowTitle("Upload Keyboard Matrix");

    Label1 = new QLabel("Com Port:", this);
    cmbPorts = new QComboBox(this);
    cmbPorts->setObjectName("cmbPorts");
    cmbPorts->setEditable(false);  // only its own entries
    Label2 = new QLabel("Upload EXE:", this);
    edExe = new QLineEdit(this);
    edExe->setObjectName("edExe");
    Button1 = new QPushButton("Select", this);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton("Upload", this);
    Button2->setObjectName("Button2");
    Button3 = new QPushButton("Done", this);
    Button3->setObjectName("Button3");
    // With no button as the default, Enter in the path field presses none of them.
    for (QPushButton* b : {Button1, Button2, Button3}) b->setAutoDefault(false);

    OpenDialog1 = [this] {
        const QString uploader = kMatrixUploaderName;
        // The dialog opens in the folder of the path already typed. The filter's label and pattern
        // are both the uploader's name, so only files with exactly that name are listed.
        return QFileDialog::getOpenFileName(this, "Select", QFileInfo(edExe->text()).absolutePath(),
                                            uploader + " (" + uploader + ")");
    };
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(cmbPorts, 0, 1, 1, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(edExe, 1, 1);
    grid->addWidget(Button1, 1, 2);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setMinimumWidth(480);
}

std::vector<std::string> TfrmUploadMatrix::SerialPortEntries() {
    std::vector<std::string> entries;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        // A port with no description is listed under its port name instead.
        const QString device = port.description().isEmpty() ? port.portName() : port.description();
        entries.push_back(
            SerialPortEntry(port.systemLocation().toStdString(), device.toStdString()));
    }
    return entries;
}

void TfrmUploadMatrix::SetPorts(const std::vector<std::string>& entries) {
    cmbPorts->clear();
    for (const std::string& entry : entries) cmbPorts->addItem(QString::fromStdString(entry));
    // An empty list leaves the combo box with no current entry.
    if (cmbPorts->count() > 0) cmbPorts->setCurrentIndex(0);
}

void TfrmUploadMatrix::Button1Click() {
    // A cleared hook acts like a cancelled dialog and leaves the path as it was.
    const QString file = OpenDialog1 ? OpenDialog1() : QString();
    if (!file.isEmpty()) edExe->setText(file);
}

void TfrmUploadMatrix::Button2Click() {
    // Blanks typed around the path are dropped when it is stored, so they do not count here.
    const QString path = QString::fromStdString(TrimBlanksAndControls(edExe->text().toStdString()));
    const QFileInfo file(path);
    // exists() alone is also true for a folder, and isFile() rules that out.
    if (!path.isEmpty() && file.exists() && file.isFile()) {
        accept();
        return;
    }
    // On failure the dialog stays open, so the user can correct the path.
    ShowDeviceMessage(this, MessageHandler, QString("select location of ") + kMatrixUploaderName);
}

}  // namespace tandemic
