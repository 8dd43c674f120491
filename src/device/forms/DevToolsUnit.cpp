/*
 * Developer tools dialog: it builds six tabbed pages of widgets, connects their buttons and lists
 * to handlers, and runs each command through one TTandemicProgrammer, writing outcomes to LogMemo
 * or a message box. The paths and names lists are filled together by EnumerateBtnClick and kept on
 * the same row by quiet selection, and connection commands read the selected path row. Each
 * non-spontaneous showing enumerates again. While the form exists, every addressed device write is
 * reported to its log, and the destructor removes that hook. The Bits/Hex memos share a
 * ConvertingHex flag that stops them from updating each other in a loop.
 */
#include "DevToolsUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QTextCursor>
#include <QVBoxLayout>
#include <cerrno>
#include <filesystem>

#include "AtomicFileWrite.h"
#include "ClassTandemicProgrammer.h"
#include "DevToolsLogic.h"
#include "DeviceFormMessages.h"
#include "DeviceKeyMaps.h"
#include "IntelHexUnit.h"
#include "UtilsUnit.h"

namespace tandemic {

namespace {

const QString kNoActiveDevice = QStringLiteral("No Active Tandemic Device");

std::string Utf8(const QString& text) { return text.toStdString(); }

// The byte count is passed explicitly, so bytes after an embedded NUL are still decoded.
QString FromBytes(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Gives the widget an object name equal to its member name and returns it, so creating and naming
// fit in one expression.
template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton* NamedButton(const char* name, const QString& caption) {
    return Named(new QPushButton(caption), name);
}

QCheckBox* NamedCheck(const char* name, const QString& caption, bool checked) {
    auto* box = Named(new QCheckBox(caption), name);
    box->setChecked(checked);
    return box;
}

QPlainTextEdit* NamedMemo(const char* name, const QString& text = {}) {
    auto* memo = Named(new QPlainTextEdit, name);
    memo->setPlainText(text);
    return memo;
}

QLineEdit* NamedEdit(const char* name, const QString& text = {}) {
    return Named(new QLineEdit(text), name);
}

char DecimalSeparator() {
    const QString point = QLocale().decimalPoint();
    // Uses the locale's decimal point only when it is a single ASCII character, for example ',' in
    // a German locale; anything else falls back to '.'.
    return point.size() == 1 && point.at(0).unicode() < 0x80 ? point.at(0).toLatin1() : '.';
}

}  // namespace

TDevToolsForm::TDevToolsForm(IHidApi& hid, ISleeper& sleeper, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      sleeper_(sleeper) {
    DevToolsProgrammer = std::make_unique<TTandemicProgrammer>(hid, sleeper);
    std::error_code error;
    // With an error code the call does not throw; on failure TempFolder is empty and test files
    // are written relative to the working directory.
    TempFolder = std::filesystem::temp_directory_path(error).string();
    setObjectName(QStringLiteral("DevToolsForm"));
    setWindowTitle(QStringLiteral("Tandemic Dev Tools"));
    // Non-modal, so the main window stays usable while the tools are open.
    setModal(false);

    // Tabs appear in the order added here; each Build call also creates the member widgets that
    // ConnectHandlers wires later.
    PageControl = Named(new QTabWidget, "PageControl");
    PageControl->addTab(BuildMainTab(), QStringLiteral("Main"));
    PageControl->addTab(BuildConfigurationTab(), QStringLiteral("Device Name / Configuration"));
    PageControl->addTab(BuildFirmwareTab(), QStringLiteral("Firmware Upgrade"));
    PageControl->addTab(BuildBitsTab(), QStringLiteral("Bits / Hex"));
    PageControl->addTab(BuildMouseModeTab(), QStringLiteral("Mouse Mode"));
    PageControl->addTab(BuildNotesTab(), QStringLiteral("Notes"));
    Button10 = NamedButton("Button10", QStringLiteral("Convert Layouts"));
    PageControl->setCornerWidget(Button10, Qt::TopRightCorner);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    resize(860, 600);

    // ConnectHandlers dereferences the widget members, so it must run after every Build call has
    // created them; FormCreate then sets the DPI default on the already filled combo box.
    ConnectHandlers();
    FormCreate();
    // Every addressed write of the device link, whichever programmer made it, reports here.
    SetAddressWriteLog([this](const std::string& line) { Log(line); });
}

// The log callback captures this; clearing it keeps later writes from reaching a destroyed form.
TDevToolsForm::~TDevToolsForm() { SetAddressWriteLog(nullptr); }

// ---- Building ------------------------------------------------------------------------------

QWidget* TDevToolsForm::BuildMainTab() {
    // Main tab: connection buttons, the paired device lists, the chosen path and the log on the
    // left, and device commands with the raw report box on the right.
    auto* page = new QWidget;
    EnumerateBtn = NamedButton("EnumerateBtn", QStringLiteral("Enumerate"));
    Raw = NamedCheck("Raw", QStringLiteral("Raw"), false);
    Firmware = NamedCheck("Firmware", QStringLiteral("Firmware"), false);
    ConnectBtn = NamedButton("ConnectBtn", QStringLiteral("Connect"));
    DisconnectBtn = NamedButton("DisconnectBtn", QStringLiteral("Disconnect"));
    // Captioned Clear; its handler empties LogMemo.
    ConnectBtn2 = NamedButton("ConnectBtn2", QStringLiteral("Clear"));
    TandemicPaths = Named(new QListWidget, "TandemicPaths");
    TandemicNames = Named(new QListWidget, "TandemicNames");
    LogMemo = NamedMemo("LogMemo");
    LogMemo->setReadOnly(true);
    DevicePath = NamedEdit("DevicePath", QStringLiteral("DevicePath"));
    ConnectBtn11 = NamedButton("ConnectBtn11", QStringLiteral("Read Device Configuration"));
    ConnectBtn7 = NamedButton("ConnectBtn7", QStringLiteral("Reset"));
    TestBtn = NamedButton("TestBtn", QStringLiteral("Test"));
    ReadVersionBtn = NamedButton("ReadVersionBtn", QStringLiteral("Read Version"));
    DeviceFirmwareVersion = NamedEdit("DeviceFirmwareVersion");
    RawHIDHex = NamedMemo("RawHIDHex");
    RawHIDHex->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ConnectBtn8 = NamedButton("ConnectBtn8", QStringLiteral("Send Raw HID"));
    ConnectBtn12 = NamedButton("ConnectBtn12", QStringLiteral("Read Raw HID"));
    ReadBtn7 = NamedButton("ReadBtn7", QStringLiteral("Enable Num Lock"));
    Button9 = NamedButton("Button9", QStringLiteral("Convert KeySets"));
    Button11 = NamedButton("Button11", QStringLiteral("Convert Devices"));

    auto* connection = new QHBoxLayout;
    connection->addWidget(EnumerateBtn);
    connection->addWidget(Raw);
    connection->addWidget(Firmware);
    connection->addWidget(ConnectBtn);
    connection->addWidget(DisconnectBtn);
    connection->addStretch();
    connection->addWidget(ConnectBtn2);

    auto* lists = new QHBoxLayout;
    // Row i of the names list belongs to row i of the paths list; EnumerateBtnClick fills both in
    // the same order.
    lists->addWidget(TandemicPaths, 3);
    lists->addWidget(TandemicNames, 2);

    auto* left = new QVBoxLayout;
    left->addLayout(connection);
    left->addLayout(lists, 2);
    left->addWidget(DevicePath);
    left->addWidget(LogMemo, 3);

    auto* version = new QHBoxLayout;
    version->addWidget(ReadVersionBtn);
    version->addWidget(DeviceFirmwareVersion);

    auto* right = new QVBoxLayout;
    right->addWidget(ConnectBtn11);
    right->addWidget(ConnectBtn7);
    right->addLayout(version);
    right->addSpacing(8);
    right->addWidget(RawHIDHex, 1);
    right->addWidget(ConnectBtn8);
    right->addWidget(ConnectBtn12);
    right->addSpacing(8);
    right->addWidget(ReadBtn7);
    right->addWidget(TestBtn);
    right->addWidget(Button9);
    right->addWidget(Button11);

    auto* layout = new QHBoxLayout(page);
    layout->addLayout(left, 3);
    layout->addLayout(right, 1);
    return page;
}

// Configuration tab: name, serial, mouse and backlight fields, plus buttons that write them to the
// open half or to the selected one.
QWidget* TDevToolsForm::BuildConfigurationTab() {
    auto* page = new QWidget;
    ChangeDeviceNameBtn =
        NamedButton("ChangeDeviceNameBtn", QStringLiteral("Update Device Configuration"));
    ChangeDeviceNameBtn1 =
        NamedButton("ChangeDeviceNameBtn1", QStringLiteral("Update Selected Device"));
    CopyBtn = NamedButton("CopyBtn", QStringLiteral("Copy from Selected"));
    NewDeviceName = NamedEdit("NewDeviceName", QStringLiteral("Tandemic PCB"));
    NewDeviceSerial = NamedEdit("NewDeviceSerial", QStringLiteral("TD-1000-L"));
    // At most 25 characters when typing; unlike a maximum length this lets "Copy from Selected"
    // put a longer product name in whole (the block writer cuts it).
    const QRegularExpression upTo25(QStringLiteral(".{0,25}"));
    // Each validator is parented to its edit, which deletes it.
    NewDeviceName->setValidator(new QRegularExpressionValidator(upTo25, NewDeviceName));
    NewDeviceSerial->setValidator(new QRegularExpressionValidator(upTo25, NewDeviceSerial));
    DeviceConfigurationMouseEnabled =
        NamedCheck("DeviceConfigurationMouseEnabled", QStringLiteral("Mouse Enabled"), true);
    DeviceConfigurationDPI = Named(new QComboBox, "DeviceConfigurationDPI");
    // DPI entries come from DeviceConfigurationDpis; FormCreate then selects 800.
    for (int dpi : DeviceConfigurationDpis()) DeviceConfigurationDPI->addItem(QString::number(dpi));
    InvertX = NamedCheck("InvertX", QStringLiteral("Invert X"), false);
    InvertY = NamedCheck("InvertY", QStringLiteral("Invert Y"), false);
    BacklightLevel = Named(new QSlider(Qt::Horizontal), "BacklightLevel");
    // The range fits the uint8_t the value is cast to when the configuration is written.
    BacklightLevel->setRange(0, 255);
    BacklightLevel->setValue(0);

    auto* name = new QHBoxLayout;
    name->addWidget(NewDeviceName, 1);
    name->addWidget(CopyBtn);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Device Name"), name);
    form->addRow(QStringLiteral("Serial"), NewDeviceSerial);
    form->addRow(QString(), DeviceConfigurationMouseEnabled);
    form->addRow(QStringLiteral("Mouse DPI"), DeviceConfigurationDPI);
    form->addRow(QString(), InvertX);
    form->addRow(QString(), InvertY);
    form->addRow(QStringLiteral("Backlight Level"), BacklightLevel);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ChangeDeviceNameBtn);
    buttons->addWidget(ChangeDeviceNameBtn1);
    buttons->addStretch();

    auto* column = new QVBoxLayout;
    column->addLayout(form);
    column->addSpacing(12);
    column->addLayout(buttons);
    column->addStretch();

    auto* layout = new QHBoxLayout(page);
    layout->addLayout(column, 1);
    layout->addStretch(1);
    return page;
}

// Firmware tab: upgrade-mode commands on the left, and on the right the hex file extraction with
// its raw lines, parsed records and final image.
QWidget* TDevToolsForm::BuildFirmwareTab() {
    auto* page = new QWidget;
    Button1 = NamedButton("Button1", QStringLiteral("Enter Firmware Upgrade Mode"));
    // A doubled ampersand shows one literal '&'; a single one would mark a keyboard mnemonic.
    Button3 = NamedButton("Button3", QStringLiteral("Find && Connect"));
    Button2 = NamedButton("Button2", QStringLiteral("Exit Firmware Upgrade Mode"));
    Button6 = NamedButton("Button6", QStringLiteral("Read Device Info"));
    Button7 = NamedButton("Button7", QStringLiteral("CRC Test"));
    Button8 = NamedButton("Button8", QStringLiteral("Read Page"));
    Label10 = Named(new QLabel(QStringLiteral("After entering upgrade mode, the device reboots.  "
                                              "You have to find and connect to it before "
                                              "proceeding.")),
                    "Label10");
    Label10->setWordWrap(true);
    Button4 = NamedButton("Button4", QStringLiteral("Extract Data from .hex file"));
    FirmwareData8051 = NamedMemo("FirmwareData8051");
    FirmwareData8051B = NamedMemo("FirmwareData8051B");
    FirmwareData8051Final = NamedMemo("FirmwareData8051Final");
    // The final image wraps at any character rather than only at spaces, while the two record
    // memos keep one record per line.
    FirmwareData8051Final->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    FirmwareData8051Final->setWordWrapMode(QTextOption::WrapAnywhere);
    for (QPlainTextEdit* memo : {FirmwareData8051, FirmwareData8051B}) {
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    // Columns of hex digits read best in a fixed-pitch font.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (QPlainTextEdit* memo : {FirmwareData8051, FirmwareData8051B, FirmwareData8051Final}) {
        memo->setFont(fixed);
    }

    auto* commands = new QVBoxLayout;
    commands->addWidget(Button1);
    commands->addWidget(Label10);
    commands->addWidget(Button3);
    commands->addWidget(Button2);
    commands->addSpacing(12);
    commands->addWidget(Button6);
    commands->addWidget(Button7);
    commands->addWidget(Button8);
    commands->addStretch();

    auto* extraction = new QGridLayout;
    extraction->addWidget(Button4, 0, 0, Qt::AlignLeft);
    extraction->addWidget(FirmwareData8051, 1, 0);
    extraction->addWidget(FirmwareData8051B, 1, 1);
    extraction->addWidget(new QLabel(QStringLiteral("Final Firmware:")), 2, 0, 1, 2);
    extraction->addWidget(FirmwareData8051Final, 3, 0, 1, 2);
    extraction->setRowStretch(1, 3);
    extraction->setRowStretch(3, 2);

    auto* layout = new QHBoxLayout(page);
    layout->addLayout(commands, 1);
    layout->addLayout(extraction, 3);
    return page;
}

// Bits/Hex tab: a bit string with its byte values and a modifier key builder, above two memos that
// convert text to hex and back.
QWidget* TDevToolsForm::BuildBitsTab() {
    auto* page = new QWidget;
    BitsEdit = NamedEdit("BitsEdit");
    ByteEdit = NamedEdit("ByteEdit");
    ByteHexEdit = NamedEdit("ByteHexEdit");
    CTRLKey = NamedCheck("CTRLKey", QStringLiteral("CTRLKey"), false);
    ALTKey = NamedCheck("ALTKey", QStringLiteral("ALTKey"), false);
    WINKey = NamedCheck("WINKey", QStringLiteral("WINKey"), false);
    SHIFTKey = NamedCheck("SHIFTKey", QStringLiteral("SHIFTKey"), false);
    LeftModifiers = Named(new QRadioButton(QStringLiteral("Left")), "LeftModifiers");
    RightModifiers = Named(new QRadioButton(QStringLiteral("Right")), "RightModifiers");
    LeftModifiers->setChecked(true);
    Button5 = NamedButton("Button5", QStringLiteral("Generate Key Type"));
    // These texts are set before ConnectHandlers runs, so no string/hex conversion fires for them.
    StringValue = NamedMemo("StringValue", QStringLiteral("StringValue\n\n\n"));
    HexValue = NamedMemo("HexValue", QStringLiteral("Memo3\n\n\n"));

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Bits"), BitsEdit);
    fields->addRow(QStringLiteral("Byte"), ByteEdit);
    fields->addRow(QStringLiteral("Byte (Hex)"), ByteHexEdit);

    auto* keys = new QGridLayout;
    keys->addWidget(CTRLKey, 0, 0);
    keys->addWidget(ALTKey, 0, 1);
    keys->addWidget(WINKey, 1, 0);
    keys->addWidget(SHIFTKey, 1, 1);
    keys->addWidget(LeftModifiers, 2, 0);
    keys->addWidget(RightModifiers, 2, 1);
    keys->addWidget(Button5, 3, 0, 1, 2);

    auto* top = new QHBoxLayout;
    top->addLayout(fields, 1);
    top->addSpacing(24);
    top->addLayout(keys);
    top->addStretch(1);

    auto* texts = new QGridLayout;
    texts->addWidget(new QLabel(QStringLiteral("String:")), 0, 0);
    texts->addWidget(new QLabel(QStringLiteral("Hex:")), 0, 1);
    texts->addWidget(StringValue, 1, 0);
    texts->addWidget(HexValue, 1, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addSpacing(12);
    layout->addLayout(texts, 1);
    return page;
}

// Mouse Mode tab: the layer, four direction codes, a distance and the ortho flag, which
// ChangeDeviceNameBtn4Click turns into address writes.
QWidget* TDevToolsForm::BuildMouseModeTab() {
    auto* page = new QWidget;
    MouseModeEnabled = NamedCheck("MouseModeEnabled", QStringLiteral("Enabled"), true);
    MouseModeLayer = Named(new QComboBox, "MouseModeLayer");
    // The combo index goes to MouseModeWrites as the layer number, so this order is part of the
    // mapping: index 1 is Blue and index 2 is Yellow.
    MouseModeLayer->addItems({QStringLiteral("Default"), QStringLiteral("Blue"),
                              QStringLiteral("Yellow"), QStringLiteral("Red"),
                              QStringLiteral("Green"), QStringLiteral("Orange")});
    // The default codes match the arrow-key entries in the reference list shown in Memo3.
    MouseModeUp = NamedEdit("MouseModeUp", QStringLiteral("0152"));
    MouseModeDown = NamedEdit("MouseModeDown", QStringLiteral("0151"));
    MouseModeLeft = NamedEdit("MouseModeLeft", QStringLiteral("0150"));
    MouseModeRight = NamedEdit("MouseModeRight", QStringLiteral("014F"));
    for (QLineEdit* edit : {MouseModeUp, MouseModeDown, MouseModeLeft, MouseModeRight}) {
        edit->setFixedWidth(70);
        edit->setAlignment(Qt::AlignCenter);
    }
    // The distance defaults to 30; its text is checked by MouseModeWrites, not by the edit.
    MouseModeDistance = NamedEdit("MouseModeDistance", QStringLiteral("30"));
    MouseModeDistance->setFixedWidth(70);
    MouseModeOrtho = NamedCheck("MouseModeOrtho", QStringLiteral("Ortho"), false);
    ChangeDeviceNameBtn4 = NamedButton("ChangeDeviceNameBtn4", QStringLiteral("Save to Device"));
    ConnectBtn9 = NamedButton("ConnectBtn9", QStringLiteral("Connect"));
    ConnectBtn10 = NamedButton("ConnectBtn10", QStringLiteral("Disconnect"));
    // No handler reads Memo3; its text is a list of codes to type into the edits.
    Memo3 = NamedMemo("Memo3", QStringLiteral("Normal Mouse - 1C00\n"
                                              "\n"
                                              "Up Arrow - 0152\n"
                                              "Down Arrow - 0151\n"
                                              "Left Arrow - 0150\n"
                                              "Right Arrow - 014F\n"
                                              "\n"
                                              "Scroll Up - 1101\n"
                                              "Scroll Down - 11FF\n"
                                              "Scroll Left - 1103\n"
                                              "Scroll Right - 1102\n"
                                              "\n"
                                              "Volume Up - 0304\n"
                                              "Volume Down - 0305"));

    auto* layer = new QHBoxLayout;
    layer->addWidget(MouseModeEnabled);
    layer->addSpacing(16);
    layer->addWidget(new QLabel(QStringLiteral("Layer")));
    layer->addWidget(MouseModeLayer);
    layer->addStretch();

    auto* cross = new QGridLayout;
    cross->addWidget(MouseModeUp, 0, 1);
    cross->addWidget(MouseModeLeft, 1, 0);
    cross->addWidget(MouseModeRight, 1, 2);
    cross->addWidget(MouseModeDown, 2, 1);
    auto* crossRow = new QHBoxLayout;
    crossRow->addLayout(cross);
    crossRow->addStretch();

    auto* distance = new QHBoxLayout;
    // The half keeps the low byte only: 256 would be stored as 0.
    distance->addWidget(new QLabel(QStringLiteral("Distance Threshold (up to 255)")));
    distance->addWidget(MouseModeDistance);
    distance->addSpacing(16);
    distance->addWidget(MouseModeOrtho);
    distance->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ConnectBtn9);
    buttons->addWidget(ConnectBtn10);
    buttons->addWidget(ChangeDeviceNameBtn4);
    buttons->addStretch();

    auto* column = new QVBoxLayout;
    column->addLayout(layer);
    column->addSpacing(12);
    column->addLayout(crossRow);
    column->addSpacing(12);
    column->addLayout(distance);
    column->addSpacing(12);
    column->addLayout(buttons);
    column->addStretch();

    auto* layout = new QHBoxLayout(page);
    layout->addLayout(column, 3);
    layout->addWidget(Memo3, 2);
    return page;
}

// Notes tab: a free text memo that no handler reads.
QWidget* TDevToolsForm::BuildNotesTab() {
    auto* page = new QWidget;
    Memo2 = NamedMemo("Memo2");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Memo2);
    return page;
}

void TDevToolsForm::ConnectHandlers() {
    // Binds a button's clicked signal to a member handler through a pointer to member; ConnectBtn9
    // and ConnectBtn10 reuse the Connect and Disconnect handlers of the Main tab.
    const auto click = [this](QPushButton* button, void (TDevToolsForm::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    click(EnumerateBtn, &TDevToolsForm::EnumerateBtnClick);
    click(ConnectBtn, &TDevToolsForm::ConnectBtnClick);
    click(ConnectBtn9, &TDevToolsForm::ConnectBtnClick);
    click(DisconnectBtn, &TDevToolsForm::DisconnectBtnClick);
    click(ConnectBtn10, &TDevToolsForm::DisconnectBtnClick);
    click(ConnectBtn2, &TDevToolsForm::ConnectBtn2Click);
    click(ConnectBtn7, &TDevToolsForm::ConnectBtn7Click);
    click(ConnectBtn11, &TDevToolsForm::ConnectBtn11Click);
    click(ReadVersionBtn, &TDevToolsForm::ReadVersionBtnClick);
    click(ConnectBtn8, &TDevToolsForm::ConnectBtn8Click);
    click(ConnectBtn12, &TDevToolsForm::ConnectBtn12Click);
    click(ReadBtn7, &TDevToolsForm::ReadBtn7Click);
    click(TestBtn, &TDevToolsForm::TestBtnClick);
    click(Button9, &TDevToolsForm::Button9Click);
    click(CopyBtn, &TDevToolsForm::CopyBtnClick);
    click(ChangeDeviceNameBtn, &TDevToolsForm::ChangeDeviceNameBtnClick);
    click(ChangeDeviceNameBtn1, &TDevToolsForm::ChangeDeviceNameBtn1Click);
    click(ChangeDeviceNameBtn4, &TDevToolsForm::ChangeDeviceNameBtn4Click);
    click(Button1, &TDevToolsForm::Button1Click);
    click(Button3, &TDevToolsForm::Button3Click);
    click(Button2, &TDevToolsForm::Button2Click);
    click(Button6, &TDevToolsForm::Button6Click);
    click(Button7, &TDevToolsForm::Button7Click);
    click(Button8, &TDevToolsForm::Button8Click);
    click(Button4, &TDevToolsForm::Button4Click);
    click(Button5, &TDevToolsForm::Button5Click);
    // "Convert Devices" and "Convert Layouts" have no effect.
    // A click on the row already current (the one enumeration chose) counts as a choice too.
    for (QListWidget* list : {TandemicPaths, TandemicNames}) {
        const auto handler = list == TandemicPaths ? &TDevToolsForm::TandemicPathsClick
                                                   : &TDevToolsForm::TandemicNamesClick;
        // currentRowChanged covers keyboard and program moves; the handlers mirror rows through
        // SelectRowQuietly, whose signal blocking keeps the two lists from calling each other
        // back.
        connect(list, &QListWidget::currentRowChanged, this,
                [this, handler] { (this->*handler)(); });
        connect(list, &QListWidget::itemClicked, this, [this, handler] { (this->*handler)(); });
    }
    // Each edit of the bits field or of either memo converts at once; the memos' loop guard sits
    // in their handlers.
    connect(BitsEdit, &QLineEdit::textChanged, this, [this] { BitsEditChange(); });
    connect(StringValue, &QPlainTextEdit::textChanged, this, [this] { StringValueChange(); });
    connect(HexValue, &QPlainTextEdit::textChanged, this, [this] { HexValueChange(); });
}

// ---- Window --------------------------------------------------------------------------------

void TDevToolsForm::FormCreate() {
    // findText gives -1 when 800 is missing, leaving no selection; currentText is then empty and
    // the DPI written becomes 0.
    DeviceConfigurationDPI->setCurrentIndex(
        DeviceConfigurationDPI->findText(QStringLiteral("800")));
}

void TDevToolsForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window restored from the task bar is not a new showing.
    if (!event->spontaneous()) FormShow();
}

// Every new showing enumerates, so the lists reflect the halves present now.
void TDevToolsForm::FormShow() { EnumerateBtnClick(); }

void TDevToolsForm::Log(const std::string& message) {
    LogMemo->appendPlainText(QString::fromStdString(message));
}

void TDevToolsForm::ShowMessage(const QString& text) {
    ShowDeviceMessage(this, MessageHandler, text);
}

bool TDevToolsForm::NeedsOpenHalf() {
    // Commands that talk to a connected half call this first; it shows kNoActiveDevice and returns
    // false when nothing is open.
    if (DevToolsProgrammer->IsOpen()) return true;
    ShowMessage(kNoActiveDevice);
    return false;
}

int TDevToolsForm::SelectedRow(const QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    // A current item that is not selected counts as no choice; the result is its row, or -1.
    return item && item->isSelected() ? list->row(item) : -1;
}

void TDevToolsForm::SelectRowQuietly(QListWidget* list, int row) {
    const QSignalBlocker blocker(list);
    // Signals are blocked so that moving one list to match the other does not run that list's
    // click handler.
    list->setCurrentRow(row);
}

// ---- Main: connection and raw reports ----------------------------------------------------------

void TDevToolsForm::EnumerateBtnClick() {
    DevToolsProgrammer->EnumerateDevices();
    QStringList paths;
    QStringList names;
    for (const auto& path : DevToolsProgrammer->Paths) paths << QString::fromStdString(path);
    for (const auto& name : DevToolsProgrammer->Names) names << QString::fromStdString(name);
    {
        // Refilling under blockers keeps clear and addItems from firing the row handlers, so
        // DevicePath is not updated for the row made current here; ConnectBtnClick reads the list
        // itself.
        const QSignalBlocker pathsBlocker(TandemicPaths);
        const QSignalBlocker namesBlocker(TandemicNames);
        TandemicPaths->clear();
        TandemicNames->clear();
        TandemicPaths->addItems(paths);
        TandemicNames->addItems(names);
        // Only the paths list gets a current row: row 0 when any half was found, else none.
        TandemicNames->setCurrentRow(-1);
        TandemicPaths->setCurrentRow(paths.isEmpty() ? -1 : 0);
    }
    // For example, two halves give "Found 2 Devices".
    Log("Found " + std::to_string(paths.size()) + " Devices");
}

void TDevToolsForm::TandemicPathsClick() {
    const int row = SelectedRow(TandemicPaths);
    if (row < 0) return;
    // The names list follows the chosen path row, and DevicePath shows that path.
    SelectRowQuietly(TandemicNames, row);
    DevicePath->setText(TandemicPaths->item(row)->text());
}

void TDevToolsForm::TandemicNamesClick() {
    const int row = SelectedRow(TandemicNames);
    // The upper bound guards against a names list longer than the paths list.
    if (row < 0 || row >= TandemicPaths->count()) return;
    SelectRowQuietly(TandemicPaths, row);
}

void TDevToolsForm::ConnectBtnClick() {
    const int row = SelectedRow(TandemicPaths);
    if (row < 0) {
        ShowMessage(QStringLiteral("Please select a Tandemic Device"));
        return;
    }
    // The path comes from the selected list row, not from the DevicePath edit.
    if (!DevToolsProgrammer->OpenDevicePath(Utf8(TandemicPaths->item(row)->text()))) {
        Log("Error Connecting");
        if (DevToolsProgrammer->LastOpenFailure) Log(DevToolsProgrammer->LastOpenFailure->Text());
        return;
    }
    Log("Connected");
    // With Raw checked the half stays connected in whatever mode it is in; otherwise the Firmware
    // box picks between restarting a boot loader and entering upgrade mode.
    if (Raw->isChecked()) return;
    // A half in its boot loader is restarted into its firmware; the programmer ends closed.
    const bool entered = Firmware->isChecked() ? DevToolsProgrammer->ExitFirmwareUpgradeMode()
                                               : DevToolsProgrammer->EnterUpgradeMode();
    Log(entered ? "Entered Upgrade Mode" : "Error Entering Upgrade Mode");
}

void TDevToolsForm::DisconnectBtnClick() {
    // Both log lines are written whatever the two calls do.
    DevToolsProgrammer->ExitUpgradeMode();
    Log("Exited Upgrade Mode");
    DevToolsProgrammer->CloseDevice();
    Log("Closed");
}

void TDevToolsForm::ConnectBtn2Click() { LogMemo->clear(); }

void TDevToolsForm::ConnectBtn7Click() {
    Log(DevToolsProgrammer->ResetDevice() ? "Reset Success" : "Reset Fail");
}

void TDevToolsForm::ConnectBtn11Click() {
    if (!NeedsOpenHalf()) return;
    DevToolsProgrammer->ReadDeviceInformation();
}

// The edit is emptied first and then shows the version text returned by the programmer.
void TDevToolsForm::ReadVersionBtnClick() {
    if (!NeedsOpenHalf()) return;
    DeviceFirmwareVersion->clear();
    DeviceFirmwareVersion->setText(
        QString::fromStdString(DevToolsProgrammer->ReadFirmwareVersion()));
}

void TDevToolsForm::ConnectBtn8Click() {
    if (!NeedsOpenHalf()) return;
    // Bad digits would go out as blanks in their place; such a text is refused instead.
    const std::optional<std::string> report = RawReportBytes(Utf8(RawHIDHex->toPlainText()));
    // An empty optional means the text was refused; the message states the rules.
    if (!report) {
        ShowMessage(QStringLiteral("The raw report must be whole hex pairs, at most 64 bytes."));
        return;
    }
    Log(DevToolsProgrammer->SendCommand(*report) ? "Done Writing" : "Write Failed");
}

// Unlike the other reads, this one does not check for an open half first.
void TDevToolsForm::ConnectBtn12Click() { DevToolsProgrammer->ReadChunk(); }

void TDevToolsForm::ReadBtn7Click() {
    // The Num Lock action belongs to the owner; with no callback set the button does nothing.
    if (OnForceNumLock) OnForceNumLock();
}

// ---- Device Name / Configuration ---------------------------------------------------------------

void TDevToolsForm::CopyBtnClick() {
    const int row = SelectedRow(TandemicNames);
    if (row < 0) return;
    // Copies the selected half's product name into the name edit; nothing happens with no
    // selection.
    NewDeviceName->setText(TandemicNames->item(row)->text());
}

void TDevToolsForm::ChangeDeviceNameBtnClick() {
    if (!NeedsOpenHalf()) return;
    // The DPI is the number shown, for example "800" gives 800.
    const int dpi = DeviceConfigurationDPI->currentText().toInt();
    // The CrestKeyMap bytes go to the device as a byte string.
    const std::string map(CrestKeyMap.begin(), CrestKeyMap.end());
    const bool written = DevToolsProgrammer->WriteDeviceConfig(
        Utf8(NewDeviceName->text()), Utf8(NewDeviceSerial->text()),
        DeviceConfigurationMouseEnabled->isChecked(), dpi,
        static_cast<uint8_t>(BacklightLevel->value()), InvertX->isChecked(), InvertY->isChecked(),
        map, {});
    // Even after a failed write the form waits and enumerates again.
    if (!written) Log("Error Writing Device Configuration");
    // The half restarts and comes back under its new name.
    sleeper_.sleep(1000);
    EnumerateBtnClick();
}

void TDevToolsForm::ChangeDeviceNameBtn1Click() {
    const int row = SelectedRow(TandemicNames);
    if (row < 0) {
        ShowMessage(QStringLiteral("No device is selected."));
        return;
    }
    // The command is about the selected half: a half connected before would otherwise take its
    // name and key map, since a connected programmer opens nothing else.
    if (DevToolsProgrammer->IsOpen()) DisconnectBtnClick();
    // ConnectBtnClick reads the paths list, so that list is moved to the chosen names row first;
    // CopyBtnClick reads the names row for the new name.
    if (row < TandemicPaths->count()) SelectRowQuietly(TandemicPaths, row);
    CopyBtnClick();
    // Connecting also applies the Raw and Firmware boxes; when it fails, the write step below
    // stops at NeedsOpenHalf with its message.
    ConnectBtnClick();
    ChangeDeviceNameBtnClick();
}

// ---- Mouse Mode ------------------------------------------------------------------------------

void TDevToolsForm::ChangeDeviceNameBtn4Click() {
    // The form's texts are passed unparsed; all checking happens in MouseModeWrites.
    TMouseModeForm form;
    form.enabled = MouseModeEnabled->isChecked();
    form.layer = MouseModeLayer->currentIndex();
    form.up = Utf8(MouseModeUp->text());
    form.down = Utf8(MouseModeDown->text());
    form.left = Utf8(MouseModeLeft->text());
    form.right = Utf8(MouseModeRight->text());
    form.distance = Utf8(MouseModeDistance->text());
    form.ortho = MouseModeOrtho->isChecked();
    // MouseModeWrites returns either an error message or the address writes to make.
    const TMouseModeWrites result = MouseModeWrites(form);
    if (!result.error.empty()) {
        ShowMessage(QString::fromStdString(result.error));
        return;
    }
    // Each write logs its own outcome; one that failed does not stop the others.
    for (const TAddressWrite& write : result.writes) {
        // Results reach the log through the address write hook set in the constructor.
        DevToolsProgrammer->WriteToAddress(write.address, write.data, true);
    }
}

// ---- Firmware Upgrade ------------------------------------------------------------------------

void TDevToolsForm::Button1Click() {
    if (!NeedsOpenHalf()) return;
    DevToolsProgrammer->EnterFirmwareUpgradeMode();
}

void TDevToolsForm::Button3Click() {
    // A negative index means no half in upgrade mode was found.
    const int index = DevToolsProgrammer->FindUpgradeDevice();
    if (index < 0) {
        ShowMessage(QStringLiteral("No Tandemic Device Found in Upgrade Mode"));
        return;
    }
    // Opens the half by index in the programmer's own list, not by a row of the dialog's lists.
    DevToolsProgrammer->OpenDeviceIndex(index);
}

void TDevToolsForm::Button2Click() { DevToolsProgrammer->ExitFirmwareUpgradeMode(); }

void TDevToolsForm::Button6Click() { DevToolsProgrammer->ReadDeviceInfo(); }

// Page 11 is fixed for both the CRC test and the page read; the CRC test gets an empty second
// argument.
void TDevToolsForm::Button7Click() { DevToolsProgrammer->VerifyFlashPageCRC(11, {}); }

void TDevToolsForm::Button8Click() { DevToolsProgrammer->ReadFlashPage(11); }

void TDevToolsForm::Button4Click() {
    // OpenDialogHandler, when set, replaces the file dialog; an empty name from either means
    // cancel.
    const QString fileName = OpenDialogHandler ? OpenDialogHandler()
                                               : QFileDialog::getOpenFileName(
                                                     this, QString(), QString(),
                                                     QStringLiteral("8051 Firmware Files (*.hex)"));
    if (fileName.isEmpty()) return;
    ExtractHexFile(fileName);
}

void TDevToolsForm::ExtractHexFile(const QString& fileName) {
    std::string content;
    // The file is read whole; a failure stops before any memo is touched.
    if (!ReadWholeFile(Utf8(fileName), content)) {
        ShowMessage(QStringLiteral("Cannot open file \"%1\".").arg(fileName));
        return;
    }
    const std::vector<std::string> lines = HexFileLines(content);
    QStringList shownLines;
    for (const std::string& line : lines) shownLines.push_back(QString::fromStdString(line));
    // The raw lines replace the first memo, while the record lines below are appended to the
    // second, so output from earlier extractions stays above them.
    FirmwareData8051->setPlainText(shownLines.join(QLatin1Char('\n')));

    // The locale's decimal separator is passed along to the extraction.
    const THexExtraction result = ExtractHexImage(lines, DecimalSeparator());
    for (const std::string& line : result.recordLines) {
        FirmwareData8051B->appendPlainText(QString::fromStdString(line));
    }
    // Appending scrolls to the end of the last line; its start says more.
    QTextCursor cursor = FirmwareData8051B->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfBlock);
    FirmwareData8051B->setTextCursor(cursor);
    // Only a clean extraction fills the final memo, as Latin-1 text.
    if (result.ok()) {
        FirmwareData8051Final->setPlainText(QString::fromLatin1(result.image));
        return;
    }
    // A damaged file must not leave an image behind that could be taken for its firmware.
    FirmwareData8051Final->clear();
    QStringList shown;
    // At most ten errors are listed: fourteen errors show ten lines and "(4 more)".
    for (size_t i = 0; i < result.errors.size() && i < 10; ++i) {
        shown << QString::fromStdString(result.errors[i]);
    }
    if (result.errors.size() > 10) {
        shown << QStringLiteral("(%1 more)").arg(result.errors.size() - 10);
    }
    ShowMessage(
        QStringLiteral("The HEX file is damaged or incomplete; no firmware image was made.\n\n") +
        shown.join(QLatin1Char('\n')));
}

// ---- Bits / Hex --------------------------------------------------------------------------------

void TDevToolsForm::BitsEditChange() {
    // ByteEdit is cleared first, so bits that do not convert leave it empty while ByteHexEdit
    // keeps its last value.
    ByteEdit->clear();
    const TBitsFields fields = BitsToByteFields(Utf8(BitsEdit->text()));
    if (!fields.byteHex) return;
    ByteEdit->setText(QString::fromStdString(fields.byteText));
    ByteHexEdit->setText(QString::fromStdString(*fields.byteHex));
}

void TDevToolsForm::Button5Click() {
    // Setting the text fires BitsEditChange, which fills the byte fields from the generated bits.
    BitsEdit->setText(QString::fromStdString(
        KeyTypeBits(RightModifiers->isChecked(), WINKey->isChecked(), ALTKey->isChecked(),
                    SHIFTKey->isChecked(), CTRLKey->isChecked())));
}

void TDevToolsForm::StringValueChange() {
    // setPlainText on the other memo fires its textChanged; the flag makes that reverse conversion
    // return at once instead of rewriting this memo.
    if (ConvertingHex) return;
    ConvertingHex = true;
    HexValue->setPlainText(QString::fromStdString(StrToHex(Utf8(StringValue->toPlainText()))));
    ConvertingHex = false;
}

void TDevToolsForm::HexValueChange() {
    if (ConvertingHex) return;
    ConvertingHex = true;
    // The decoded bytes are shown as UTF-8 text.
    StringValue->setPlainText(FromBytes(HexToStr(Utf8(HexValue->toPlainText()))));
    ConvertingHex = false;
}

// ---- Test writers ------------------------------------------------------------------------------

void TDevToolsForm::WriteTestFile(const char* name, const std::string& content) {
    // The file goes into the temp folder found in the constructor.
    const std::string path = (std::filesystem::path(TempFolder) / name).string();
    if (!WriteFileAtomically(path, content)) {
        // errno is kept before the message text is built, since building it could change errno.
        const int error = errno;
        ShowMessage(
            QString::fromStdString(WithSystemReason("Cannot create file \"" + path + "\"", error)));
        return;
    }
    Log("Saved " + path);
}

// Writes TestSaveJsonText to the test file in the temp folder.
void TDevToolsForm::TestBtnClick() { WriteTestFile(kTestSaveFileName, TestSaveJsonText()); }

void TDevToolsForm::Button9Click() {
    // The folder path is ExePath plus "keysets" with no separator added, so ExePath must already
    // end in one.
    const std::vector<std::string> files = FindAllFiles(ExePath + "keysets");
    WriteTestFile(kTestListFileName, JoinLines(KeySetRenameList(files)));
}

}  // namespace tandemic
