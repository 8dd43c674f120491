/*
 * Builds the "RF Channel" dialog, which lists the enumerated devices, reads a device's radio
 * channel into a decimal field and writes that field to the ticked devices. A hidden hex panel
 * converts between the decimal and hex forms. Every device action goes through the shared
 * programmer: Refresh enumerates and fills the list from its Names, and reads and saves index its
 * Paths by list row, so the list must come from the latest enumeration. Reads and writes get a
 * flowIO pair that sends status lines to the label and messages to MessageHandler. Typing in the
 * decimal field keeps the hex field in step, and "To Decimal" converts the other way.
 */
#include "RFChannelUnit.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

#include "DeviceCheckList.h"
#include "DeviceFormButton.h"
#include "RFChannelCodec.h"
#include "UtilsUnit.h"

namespace tandemic {

namespace {

// Empty text passes, because the loop finds nothing to reject.
bool isHexText(const QString& text) {
    for (QChar c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

TRFChannelForm::TRFChannelForm(TTandemicProgrammer& programmer, QWidget* parent)
    : QDialog(parent), programmer_(programmer) {
    setObjectName("RFChannelForm");
    setWindowTitle("RF Channel");

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(48, 48));
    Label1 = new QLabel(
        "Tandemic devices can communicate with each other using RF Signals.  For example, when "
        "you press FN Blue or FN Yellow on left hand, an RF Signal is sent to the Right Hand to "
        "ensure they both switch to the correct key layer.",
        this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    StatusLabel = new QLabel("Status", this);
    StatusLabel->setObjectName("StatusLabel");
    RefreshBtn = NewFormButton(this, "RefreshBtn", "Refresh");
    DeviceList = new QListWidget(this);
    DeviceList->setObjectName("DeviceList");
    DeviceList->setMinimumHeight(90);
    DeviceList->setMaximumHeight(130);
    PairRFBtn = NewFormButton(this, "PairRFBtn", "Pair RF Channels");
    Button6 = NewFormButton(this, "Button6", "Close");

    HexPanel = new QWidget(this);
    HexPanel->setObjectName("HexPanel");
    Label2 = new QLabel("Hex", HexPanel);
    HexChannelInput = new QLineEdit(HexPanel);
    HexChannelInput->setObjectName("HexChannelInput");
    Button5 = NewFormButton(HexPanel, "Button5", "To Decimal");
    GetRFChannelBtn = NewFormButton(HexPanel, "GetRFChannelBtn", "Get RF Channel");
    ChannelInput = new QLineEdit(HexPanel);
    ChannelInput->setObjectName("ChannelInput");
    // Seven digits cap the field at 9999999. Button5Click checks its result against this same
    // limit.
    ChannelInput->setMaxLength(7);
    // Only digits reach the field, typed or pasted.
    ChannelInput->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9]*"), ChannelInput));
    RandomBtn = NewFormButton(HexPanel, "RandomBtn", "Random");
    SaveBtn = NewFormButton(HexPanel, "SaveBtn", "Save RF Channel");

    connect(RefreshBtn, &QPushButton::clicked, this, [this] { RefreshBtnClick(); });
    connect(PairRFBtn, &QPushButton::clicked, this, [this] { PairRFBtnClick(); });
    connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(GetRFChannelBtn, &QPushButton::clicked, this, [this] { GetRFChannelBtnClick(); });
    connect(RandomBtn, &QPushButton::clicked, this, [this] { RandomBtnClick(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    // textChanged also fires when code calls setText, so Random, Get and To Decimal all refresh
    // the hex field through this handler.
    connect(ChannelInput, &QLineEdit::textChanged, this, [this] { ChannelInputChange(); });
    // A double-click reads the channel the same way as "Get RF Channel", which uses the list's
    // current row.
    connect(DeviceList, &QListWidget::itemDoubleClicked, this, [this] { DeviceListDblClick(); });

    auto* top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addWidget(Label1, 1);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(DeviceList, 1);
    auto* listButtons = new QVBoxLayout;
    listButtons->addWidget(RefreshBtn);
    listButtons->addStretch();
    listRow->addLayout(listButtons);
    auto* hex = new QGridLayout(HexPanel);
    hex->setContentsMargins(0, 0, 0, 0);
    hex->addWidget(Label2, 0, 0);
    hex->addWidget(HexChannelInput, 0, 1);
    hex->addWidget(Button5, 0, 2);
    hex->addWidget(GetRFChannelBtn, 1, 0);
    hex->addWidget(ChannelInput, 1, 1);
    hex->addWidget(RandomBtn, 1, 2);
    hex->addWidget(SaveBtn, 1, 3);
    // Only FormDblClick shows the panel.
    HexPanel->hide();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(PairRFBtn);
    bottom->addStretch();
    bottom->addWidget(Button6);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addLayout(top);
    layout->addWidget(StatusLabel);
    layout->addLayout(listRow);
    layout->addWidget(HexPanel);
    layout->addLayout(bottom);
    // The window takes the layout's size hint, so showing HexPanel makes the dialog grow.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // A fixed width lets the wrapped text decide the label's height.
    Label1->setFixedWidth(380);

    // FormCreate.
    StatusLabel->clear();
}

void TRFChannelForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // This runs on every show event, including spontaneous ones, and each one re-enumerates the
    // devices.
    FormShow();
}

void TRFChannelForm::mouseDoubleClickEvent(QMouseEvent* event) {
    QDialog::mouseDoubleClickEvent(event);
    // Only double-clicks that reach the dialog itself count, such as clicks on empty space.
    FormDblClick();
}

void TRFChannelForm::FormShow() {
    RefreshBtnClick();
    // Clearing the field fires ChannelInputChange, which empties the hex field too.
    ChannelInput->clear();
}

void TRFChannelForm::FormDblClick() {
    // The first double-click only sets the flag and the second one shows the panel. Nothing here
    // resets the flag.
    if (HexPanelUnlocked) {
        HexPanel->show();
    } else {
        HexPanelUnlocked = true;
    }
}

void TRFChannelForm::SetStatus(const QString& text) {
    StatusLabel->setText(text);
    // repaint() paints at once, because blocking device calls follow before control returns to the
    // event loop.
    repaint();
}

TDeviceFlowIO TRFChannelForm::flowIO() {
    // The first callback carries status lines and the second carries messages for the user.
    return {[this](const std::string& line) { SetStatus(QString::fromStdString(line)); },
            [this](const std::string& text) {
                ShowDeviceMessage(this, MessageHandler, QString::fromStdString(text));
            }};
}

void TRFChannelForm::RefreshBtnClick() {
    SetStatus("Loading Device List...");
    // This call blocks. The "Loading" text is already visible because SetStatus repaints.
    programmer_.EnumerateDevices();
    FillDeviceList(*DeviceList, programmer_.Names, true);
    SetStatus("Ready");
}

void TRFChannelForm::GetRFChannelBtnClick() {
    const std::optional<std::string> path =
        CurrentDevicePath(this, MessageHandler, *DeviceList, programmer_.Paths);
    // When no path comes back, nothing is read.
    if (!path) return;
    // The wait cursor covers only the blocking read. It is restored before the field changes.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::optional<uint32_t> channel = GetRFChannel(programmer_, *path, flowIO());
    QApplication::restoreOverrideCursor();
    // A failed read leaves the field as it was.
    if (channel) ChannelInput->setText(QString::number(*channel));
}

void TRFChannelForm::SaveBtnClick() {
    std::vector<std::string> ticked;
    // Each ticked row index picks the path at the same position in Paths. This only holds while
    // the list reflects the last enumeration.
    for (size_t index : CheckedDeviceRows(*DeviceList, programmer_.Paths.size())) {
        ticked.push_back(programmer_.Paths[index]);
    }
    // The raw field text is passed on as typed, and it may be empty.
    SaveRFChannel(programmer_, ChannelInput->text().toStdString(), ticked, flowIO());
}

// Setting the text also updates the hex field, through the textChanged connection.
void TRFChannelForm::RandomBtnClick() { ChannelInput->setText(QString::number(RandomChannel())); }

void TRFChannelForm::PairRFBtnClick() {
    // The order matters: Save reads the field that Random has just filled, so every ticked device
    // receives the same new channel.
    RandomBtnClick();
    SaveBtnClick();
}

void TRFChannelForm::ChannelInputChange() {
    const QString text = ChannelInput->text();
    if (text.isEmpty()) {
        HexChannelInput->clear();
        return;
    }
    // The validator and the limit of seven digits keep the value at or below 9999999, so the
    // narrowing cast cannot lose digits. For example, "255" becomes ChannelToBytes(255), shown as
    // hex.
    HexChannelInput->setText(QString::fromStdString(
        BytesToHex(ChannelToBytes(static_cast<uint32_t>(text.toULongLong())))));
}

void TRFChannelForm::Button5Click() {
    // Trimming keeps spaces around the text from making isHexText fail.
    const QString hex = HexChannelInput->text().trimmed();
    // Anything but hex digits gives no bytes, which reads as channel 0.
    const std::string bytes = isHexText(hex) ? HexToStr(hex.toStdString()) : std::string();
    const QString decimal = QString::number(BytesToChannel(bytes));
    // The field would cut a longer number to another channel, which "Save" would then write.
    if (decimal.size() > ChannelInput->maxLength()) {
        // For example, a result of 10000000 has eight digits, one more than the limit of seven. It
        // is refused with the allowed range, and the field keeps its old text.
        ShowDeviceMessage(
            this, MessageHandler,
            QString("Channel Must be Between: %1 and %2").arg(kRFChannelMin).arg(kRFChannelMax));
        return;
    }
    // This fires ChannelInputChange, which rewrites the hex field in the form ChannelToBytes
    // produces.
    ChannelInput->setText(decimal);
}

}  // namespace tandemic
