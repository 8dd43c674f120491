/*
 * Builds the Firmware Update dialog and runs its buttons. At construction and at each opening,
 * ReadImages fills the version combo from readImages_, one entry per image in the same order, so a
 * combo index is an index into images_. After the window first paints, the deferred opening
 * enumerates the halves through the programmer and ticks every row. Rows follow the programmer's
 * Names and Paths by index, which is how CheckedDevices and the current-row lookups turn rows back
 * into devices. "Start" only checks the choices, fixes SelectedFirmwareHex and accepts. The
 * Advanced panel runs the version check and provisioning flows, with flowIO routing their lines to
 * LogList.
 */
#include "FirmwareUpdateUnit.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>
#include <initializer_list>

#include "DeviceAccess.h"
#include "DeviceCheckList.h"
#include "DeviceFormButton.h"

namespace tandemic {

namespace {

// The if constexpr compiles only the branch for the requested type. Tool buttons get a flat,
// auto-raised look, and every other button goes through NewFormButton so that Enter does not press
// it.
template <typename Button>
Button* makeButton(QWidget* parent, const char* name, const QString& caption) {
    if constexpr (std::is_same_v<Button, QToolButton>) {
        auto* b = new QToolButton(parent);
        b->setObjectName(name);
        b->setText(caption);
        b->setAutoRaise(true);  // a flat button
        return b;
    } else {
        return NewFormButton(parent, name, caption);
    }
}

}  // namespace

// Delegates to the reading constructor. The lambda owns the moved vector and returns a copy on
// each call, always with an empty left-out list, so every ReadImages sees the same images and
// never shows LeftOutLabel.
TFirmwareUpdateForm::TFirmwareUpdateForm(TTandemicProgrammer& programmer, ISleeper& sleeper,
                                         std::vector<TFirmwareImage> images,
                                         const QString& imageFolder, QWidget* parent)
    : TFirmwareUpdateForm(
          programmer, sleeper,
          [images = std::move(images)] {
              return TFirmwareImageList{images, {}};
          },
          imageFolder, parent) {}

TFirmwareUpdateForm::TFirmwareUpdateForm(TTandemicProgrammer& programmer, ISleeper& sleeper,
                                         std::function<TFirmwareImageList()> readImages,
                                         const QString& imageFolder, QWidget* parent)
    : QDialog(parent),
      programmer_(programmer),
      sleeper_(sleeper),
      readImages_(std::move(readImages)),
      imageFolder_(imageFolder) {
    setObjectName("FirmwareUpdateForm");
    setWindowTitle("Firmware Update");

    Label3 = new QLabel("Firmware Update", this);
    QFont big = Label3->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.6);
    Label3->setFont(big);

    FirmwareVersionLabel = new QLabel("Version:", this);
    VersionCombo = new QComboBox(this);
    VersionCombo->setObjectName("VersionCombo");
    // The label names imageFolder and the file naming, so that a user who sees no versions knows
    // where to put the image files.
    NoImageLabel =
        new QLabel(QString(kNoFirmwareImageMessage) + "\nThe firmware images are looked for in\n" +
                       imageFolder + "\none file per version, named like \"1.1.txt\".",
                   this);
    NoImageLabel->setObjectName("NoImageLabel");
    NoImageLabel->setStyleSheet("color: #b00000;");
    NoImageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LeftOutLabel = new QLabel(this);
    LeftOutLabel->setObjectName("LeftOutLabel");
    LeftOutLabel->setStyleSheet("color: #b00000;");
    LeftOutLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LeftOutLabel->hide();

    Label2 = new QLabel("Select Devices to Update", this);
    NoDeviceLabel = new QLabel(QString::fromStdString(NoHalvesText()), this);
    NoDeviceLabel->setObjectName("NoDeviceLabel");
    NoDeviceLabel->setStyleSheet("color: #b00000;");
    NoDeviceLabel->setWordWrap(true);
    NoDeviceLabel->hide();
    SearchLabel = new QLabel(kLookingForHalvesMessage, this);
    SearchLabel->setObjectName("SearchLabel");
    SearchLabel->hide();
    DeviceList = new QListWidget(this);
    DeviceList->setObjectName("DeviceList");
    AllBtn = makeButton<QPushButton>(this, "AllBtn", "All");
    Button4 = makeButton<QPushButton>(this, "Button4", "None");
    RefreshBtn = makeButton<QPushButton>(this, "RefreshBtn", "Refresh");
    Button1 = makeButton<QPushButton>(this, "Button1", "Start");
    // Only Start is the default button, so Enter starts the run. NewFormButton turned off
    // auto-default on all the others.
    Button1->setDefault(true);
    Button2 = makeButton<QPushButton>(this, "Button2", "Cancel");
    AdvancedBtn = makeButton<QToolButton>(this, "AdvancedBtn", "Advanced");
    AdvancedBtn1 = makeButton<QToolButton>(this, "AdvancedBtn1", "Check Version on Device");

    DeviceTypePanel = new QWidget(this);
    DeviceTypePanel->setObjectName("DeviceTypePanel");
    Label1 = new QLabel("Set Device Type (Ensure only 1 Device is Plugged In)", DeviceTypePanel);
    DeviceTypeCombo = new QComboBox(DeviceTypePanel);
    DeviceTypeCombo->setObjectName("DeviceTypeCombo");
    DeviceTypeCombo->addItems({"Tandemic Crest", "Tandemic Glide"});
    DeviceTypeCombo->setCurrentIndex(0);
    LeftHand = new QRadioButton("Left Hand", DeviceTypePanel);
    LeftHand->setObjectName("LeftHand");
    LeftHand->setChecked(true);
    RightHand = new QRadioButton("Right Hand", DeviceTypePanel);
    RightHand->setObjectName("RightHand");
    Label4 = new QLabel("Serial / Order #", DeviceTypePanel);
    SerialText = new QLineEdit("1000", DeviceTypePanel);
    SerialText->setObjectName("SerialText");
    SerialLabel = new QLabel("TD-1000-L", DeviceTypePanel);
    SerialLabel->setObjectName("SerialLabel");
    QFont bold = SerialLabel->font();
    bold.setBold(true);
    SerialLabel->setFont(bold);
    SpeedButton1 = makeButton<QToolButton>(DeviceTypePanel, "SpeedButton1", "Save to Device");
    LogList = new QListWidget(DeviceTypePanel);
    LogList->setObjectName("LogList");

    connect(AllBtn, &QPushButton::clicked, this, [this] { AllBtnClick(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(RefreshBtn, &QPushButton::clicked, this, [this] { RefreshBtnClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(AdvancedBtn, &QToolButton::clicked, this, [this] { AdvancedBtnClick(); });
    connect(AdvancedBtn1, &QToolButton::clicked, this, [this] { AdvancedBtn1Click(); });
    connect(LeftHand, &QRadioButton::clicked, this, [this] { LeftHandClick(); });
    // Both radios call the same handler, because the side is an input of the serial label as well
    // as the typed serial.
    connect(RightHand, &QRadioButton::clicked, this, [this] { LeftHandClick(); });
    connect(SerialText, &QLineEdit::textChanged, this, [this] { SerialTextChange(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });

    // Layout: title, version, devices with their buttons, actions; the provisioning panel below.
    auto* version = new QHBoxLayout;
    version->addWidget(FirmwareVersionLabel);
    version->addWidget(VersionCombo, 1);
    auto* listButtons = new QVBoxLayout;
    for (QPushButton* b : {AllBtn, Button4, RefreshBtn}) listButtons->addWidget(b);
    listButtons->addStretch();
    auto* devices = new QHBoxLayout;
    devices->addWidget(DeviceList, 1);
    devices->addLayout(listButtons);
    auto* actions = new QHBoxLayout;
    actions->addWidget(AdvancedBtn);
    actions->addWidget(AdvancedBtn1);
    actions->addStretch();
    actions->addWidget(Button1);
    actions->addWidget(Button2);

    auto* hands = new QHBoxLayout;
    hands->addWidget(LeftHand);
    hands->addWidget(RightHand);
    hands->addStretch();
    auto* serial = new QHBoxLayout;
    serial->addWidget(Label4);
    serial->addWidget(SerialText, 1);
    serial->addWidget(SerialLabel);
    auto* panel = new QVBoxLayout(DeviceTypePanel);
    panel->setContentsMargins(0, 8, 0, 0);
    panel->addWidget(Label1);
    panel->addWidget(DeviceTypeCombo);
    panel->addLayout(hands);
    panel->addLayout(serial);
    panel->addWidget(SpeedButton1, 0, Qt::AlignLeft);
    panel->addWidget(LogList);
    // The provisioning panel stays hidden until "Advanced" toggles it.
    DeviceTypePanel->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label3);
    layout->addLayout(version);
    layout->addWidget(NoImageLabel);
    layout->addWidget(LeftOutLabel);
    layout->addWidget(Label2);
    layout->addLayout(devices, 1);
    layout->addWidget(NoDeviceLabel);
    layout->addWidget(SearchLabel);
    layout->addLayout(actions);
    layout->addWidget(DeviceTypePanel);
    LogList->setMaximumHeight(110);
    // With a fixed-size constraint, the dialog grows and shrinks to fit whenever the panel or the
    // red labels are shown or hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);  // sized to its contents
    DeviceList->setMinimumSize(360, 100);
    DeviceList->setMaximumHeight(140);

    // Reading the images here fills the combo before any show. showEvent reads them again, so
    // files added later are picked up at the next opening.
    ReadImages();
    // The deferred opening lists the halves and ticks them all. showEvent arms it, FormShow
    // disarms it, and LookingForHalves reports whether it is still pending.
    opening_ = new TAfterFirstPaint(this, [this] {
        RefreshBtnClick();
        AllBtnClick();
    });
}

void TFirmwareUpdateForm::ReadImages() {
    // Without a reader the list is empty. The dialog then shows NoImageLabel, disables the combo
    // and clears SelectedFirmwareHex.
    TFirmwareImageList list = readImages_ ? readImages_() : TFirmwareImageList{};
    images_ = std::move(list.Images);
    VersionCombo->clear();
    for (const TFirmwareImage& image : images_) {
        VersionCombo->addItem(QString::fromStdString(image.Version));
    }
    NoImageLabel->setVisible(images_.empty());
    VersionCombo->setEnabled(!images_.empty());
    // The newest image is last, so the last combo entry is selected. With three images, index 2 is
    // selected and images_[2].Hex becomes the choice.
    if (!images_.empty()) VersionCombo->setCurrentIndex(VersionCombo->count() - 1);
    // Until "Start" the newest is the choice, as at the first opening.
    SelectedFirmwareHex = images_.empty() ? std::string() : images_.back().Hex;
    QString leftOut;
    if (!list.LeftOut.empty()) {
        // Wording follows the count: one left-out file reads "This file in", two or more read
        // "These files in". Each file then adds a line of the form "name reason.".
        leftOut = (list.LeftOut.size() == 1 ? "This file in " : "These files in ") + imageFolder_ +
                  " cannot be offered:";
        for (const TFirmwareFileLeftOut& file : list.LeftOut) {
            leftOut += '\n' + QString::fromStdString(file.FileName + " " + file.Reason) + '.';
        }
    }
    LeftOutLabel->setText(leftOut);
    LeftOutLabel->setVisible(!leftOut.isEmpty());
}

void TFirmwareUpdateForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when the window is
    // restored. Only a programmatic show clears the list and searches again.
    if (event->spontaneous()) return;
    ReadImages();
    DeviceList->clear();
    NoDeviceLabel->hide();
    setSearching(true);
    // Arming defers the search until after the first paint, so the cleared list and SearchLabel
    // appear before the enumeration pauses.
    opening_->Arm();
}

void TFirmwareUpdateForm::setSearching(bool searching) {
    SearchLabel->setVisible(searching);
    // Controls that act on the list are disabled during a search. Cancel and Advanced stay usable.
    for (QWidget* control : std::initializer_list<QWidget*>{AllBtn, Button4, RefreshBtn, Button1,
                                                            AdvancedBtn1, SpeedButton1}) {
        control->setEnabled(!searching);
    }
    // Hiding the label while searching keeps a stale "no halves" notice from showing during a new
    // search.
    if (searching) NoDeviceLabel->hide();
}

void TFirmwareUpdateForm::FormShow() {
    // Disarming first keeps the deferred opening from enumerating a second time after this
    // immediate run.
    opening_->Disarm();
    ReadImages();
    RefreshBtnClick();
    AllBtnClick();
}

void TFirmwareUpdateForm::SelectFirmwareVersion() {
    const int index = VersionCombo->currentIndex();
    // The checks cover an empty combo (index -1) and an index with no image. In those cases
    // SelectedFirmwareHex keeps its previous value, the newest image as set by ReadImages.
    if (VersionCombo->count() > 0 && index >= 0 && static_cast<size_t>(index) < images_.size()) {
        SelectedFirmwareHex = images_[static_cast<size_t>(index)].Hex;
    }
}

// The enumeration runs synchronously. The rows are filled unchecked, so the opening and FormShow
// call AllBtnClick right after to tick them.
void TFirmwareUpdateForm::RefreshBtnClick() {
    // Shown while the look-up takes its pauses, during which the window keeps painting.
    setSearching(true);
    programmer_.EnumerateDevices();
    FillDeviceList(*DeviceList, programmer_.Names, false);
    setSearching(false);
    // The label appears only when the search found nothing. setSearching(false) does not show it
    // by itself.
    NoDeviceLabel->setVisible(DeviceList->count() == 0);
}

bool TFirmwareUpdateForm::saysNoHalves() {
    // Any listed row counts as a half here. Whether rows are ticked is checked separately by the
    // callers.
    if (DeviceList->count() > 0) return false;
    ShowDeviceMessage(this, MessageHandler, QString::fromStdString(NoHalvesText()));
    return true;
}

void TFirmwareUpdateForm::setAllChecked(bool checked) { SetAllChecked(*DeviceList, checked); }

int TFirmwareUpdateForm::CountChecked() const { return tandemic::CountChecked(*DeviceList); }

std::vector<TDeviceTarget> TFirmwareUpdateForm::CheckedDevices() const {
    std::vector<TDeviceTarget> targets;
    // Passing Paths.size() skips rows that have no path. Each kept row yields the path and name at
    // the same index.
    for (size_t index : CheckedDeviceRows(*DeviceList, programmer_.Paths.size())) {
        targets.push_back({programmer_.Paths[index], programmer_.Names[index]});
    }
    return targets;
}

void TFirmwareUpdateForm::Button1Click() {
    // The checks run in order: an image must exist, the chosen version is fixed, a half must be
    // listed, and at least one row must be ticked. Only when all pass does accept() close the
    // dialog as Accepted.
    if (images_.empty()) {
        ShowDeviceMessage(this, MessageHandler, kNoFirmwareImageMessage);
        return;
    }
    SelectFirmwareVersion();
    if (saysNoHalves()) return;
    if (CountChecked() == 0) {
        ShowDeviceMessage(this, MessageHandler, "Please select at least one device");
        return;
    }
    accept();
}

void TFirmwareUpdateForm::AdvancedBtnClick() {
    DeviceTypePanel->setVisible(!DeviceTypePanel->isVisible());
}

void TFirmwareUpdateForm::AddLog(const QString& text) {
    LogList->addItem(text);
    LogList->scrollToBottom();
    // Both repaints paint immediately rather than waiting for the event loop, so each line appears
    // while a long synchronous flow is still running.
    LogList->repaint();
    repaint();
}

// Both callbacks capture this, so the returned flow IO is usable only while the form exists. Log
// lines go to LogList and messages go through the message handler.
TDeviceFlowIO TFirmwareUpdateForm::flowIO() {
    return {[this](const std::string& line) { AddLog(QString::fromStdString(line)); },
            [this](const std::string& text) {
                ShowDeviceMessage(this, MessageHandler, QString::fromStdString(text));
            }};
}

void TFirmwareUpdateForm::AdvancedBtn1Click() {
    if (saysNoHalves()) return;
    // The check targets the current row, not the ticked ones. With no current row, the user is
    // asked to select one and nothing runs.
    const std::optional<std::string> path =
        CurrentDevicePath(this, MessageHandler, *DeviceList, programmer_.Paths);
    if (!path) return;
    // The device list is refreshed only when the check returns true.
    if (CheckFirmwareVersion(programmer_, sleeper_, *path, flowIO())) {
        RefreshBtnClick();
    }
}

void TFirmwareUpdateForm::SerialTextChange() {
    // The label is recomputed from the typed serial and the chosen side on every edit and every
    // side change.
    SerialLabel->setText(QString::fromStdString(
        SerialLabelText(SerialText->text().toStdString(), RightHand->isChecked())));
}

void TFirmwareUpdateForm::SpeedButton1Click() {
    if (saysNoHalves()) return;
    LogList->clear();
    LogList->addItem("Ensuring Only 1 Device is Checked");
    std::vector<std::string> ticked;
    // Every ticked path is passed on, and the count check is left to ProvisionHalf. That is why
    // the log first announces it.
    for (const TDeviceTarget& target : CheckedDevices()) ticked.push_back(target.Path);
    const TProvisioning request{DeviceTypeCombo->currentText().toStdString(),
                                RightHand->isChecked(), SerialLabel->text().toStdString()};
    ProvisionHalf(programmer_, sleeper_, ticked, request, flowIO());
    // The half restarts under its new name; a request that stopped early changed nothing.
    const int last = LogList->count() - 1;
    // A refresh happens only when the last logged line is exactly "Refreshing Device List". Any
    // other last line, or an empty log, leaves the list as it is.
    if (last >= 0 && LogList->item(last)->text() == "Refreshing Device List") RefreshBtnClick();
}

}  // namespace tandemic
