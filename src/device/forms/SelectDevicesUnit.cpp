/*
 * Builds the "Select Devices" dialog, whose checkable list names the halves the programmer
 * enumerated; the checked rows become device targets. Opening happens in two stages. showEvent
 * clears the list, shows the searching label and arms opening_, whose callback refreshes the list
 * and runs Match when MatchOnShow is 1. FormShow does the same work immediately and disarms the
 * pending callback. While the dialog is searching, every button except Cancel is disabled. Row i
 * maps to the programmer's Paths[i], so CheckedDevices is valid only after the latest Refresh.
 */
#include "SelectDevicesUnit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include "DeviceCheckList.h"
#include "DeviceFormButton.h"

namespace tandemic {

TSelectDevicesForm::TSelectDevicesForm(TTandemicProgrammer& programmer,
                                       std::function<QString()> currentViewCaption, QWidget* parent)
    : QDialog(parent), programmer_(programmer), currentViewCaption_(std::move(currentViewCaption)) {
    setObjectName("SelectDevicesForm");
    setWindowTitle("Select Devices");

    Label1 = new QLabel("Select Tandemic Devices:", this);
    SearchLabel = new QLabel(kLookingForHalvesMessage, this);
    SearchLabel->setObjectName("SearchLabel");
    SearchLabel->hide();
    DeviceList = new QListWidget(this);
    DeviceList->setObjectName("DeviceList");
    Button1 = NewFormButton(this, "Button1", "Ok");
    // As the default button, Ok also runs its at-least-one check when Enter is pressed.
    Button1->setDefault(true);
    Button2 = NewFormButton(this, "Button2", "Cancel");
    AllBtn = NewFormButton(this, "AllBtn", "All");
    Button4 = NewFormButton(this, "Button4", "None");
    MatchBtn = NewFormButton(this, "MatchBtn", "Match");
    MatchBtn->setToolTip("Selects all devices matching the device showing on the main form image");
    RefreshBtn = NewFormButton(this, "RefreshBtn", "Refresh");

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(AllBtn, &QPushButton::clicked, this, [this] { AllBtnClick(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(MatchBtn, &QPushButton::clicked, this, [this] { MatchBtnClick(); });
    connect(RefreshBtn, &QPushButton::clicked, this, [this] { RefreshBtnClick(); });

    auto* side = new QVBoxLayout;
    for (QPushButton* b : {AllBtn, Button4, MatchBtn, RefreshBtn}) side->addWidget(b);
    side->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(DeviceList, 1);
    middle->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Button1);
    bottom->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(middle, 1);
    layout->addWidget(SearchLabel);
    layout->addLayout(bottom);
    resize(420, 260);
    // The callback is created once here and armed again on each non-spontaneous show.
    opening_ = new TAfterFirstPaint(this, [this] {
        RefreshBtnClick();
        if (MatchOnShow == 1) MatchBtnClick();
    });
}

void TSelectDevicesForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows, such as the system re-showing the window, keep the list and its checks.
    if (event->spontaneous()) return;
    DeviceList->clear();
    // The searching state stays on until the callback's RefreshBtnClick turns it off.
    setSearching(true);
    opening_->Arm();
}

void TSelectDevicesForm::FormShow() {
    // Disarming keeps the armed callback from refreshing and matching a second time.
    opening_->Disarm();
    RefreshBtnClick();
    if (MatchOnShow == 1) MatchBtnClick();
}

void TSelectDevicesForm::setSearching(bool searching) {
    SearchLabel->setVisible(searching);
    // Button2 (Cancel) is left out, so the user can still leave while the search is running.
    for (QPushButton* control : {Button1, AllBtn, Button4, MatchBtn, RefreshBtn}) {
        control->setEnabled(!searching);
    }
}

void TSelectDevicesForm::RefreshBtnClick() {
    // Shown while the look-up takes its pauses, during which the window keeps painting.
    setSearching(true);
    programmer_.EnumerateDevices();
    FillDeviceList(*DeviceList, programmer_.Names, false);
    setSearching(false);
}

void TSelectDevicesForm::MatchBtnClick() {
    const QString caption = currentViewCaption_ ? currentViewCaption_() : QString();
    if (caption.isEmpty()) return;  // no picture shown: nothing to match
    for (int i = 0; i < DeviceList->count(); ++i) {
        QListWidgetItem* row = DeviceList->item(i);
        // This is a case-sensitive substring test that only adds checks and never clears one. For
        // example, the caption "Left" checks "Tandemic Left" but not "left half".
        if (row->text().contains(caption, Qt::CaseSensitive)) row->setCheckState(Qt::Checked);
    }
}

void TSelectDevicesForm::Button1Click() {
    // The dialog stays open until at least one row is checked.
    if (CountChecked() == 0) {
        ShowDeviceMessage(this, MessageHandler, "Please select at least one device");
        return;
    }
    accept();
}

void TSelectDevicesForm::setAllChecked(bool checked) { SetAllChecked(*DeviceList, checked); }

int TSelectDevicesForm::CountChecked() const { return tandemic::CountChecked(*DeviceList); }

std::vector<TDeviceTarget> TSelectDevicesForm::CheckedDevices() const {
    std::vector<TDeviceTarget> targets;
    for (size_t index : CheckedDeviceRows(*DeviceList, programmer_.Paths.size())) {
        // The row's displayed text is stored as the target's product string.
        targets.push_back({programmer_.Paths[index],
                           DeviceList->item(static_cast<int>(index))->text().toStdString()});
    }
    return targets;
}

}  // namespace tandemic
