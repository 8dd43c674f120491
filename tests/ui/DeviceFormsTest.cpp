/*
 * Tests the device-facing dialogs and the main window's device commands with GoogleTest and
 * QtTest, against a simulated HID bus driven by a fake clock. The standalone dialogs (save
 * progress, device selection, firmware update, RF channel, matrix upload) are built directly on a
 * DeviceBench, whose handler records each message text so that tests can compare them. Main-window
 * tests go through MainFormHarness, which owns the bus, the recorded messages, a home folder and a
 * launcher. A command that opens a modal dialog blocks until that dialog closes, so each test
 * first queues the dialog-side clicks on a zero-delay timer and then triggers the command. The
 * FirmwareOpening fixture gives each test a private program folder and writes firmware images into
 * it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <optional>

#include "DeviceAccess.h"
#include "DeviceRuns.h"
#include "DeviceTables.h"
#include "FakeClock.h"
#include "FirmwareUpdateUnit.h"
#include "FormUploadMatrix.h"
#include "MainFormHarness.h"
#include "MainUnitPictureEvents.h"
#include "RFChannelUnit.h"
#include "SelectDevicesUnit.h"
#include "SimulatedHalf.h"
#include "UtilsUnit.h"
#include "formtandemicsaveprogress.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

// Members are initialised in declaration order, so clock must come before bus and bus before
// programmer; each later member is built with references to the earlier ones.
struct DeviceBench {
    FakeClock clock;
    SimulatedHidBus bus{clock};
    TTandemicProgrammer programmer{bus, clock};
    std::vector<QString> messages;
    // The lambda captures this, so a DeviceBench must stay where it was built: a copy's handler
    // would still push into the original's messages.
    TMessageHandler record = [this](const QString& text) { messages.push_back(text); };
};

// Returns the check state of each row in list order, so a test can compare the whole list in one
// step with a vector such as {kOn, kOff}.
std::vector<Qt::CheckState> checks(const QListWidget* list) {
    std::vector<Qt::CheckState> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->checkState());
    return out;
}

constexpr auto kOn = Qt::Checked;
constexpr auto kOff = Qt::Unchecked;

}  // namespace

TEST(SaveProgressWindow, RunShowsStepsAndHidesCloseUntilTheEnd) {
    TfrmTandemicSaveProgress window;
    window.mLog->setPlainText("old run");
    window.ProgressBar1->setValue(70);
    // BeginRun shows the window and wipes the previous run's log and bar, which were filled just
    // above to prove the reset.
    window.BeginRun();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.btnClose->isVisible());
    EXPECT_EQ(window.mLog->toPlainText(), "");
    EXPECT_EQ(window.ProgressBar1->value(), 0);

    window.SetCurrentDevice("Saving to device 1 of 2");
    window.Progress("Connecting to Device", 10);
    // 49.6 must show as 50, so the value is rounded rather than truncated toward 49.
    window.Progress("", 49.6);  // only the bar moves
    EXPECT_EQ(window.ProgressBar1->value(), 50);
    window.Progress("Finished", 100);
    // Only the two calls with non-empty text added log lines, each on its own line.
    EXPECT_EQ(window.mLog->toPlainText(), "Connecting to Device\nFinished");
    EXPECT_EQ(window.labCurrentDevice->text(), "Saving to device 1 of 2");
    // Neither the close box nor Escape hides the window of a run that is going.
    window.close();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());
    // Only EndRun brings the close button back, and from then on clicking it does hide the window.
    window.EndRun();
    EXPECT_TRUE(window.btnClose->isVisible());
    window.btnClose->click();
    EXPECT_FALSE(window.isVisible());
}

// "Glide" ticks only the first row: the third holds "glide" in lower case and stays unticked, so
// the match is case-sensitive.
TEST(SelectDevicesDialog, MatchChecksRowsHoldingTheViewCaptionExactly) {
    DeviceBench b;
    b.bus.addHalf("Tandemic Glide - Left");
    b.bus.addHalf("Tandemic Crest - Right");
    b.bus.addHalf("tandemic glide - Right");
    QString caption = "Glide";
    // The caption provider captures caption by reference, so each later assignment to caption
    // changes what the next match compares against.
    TSelectDevicesForm dialog(b.programmer, [&] { return caption; });
    dialog.MessageHandler = b.record;

    dialog.FormShow();  // MatchOnShow 0: nothing checked
    EXPECT_EQ(checks(dialog.DeviceList), (std::vector{kOff, kOff, kOff}));
    // With MatchOnShow 1, FormShow runs the caption match as it shows the list.
    dialog.MatchOnShow = 1;
    dialog.FormShow();
    EXPECT_EQ(checks(dialog.DeviceList), (std::vector{kOn, kOff, kOff}));
    caption = "Crest";
    dialog.MatchBtnClick();  // rows that do not match keep their state
    EXPECT_EQ(checks(dialog.DeviceList), (std::vector{kOn, kOn, kOff}));
    EXPECT_EQ(dialog.CountChecked(), 2);
    // CheckedDevices returns the ticked rows in list order, so index 1 is the second half added,
    // whose path is the programmer's second path.
    const auto targets = dialog.CheckedDevices();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[1].Path, b.programmer.Paths[1]);
    EXPECT_EQ(targets[1].Name, "Tandemic Crest - Right");

    // After Button4Click no row is ticked, so Button1Click reports that none was chosen and the
    // dialog result stays 0 instead of Accepted.
    dialog.Button4Click();
    dialog.Button1Click();
    EXPECT_EQ(b.messages, std::vector<QString>{"Please select at least one device"});
    EXPECT_EQ(dialog.result(), 0);
    // All three rows are ticked again, including the lower-case one that no caption matched.
    dialog.AllBtnClick();
    EXPECT_EQ(dialog.CountChecked(), 3);
}

// The second half is plugged in after the dialog was shown and fully ticked; a refresh lists both
// and leaves every row unticked.
TEST(SelectDevicesDialog, RefreshListsTheHalvesAgainUnchecked) {
    DeviceBench b;
    b.bus.addHalf("Tandemic Glide - Left");
    TSelectDevicesForm dialog(b.programmer, [] { return QString(); });
    dialog.FormShow();
    dialog.AllBtnClick();
    b.bus.addHalf("Tandemic Glide - Right");
    dialog.RefreshBtnClick();
    EXPECT_EQ(dialog.DeviceList->count(), 2);
    EXPECT_EQ(dialog.CountChecked(), 0);
    EXPECT_EQ(dialog.DeviceList->item(1)->text(), "Tandemic Glide - Right");
}

// An empty image list with a firmware folder path: the no-image label names that folder, the
// version list is empty and Start is refused.
TEST(FirmwareDialog, WithoutImagesItSaysSoAndStartRefuses) {
    DeviceBench b;
    b.bus.addHalf();
    TFirmwareUpdateForm dialog(b.programmer, b.clock, std::vector<TFirmwareImage>{},
                               "/opt/tandemic/firmware/");
    dialog.MessageHandler = b.record;
    dialog.FormShow();
    EXPECT_TRUE(dialog.NoImageLabel->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.NoImageLabel->text().contains("/opt/tandemic/firmware/"));
    EXPECT_EQ(dialog.VersionCombo->count(), 0);
    dialog.Button1Click();
    EXPECT_EQ(b.messages, std::vector<QString>{"No firmware image is available."});
    EXPECT_EQ(dialog.result(), 0);
}

// Without halves the dialog says so at once, and its commands say it again instead of asking
// for a selection the user cannot make.
TEST(FirmwareDialog, WithoutHalvesItSaysNoneWasFoundAndWhy) {
    DeviceBench b;
    TFirmwareUpdateForm dialog(b.programmer, b.clock, std::vector<TFirmwareImage>{{"1.1", "BB"}},
                               "");
    dialog.MessageHandler = b.record;
    dialog.FormShow();
    // The exact text the label shows and every refused command repeats, ending with the
    // access-rules file to install.
    const QString noHalves =
        "No Tandemic Devices Detected.\nPlease ensure they are plugged in by USB while "
        "programming.\nIf they are, packaging/70-tandemic.rules may be missing: install it, then "
        "replug the halves.";
    EXPECT_TRUE(dialog.NoDeviceLabel->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.NoDeviceLabel->text(), noHalves);

    dialog.Button1Click();
    dialog.AdvancedBtn1Click();
    dialog.SpeedButton1Click();
    // Each of the three commands reports the same text once, and none of them opened a half.
    EXPECT_EQ(b.messages, std::vector<QString>(3, noHalves));
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(b.bus.openCalls, 0);

    // Refreshing after a half appears hides the no-device label.
    b.bus.addHalf("Tandemic Crest - Left");
    dialog.RefreshBtnClick();
    EXPECT_FALSE(dialog.NoDeviceLabel->isVisibleTo(&dialog));
}

// The constructor already fills the version list and selects the last image, so its hex is chosen
// before FormShow runs.
TEST(FirmwareDialog, OpensWithHalvesTickedAndNewestVersionAndStartTakesTheChoice) {
    DeviceBench b;
    b.bus.addHalf("Tandemic Crest - Left");
    b.bus.addHalf("Tandemic Crest - Right");
    TFirmwareUpdateForm dialog(b.programmer, b.clock,
                               std::vector<TFirmwareImage>{{"1.0", "AA"}, {"1.1", "BB"}}, "");
    dialog.MessageHandler = b.record;
    EXPECT_FALSE(dialog.NoImageLabel->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.VersionCombo->currentText(), "1.1");
    EXPECT_EQ(dialog.SelectedFirmwareHex, "BB");
    // FormShow ticks every listed half.
    dialog.FormShow();
    EXPECT_EQ(checks(dialog.DeviceList), (std::vector{kOn, kOn}));

    dialog.VersionCombo->setCurrentIndex(0);
    EXPECT_EQ(dialog.SelectedFirmwareHex, "BB");  // taken only when "Start" is pressed
    // Start copies the combo's current image into SelectedFirmwareHex, then accepts without any
    // message.
    dialog.Button1Click();
    EXPECT_EQ(dialog.SelectedFirmwareHex, "AA");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(b.messages.empty());
}

TEST(FirmwareDialog, SerialLabelProvisioningAndVersionCheck) {
    DeviceBench b;
    SimulatedHalf& half = b.bus.addHalf("Tandemic Crest - Left");
    b.bus.addHalf("Tandemic Crest - Right");
    TFirmwareUpdateForm dialog(b.programmer, b.clock, std::vector<TFirmwareImage>{}, "");
    dialog.MessageHandler = b.record;
    dialog.FormShow();

    // The device-type panel starts hidden and appears only after AdvancedBtnClick.
    EXPECT_FALSE(dialog.DeviceTypePanel->isVisibleTo(&dialog));
    dialog.AdvancedBtnClick();
    EXPECT_TRUE(dialog.DeviceTypePanel->isVisibleTo(&dialog));
    // The serial label follows the text and the hand choice without a button: "A17" with the right
    // hand gives "TD-A17-R", and empty text gives "TD--R".
    dialog.SerialText->setText("A17");
    dialog.RightHand->click();
    EXPECT_EQ(dialog.SerialLabel->text(), "TD-A17-R");
    dialog.SerialText->clear();
    EXPECT_EQ(dialog.SerialLabel->text(), "TD--R");

    // SpeedButton1Click needs exactly one ticked half; FormShow ticked both, so it refuses before
    // opening any half.
    dialog.SpeedButton1Click();  // both halves ticked
    EXPECT_EQ(b.messages.back(), "Ensure only 1 device is checked in the list.");
    EXPECT_EQ(b.bus.openCalls, 0);

    // AdvancedBtn1Click uses the highlighted row, not the ticks, so with no current row it asks
    // for one.
    dialog.AdvancedBtn1Click();  // no row highlighted
    EXPECT_EQ(b.messages.back(), "Please select a device from the list.");
    // The simulated half reports the major and minor numbers set here, which come back as "1.1".
    half.versionMajor = 1;
    half.versionMinor = 1;
    dialog.DeviceList->setCurrentRow(0);
    dialog.AdvancedBtn1Click();
    EXPECT_EQ(b.messages.back(), "Firmware Version: 1.1");
    EXPECT_EQ(dialog.LogList->item(dialog.LogList->count() - 1)->text(), "Done");
    // Both halves were ticked before; after the read the list is rebuilt and no row is ticked.
    EXPECT_EQ(dialog.CountChecked(), 0);  // refreshed
}

// With no halves and before FormShow, the status label is empty.
TEST(RFChannelDialog, HexPanelOpensOnTheSecondDoubleClick) {
    DeviceBench b;
    TRFChannelForm dialog(b.programmer);
    EXPECT_EQ(dialog.StatusLabel->text(), "");
    // One double-click alone leaves the hex panel hidden; a second one shows it.
    dialog.FormDblClick();
    EXPECT_FALSE(dialog.HexPanel->isVisibleTo(&dialog));
    dialog.FormDblClick();
    EXPECT_TRUE(dialog.HexPanel->isVisibleTo(&dialog));
}

TEST(RFChannelDialog, DecimalAndHexFieldsFollowEachOther) {
    DeviceBench b;
    TRFChannelForm dialog(b.programmer);
    dialog.show();
    dialog.HexPanel->show();
    // The typed "x" and "a" are rejected, so the seven digits give 1000000, and the hex field
    // shows 0xF4240 padded to six digits.
    QTest::keyClicks(dialog.ChannelInput, "10x00a000");
    EXPECT_EQ(dialog.ChannelInput->text(), "1000000");
    EXPECT_EQ(dialog.HexChannelInput->text(), "0F4240");
    dialog.ChannelInput->clear();
    // Clearing the decimal field clears the hex field as well.
    EXPECT_EQ(dialog.HexChannelInput->text(), "");
    // Button5Click copies hex into decimal: 0x895440 = 8388608 + 589824 + 20480 + 1024 + 64 =
    // 9000000.
    dialog.HexChannelInput->setText("895440");
    dialog.Button5Click();
    EXPECT_EQ(dialog.ChannelInput->text(), "9000000");
    // Hex "8954" is 35156; the decimal field then reads "0".
    dialog.HexChannelInput->setText("8954");
    dialog.Button5Click();
    EXPECT_EQ(dialog.ChannelInput->text(), "0");
    // 16777215 does not fit the seven-digit field: cut, it would read as another channel.
    dialog.MessageHandler = b.record;
    dialog.ChannelInput->setText("1234567");
    dialog.HexChannelInput->setText("FFFFFF");
    dialog.Button5Click();
    EXPECT_EQ(dialog.ChannelInput->text(), "1234567");
    // The refusal names the allowed range, and the earlier decimal value is kept.
    EXPECT_EQ(b.messages, std::vector<QString>{"Channel Must be Between: 1000000 and 9000000"});
}

// Both halves end up with one shared channel, which is also shown in the decimal field and lies
// between 1000000 and 8999999.
TEST(RFChannelDialog, PairWritesOneRandomChannelToEveryTickedHalf) {
    DeviceBench b;
    SimulatedHalf& left = b.bus.addHalf("Tandemic Crest - Left");
    SimulatedHalf& right = b.bus.addHalf("Tandemic Crest - Right");
    TRFChannelForm dialog(b.programmer);
    dialog.MessageHandler = b.record;
    dialog.FormShow();
    EXPECT_EQ(checks(dialog.DeviceList), (std::vector{kOn, kOn}));
    // With halves listed after FormShow, the status label reads "Ready", and it reads the same
    // again after pairing.
    EXPECT_EQ(dialog.StatusLabel->text(), "Ready");

    dialog.PairRFBtnClick();
    EXPECT_TRUE(b.messages.empty());
    EXPECT_EQ(left.rfChannel(), right.rfChannel());
    EXPECT_EQ(QString::number(left.rfChannel()), dialog.ChannelInput->text());
    EXPECT_GE(left.rfChannel(), 1000000u);
    EXPECT_LE(left.rfChannel(), 8999999u);
    EXPECT_EQ(dialog.StatusLabel->text(), "Ready");

    // Double-clicking a row reads that half's channel back into the input field, here the value
    // set directly on the right half.
    right.setRfChannel(7654321);
    dialog.DeviceList->setCurrentRow(1);
    dialog.DeviceListDblClick();
    EXPECT_EQ(dialog.ChannelInput->text(), "7654321");
    // No override cursor is left once the read ends, so the busy cursor set during device work is
    // restored.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(UploadMatrixDialog, UploadNeedsAnExistingUploader) {
    TempFolder folder;
    std::vector<QString> messages;
    TfrmUploadMatrix dialog;
    dialog.MessageHandler = [&](const QString& text) { messages.push_back(text); };
    // The uploader path points at a file that does not exist in the temp folder, so OK refuses and
    // asks for the location.
    dialog.edExe->setText(QString::fromStdString((folder.path() / "missing").string()));
    dialog.Button2Click();
    EXPECT_EQ(messages, std::vector<QString>{"select location of uploadMatrix"});
    EXPECT_EQ(dialog.result(), 0);

    // OpenDialog1 is the file picker as a replaceable function; an empty result, as from a cancel,
    // leaves the path field as it was.
    dialog.OpenDialog1 = [] { return QString(); };  // cancelled
    dialog.Button1Click();
    EXPECT_TRUE(dialog.edExe->text().endsWith("missing"));
    // Once the picked file exists, OK accepts.
    const auto uploader = folder.write("uploadMatrix", "#!/bin/sh\n");
    dialog.OpenDialog1 = [&] { return QString::fromStdString(uploader.string()); };
    dialog.Button1Click();
    dialog.Button2Click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // SetPorts selects the first port given, and an empty list leaves no current text.
    dialog.SetPorts({"/dev/ttyUSB0 (CP2102)", "/dev/ttyS0 (ttyS0)"});
    EXPECT_EQ(dialog.cmbPorts->currentText(), "/dev/ttyUSB0 (CP2102)");
    dialog.SetPorts({});
    EXPECT_EQ(dialog.cmbPorts->currentText(), "");
}

// ---- The main window's device commands -------------------------------------------------------

namespace {

struct MainWindowDevices : ::testing::Test {
    MainFormHarness h;
    TMainForm* form = nullptr;

    // Each test gets a fresh main window from the harness; the select-devices dialog has to exist,
    // since the save tests drive it.
    void SetUp() override {
        form = &h.create();
        ASSERT_NE(form->SelectDevicesForm, nullptr);
    }

    // Assigns the first layout to the Default layer.
    void assignDefault() {
        // Uses the preset layouts when there are any, otherwise the user layouts.
        TLayoutList& list = form->Tandemic->PresetLayouts.empty() ? form->Tandemic->UserLayouts
                                                                  : form->Tandemic->PresetLayouts;
        ASSERT_FALSE(list.empty());
        // Clears every layer assignment first, so the front layout is the only one on the Default
        // layer.
        form->Tandemic->ClearLayerAssignments();
        list.front()->Layer = kLayerDefault;
    }

    // Runs `act` once the next modal dialog is running.
    static void whenModal(std::function<void()> act) {
        // A zero-delay timer fires only when an event loop runs, here the loop of the modal dialog
        // that the next command opens; act is moved into the timer lambda so it outlives this
        // call.
        QTimer::singleShot(0, [act = std::move(act)] { act(); });
    }
};

}  // namespace

TEST_F(MainWindowDevices, SaveButtonWritesTheCheckedHalves) {
    assignDefault();
    SimulatedHalf& left = h.bus.addHalf("Tandemic Crest - Left");
    SimulatedHalf& right = h.bus.addHalf("Tandemic Crest - Right");
    whenModal([this] {
        // Save opens the device choice with MatchOnShow 1, so rows matching the view caption start
        // ticked.
        EXPECT_EQ(form->SelectDevicesForm->MatchOnShow, 1);
        EXPECT_TRUE(
            QTest::qWaitFor([this] { return !form->SelectDevicesForm->LookingForHalves(); }));
        form->SelectDevicesForm->AllBtnClick();
        form->SelectDevicesForm->Button1->click();
    });
    form->btnSaveLayouts->click();

    // Block 2 of each half holds the tables built for that half's index and name; value() requires
    // that building them succeeded.
    EXPECT_EQ(left.blocks.at(2),
              BuildDeviceTables(*form->Tandemic, 0, "Tandemic Crest - Left").value());
    EXPECT_EQ(right.blocks.at(2),
              BuildDeviceTables(*form->Tandemic, 1, "Tandemic Crest - Right").value());
    TfrmTandemicSaveProgress* window = form->frmTandemicSaveProgress;
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->btnClose->isVisible());
    // The run went through both halves in order and ended on the last one, with a full bar and the
    // close button shown.
    EXPECT_EQ(window->labCurrentDevice->text(), "Saving to device 2 of 2");
    EXPECT_TRUE(window->mLog->toPlainText().endsWith("Closing Connection\nFinished"));
    EXPECT_EQ(window->ProgressBar1->value(), 100);
    EXPECT_TRUE(h.messages.empty());
}

// A second half that cannot be opened: the first is written, yet the run ends on the error label
// with the reason and its fix, the log names the half that was not saved and shows its last line.
TEST_F(MainWindowDevices, SaveWithAFailedSecondHalfEndsOnTheErrorLabelAtTheLogsEnd) {
    assignDefault();
    SimulatedHalf& left = h.bus.addHalf("Tandemic Crest - Left");
    // The right half refuses to open, so only the left one can be written.
    h.bus.addHalf("Tandemic Crest - Right").openFails = true;
    TfrmTandemicSaveProgress* window = form->frmTandemicSaveProgress;
    // A small window makes the log longer than its view, so the scroll bar gets a non-zero maximum
    // to check.
    window->resize(460, 260);
    whenModal([this] {
        EXPECT_TRUE(
            QTest::qWaitFor([this] { return !form->SelectDevicesForm->LookingForHalves(); }));
        form->SelectDevicesForm->AllBtnClick();
        form->SelectDevicesForm->Button1->click();
    });
    form->btnSaveLayouts->click();
    // Lets queued layout and scroll events run before the scroll bar position is read.
    QApplication::processEvents();

    // The first half was still written before the second failed.
    EXPECT_TRUE(left.blocks.count(2));
    const QString reason = QString::fromStdString(
        "Cannot open " + h.bus.half(1).path() +
        ": Permission denied. Install packaging/70-tandemic.rules, then replug the halves.");
    EXPECT_EQ(window->labCurrentDevice->text(),
              "There were errors writing to the device.  Please see the log\n" + reason);
    EXPECT_TRUE(window->mLog->toPlainText().endsWith("Error connecting to device\n" + reason +
                                                     "\nNot saved: Tandemic Crest - Right"));
    EXPECT_TRUE(window->btnClose->isVisible());
    // The log is scrolled to its end, so the error line at the end is in view.
    const QScrollBar* bar = window->mLog->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    window->btnClose->click();
}

// Without a tray to carry it, the notice is a window that blocks nothing.
TEST_F(MainWindowDevices, DeviceNoticeWithoutTrayMessagesBlocksNothing) {
    // Without a tray, the device notice appears as its own message box.
    form->Config.TrayAvailable = false;
    form->ShowDeviceNotice(
        "Special keys, macros and mouse modes are off. Cannot open /dev/uinput.");
    // The notice is found by its object name among the window's children.
    auto* notice = form->findChild<QMessageBox*>("DeviceNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    // The box is not modal and no modal widget is active, so the main window keeps working under
    // it.
    EXPECT_FALSE(notice->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(notice->text(),
              "Special keys, macros and mouse modes are off. Cannot open /dev/uinput.");
    notice->close();
}

// A notice told while the window is shown but not yet drawn comes once it is drawn, not before
// and not never.
TEST_F(MainWindowDevices, DeviceNoticeAtStartComesAfterTheWindowIsDrawn) {
    form->Config.TrayAvailable = false;
    form->show();
    ASSERT_NE(form->windowHandle(), nullptr);
    // When the platform exposes the window at once, the delay cannot be observed, so the test is
    // skipped.
    if (form->windowHandle()->isExposed()) GTEST_SKIP() << "the platform drew the window at once";
    form->ShowDeviceNotice("Cannot open /dev/uinput.");
    // The window is shown but not yet exposed, so no notice box exists yet.
    EXPECT_EQ(form->findChild<QMessageBox*>("DeviceNotice"), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    QMessageBox* notice = nullptr;
    // QTRY_VERIFY keeps processing events until the deferred box appears, or the test fails on
    // timeout.
    QTRY_VERIFY((notice = form->findChild<QMessageBox*>("DeviceNotice")) != nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), "Cannot open /dev/uinput.");
    notice->close();
    // Later notices do not wait.
    form->ShowDeviceNotice("Settings cannot be saved.");
    // Counts the visible boxes with the later text; exactly one proves it was shown at once and
    // not queued a second time.
    int later = 0;
    for (auto* box : form->findChildren<QMessageBox*>("DeviceNotice")) {
        if (box->text() == "Settings cannot be saved." && box->isVisible()) ++later;
    }
    EXPECT_EQ(later, 1);
}

TEST_F(MainWindowDevices, SaveWithoutDefaultLayoutOrHalvesSaysWhy) {
    h.bus.addHalf("Tandemic Crest - Left");
    // With no layout on the Default layer, save stops before looking for halves, so nothing is
    // opened and no progress window shows.
    form->Tandemic->ClearLayerAssignments();
    form->mnuSaveToDevices->trigger();
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0], "No layout is assigned to the Default layer.");
    EXPECT_EQ(h.bus.openCalls, 0);
    EXPECT_FALSE(form->frmTandemicSaveProgress->isVisible());
}

// "Save to Tandemic Devices" paints its halves' choice before that looks for the halves again,
// and says meanwhile that it is looking.
TEST_F(MainWindowDevices, TheSaveDialogPaintsBeforeItLooksForHalves) {
    assignDefault();
    h.bus.addHalf("Tandemic Crest - Left");
    TSelectDevicesForm& dialog = *form->SelectDevicesForm;
    int paints = 0;
    int lookUpsAtFirstPaint = -1;
    bool lookingAtFirstPaint = false;
    // Records the bus look-up count and whether the looking label was visible at the dialog's
    // first paint; returning false lets the paint go through.
    TWidgetEventFilter watch(&dialog, [&](QObject*, QEvent* event) {
        if (event->type() == QEvent::Paint && paints++ == 0) {
            lookUpsAtFirstPaint = h.bus.enumerateCalls;
            for (const QLabel* label : dialog.findChildren<QLabel*>()) {
                if (label->isVisibleTo(&dialog) &&
                    label->text() == "Looking for Tandemic halves...") {
                    lookingAtFirstPaint = true;
                }
            }
        }
        return false;
    });
    const int before = h.bus.enumerateCalls;
    whenModal([&] {
        // Waits until the dialog has painted and its look-up has filled the list, then leaves it
        // with Button2.
        EXPECT_TRUE(QTest::qWaitFor([&] { return paints > 0 && dialog.DeviceList->count() > 0; }));
        dialog.Button2->click();
    });
    form->btnSaveLayouts->click();
    // The run looks once before the dialog opens, the dialog once more after its painting.
    EXPECT_EQ(lookUpsAtFirstPaint, before + 1);
    EXPECT_TRUE(lookingAtFirstPaint);
    EXPECT_EQ(h.bus.enumerateCalls, before + 2);
    EXPECT_TRUE(h.messages.empty());
}

// Halves plugged in without the access rules are not found: the message after Save names the
// rules, as the firmware window does.
TEST_F(MainWindowDevices, SaveWithoutHalvesNamesTheAccessRules) {
    // No halves are plugged in, so save stops with the no-device text, which ends with
    // NoHalvesRulesHint and names the rules file.
    assignDefault();
    form->btnSaveLayouts->click();
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].toStdString(),
              "No Tandemic Devices Detected.\nPlease ensure they are plugged in by USB while "
              "programming.\n" +
                  NoHalvesRulesHint());
    EXPECT_TRUE(h.messages[0].contains("70-tandemic.rules")) << h.messages[0].toStdString();
    EXPECT_EQ(h.bus.openCalls, 0);
}

// The boxes show what they tell: a failure or refusal the warning icon, news the information
// icon.
TEST_F(MainWindowDevices, MessageBoxesShowTheIconOfWhatTheyTell) {
    // With no handler set, messages come up as real QMessageBoxes, whose icons this test reads.
    form->MessageHandler = nullptr;
    struct Shown {
        QString text;
        QMessageBox::Icon icon;
    };
    // boxOf queues a timer that reads and accepts whatever modal box is active, then runs act,
    // which blocks inside that box's loop; the final processEvents fires the timer even if no box
    // appeared, so it cannot outlive the shown variable it writes to.
    const auto boxOf = [](const std::function<void()>& act) {
        std::optional<Shown> shown;
        QTimer::singleShot(0, [&shown] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = Shown{box->text(), box->icon()};
                box->accept();
            }
        });
        act();
        QCoreApplication::processEvents();
        return shown;
    };
    struct Case {
        const char* name;
        std::function<void()> act;
        QMessageBox::Icon icon;
    };
    // A layout path in the home folder that is never created.
    const std::string missing = h.homePath() + "missing.tandemiclayout";
    // The case that plugs in a half comes last, because that half would change what the earlier
    // cases see.
    const Case cases[] = {
        {"detect without halves", [this] { form->MenuItem15Click(); }, QMessageBox::Warning},
        {"save without halves", [this] { form->btnSaveLayouts->click(); }, QMessageBox::Warning},
        {"upload without a matrix file", [this] { form->mnuUploadMatrix->trigger(); },
         QMessageBox::Warning},
        {"import of a missing file", [&] { form->InstallLayoutFile(missing); },
         QMessageBox::Warning},
        {"detect with a half",
         [this] {
             h.bus.addHalf("Tandemic Crest - Left");
             form->MenuItem15Click();
         },
         QMessageBox::Information},
    };
    // With a Default layer assigned, save without halves fails because no half is found, not
    // because no layout is assigned.
    assignDefault();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Shown> shown = boxOf(c.act);
        // Every case must raise a box; a missing one fails here instead of reading an empty
        // optional.
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->icon, c.icon) << shown->text.toStdString();
    }
}

// The first detect finds nothing; the second lists the count, then each name, then each path, one
// per line.
TEST_F(MainWindowDevices, DetectListsNamesThenPaths) {
    form->MenuItem15Click();
    h.bus.addHalf("Tandemic Crest - Left");
    h.bus.addHalf("Tandemic Crest - Right");
    form->MenuItem15Click();
    ASSERT_EQ(h.messages.size(), 2u);
    EXPECT_EQ(h.messages[0], "No Tandemic Found");
    EXPECT_EQ(h.messages[1],
              QString::fromStdString(
                  "Found Tandemic: 2\nTandemic Crest - Left\nTandemic Crest - Right\n" +
                  h.bus.half(0).path() + "\n" + h.bus.half(1).path() + "\n"));
}

TEST_F(MainWindowDevices, MatrixFileCommandsAndUpload) {
    const std::string matrix = h.homePath() + ".tandemic3/matrix.dat";
    // Before any matrix file exists, upload asks for one to be created.
    form->mnuUploadMatrix->trigger();
    EXPECT_EQ(h.messages.back(), "Please create matrix file first");

    // Building the matrix needs a Default layer; with none assigned it is refused.
    form->Tandemic->ClearLayerAssignments();
    form->mnuSaveMatrix->trigger();
    EXPECT_EQ(h.messages.back(),
              "Cannot create matrix file.  A Default layer needs to be assigned");
    assignDefault();
    const size_t before = h.messages.size();
    form->mnuSaveMatrix->trigger();  // success shows nothing
    EXPECT_EQ(h.messages.size(), before);
    // The matrix file written is 792 bytes.
    EXPECT_EQ(std::filesystem::file_size(matrix), 792u);
    // This command reports where the matrix file was saved, with the path in quotes.
    form->mnuSaveMatrix2Click();
    EXPECT_EQ(h.messages.back(), QString::fromStdString("Matrix file saved to \"" + matrix + "\""));

    const auto uploader = h.home.write("tools/uploadMatrix", "#!/bin/sh\n");
    // Closing with "Done" launches nothing and stores no uploader path.
    whenModal([this] { form->frmUploadMatrix->Button3->click(); });  // "Done"
    form->UploadMatrix();
    EXPECT_TRUE(h.platform.Launcher.StartedWithArguments().empty());
    EXPECT_EQ(form->Settings.MatrixExePath, "");

    whenModal([&] {
        form->frmUploadMatrix->SetPorts({"/dev/ttyUSB0 (CP2102 USB to UART)"});
        // The path is padded with spaces; it is trimmed before it is run and stored.
        form->frmUploadMatrix->edExe->setText(
            QString::fromStdString("  " + uploader.string() + " "));
        form->frmUploadMatrix->Button2->click();
    });
    form->UploadMatrix();
    const auto started = h.platform.Launcher.StartedWithArguments();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].Program, uploader.string());
    // The port is passed without its description in parentheses, followed by the matrix file path.
    EXPECT_EQ(started[0].Arguments, (std::vector<std::string>{"/dev/ttyUSB0", matrix}));
    EXPECT_EQ(form->Settings.MatrixExePath, uploader.string());
    // The uploader path is also written to the config file, so it is kept for later runs.
    std::ifstream config(h.configFile());
    const std::string text((std::istreambuf_iterator<char>(config)), {});
    EXPECT_NE(text.find("MatrixExePath=" + uploader.string()), std::string::npos);
}

TEST_F(MainWindowDevices, FirmwareUpdateWithoutAnImageTouchesNoHalf) {
    h.bus.addHalf("Tandemic Crest - Left");
    whenModal([this] {
        TFirmwareUpdateForm& dialog = *form->FirmwareUpdateForm;
        EXPECT_TRUE(QTest::qWaitFor([&dialog] { return !dialog.LookingForHalves(); }));
        EXPECT_EQ(dialog.CountChecked(), 1);  // listed and ticked on showing
        dialog.Button1->click();              // "Start": refused, the dialog stays
        EXPECT_TRUE(dialog.isVisible());
        dialog.Button2->click();
    });
    form->MenuItem13->trigger();
    // The only message is the refusal to start; no half is opened and no save run starts.
    EXPECT_EQ(h.messages, std::vector<QString>{"No firmware image is available."});
    EXPECT_EQ(h.bus.openCalls, 0);
    EXPECT_FALSE(form->frmTandemicSaveProgress->isVisible());
}

TEST_F(MainWindowDevices, DeviceCommandsAreRefusedWhileARunIsGoing) {
    assignDefault();
    h.bus.addHalf("Tandemic Crest - Left");
    // Holds the device-busy lock for the whole test; running must stay alive, since the lock is
    // held only as long as it is.
    auto running = form->DeviceBusy->TryLock();
    ASSERT_TRUE(running);
    // Should a dialog open after all, close it so the test cannot hang.
    whenModal([] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    form->btnSaveLayouts->click();
    form->MenuItem13->trigger();
    // Both commands are refused with the busy text before any look-up, so the bus is never
    // enumerated.
    EXPECT_EQ(h.messages, std::vector<QString>(2, kDeviceBusyMessage));
    EXPECT_EQ(h.bus.enumerateCalls, 0);
    // The closing timer goes with this test, not into the next one's dialogs.
    QCoreApplication::processEvents();
}

// ---- Opening "Firmware Update" -----------------------------------------------------------------

namespace {

// The window with a program folder of its own, whose firmware folder the test fills.
struct FirmwareOpening : ::testing::Test {
    MainFormHarness h;
    TMainForm* form = nullptr;

    void SetUp() override {
        // A timer another test left behind must not close the dialogs of this one.
        QCoreApplication::processEvents();
        // The firmware folder is created before the window is built, so each opening reads it from
        // this folder.
        h.UsePrivateProgramFolder();
        std::filesystem::create_directories(firmwareFolder());
        form = &h.create();
    }

    std::filesystem::path firmwareFolder() const { return h.programFolder->path() / "firmware"; }
    void writeImage(const std::string& name, const std::string& text) const {
        std::ofstream(firmwareFolder() / name, std::ios::binary) << text;
    }
    // An image is kFirmwareImageSize bytes of one fill value, written as hex with two digits per
    // byte.
    static std::string image(char fill) {
        return BytesToHex(std::string(kFirmwareImageSize, fill));
    }

    // Opens the dialog, lets `look` see it once its halves are listed and it was painted, and
    // cancels it.
    void open(
        const std::function<void(TFirmwareUpdateForm&)>& look,
        const std::function<bool()>& painted = [] { return true; }) {
        TFirmwareUpdateForm& dialog = *form->FirmwareUpdateForm;
        // The lambda keeps references to look and painted; these stay valid because trigger blocks
        // until the dialog is rejected inside this call.
        QTimer::singleShot(0, [&dialog, &look, &painted] {
            // The look-up ends with the list filled (one half is plugged in).
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return dialog.DeviceList->count() > 0 && painted(); }));
            look(dialog);
            dialog.reject();
        });
        form->MenuItem13->trigger();
    }

    static QStringList versions(const TFirmwareUpdateForm& dialog) {
        QStringList listed;
        for (int i = 0; i < dialog.VersionCombo->count(); ++i) {
            listed << dialog.VersionCombo->itemText(i);
        }
        return listed;
    }
    // Returns an empty text when the left-out label is missing or hidden, so "nothing left out"
    // compares as QString().
    static QString leftOut(const TFirmwareUpdateForm& dialog) {
        const auto* label = dialog.findChild<QLabel*>("LeftOutLabel");
        return label != nullptr && label->isVisibleTo(&dialog) ? label->text() : QString();
    }
};

}  // namespace

// Damaged images are neither offered nor chosen, the dialog says which files it left out and
// why, and each opening reads the folder again.
TEST_F(FirmwareOpening, OffersOnlyWholeImagesSaysWhatItLeftOutAndReadsTheFolderAtEachOpening) {
    h.bus.addHalf("Tandemic Crest - Left");
    writeImage("1.0.txt", image('\x10'));
    // 1000 hex digits are 500 bytes, half an image, which the dialog reports with both sizes.
    writeImage("1.1.txt", image('\x11').substr(0, 1000));
    writeImage("1.2.txt", "not an image");
    // One extra hex digit leaves an odd count, which the dialog reports as half a byte.
    writeImage("1.10.txt", image('\x1A') + "F");
    open([](TFirmwareUpdateForm& dialog) {
        // Only the whole image 1.0 is offered and selected.
        EXPECT_EQ(versions(dialog), QStringList{"1.0"});
        EXPECT_EQ(dialog.VersionCombo->currentText(), "1.0");
        const QString said = leftOut(dialog);
        EXPECT_TRUE(said.contains("1.1.txt is not a whole image: it holds 500 bytes, not 65536"))
            << said.toStdString();
        EXPECT_TRUE(said.contains("1.2.txt is not an image")) << said.toStdString();
        EXPECT_TRUE(said.contains("1.10.txt is not an image: it ends in half a byte"))
            << said.toStdString();
    });

    // Mended and added while the program runs.
    writeImage("1.10.txt", image('\x1A'));
    std::filesystem::remove(firmwareFolder() / "1.1.txt");
    std::filesystem::remove(firmwareFolder() / "1.2.txt");
    writeImage("1.3.txt", image('\x13'));
    open([](TFirmwareUpdateForm& dialog) {
        // Versions are ordered by number, so 1.10 comes after 1.3 and is chosen as the newest; the
        // left-out label is hidden again.
        EXPECT_EQ(versions(dialog), (QStringList{"1.0", "1.3", "1.10"}));
        EXPECT_EQ(dialog.VersionCombo->currentText(), "1.10");
        EXPECT_EQ(leftOut(dialog), QString());
    });

    // A start takes the image chosen and decodes it.
    TFirmwareUpdateForm& dialog = *form->FirmwareUpdateForm;
    QTimer::singleShot(0, [&dialog] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.DeviceList->count() > 0; }));
        // Start takes 1.3 even though 1.10 was selected first.
        dialog.VersionCombo->setCurrentText("1.3");
        dialog.Button1->click();
    });
    form->MenuItem13->trigger();
    // The chosen image's hex text is what SelectedFirmwareHex holds.
    EXPECT_TRUE(dialog.SelectedFirmwareHex == image('\x13'));
    EXPECT_TRUE(h.messages.empty()) << h.messages.front().toStdString();
}

// The window is painted before the halves are looked for (a look-up pauses for half a second),
// and says meanwhile that it is looking.
TEST_F(FirmwareOpening, PaintsFirstAndSaysItIsLookingForHalves) {
    h.bus.addHalf("Tandemic Crest - Left");
    writeImage("1.0.txt", image('\x10'));
    TFirmwareUpdateForm& dialog = *form->FirmwareUpdateForm;
    int paints = 0;
    int lookUpsAtFirstPaint = -1;
    QString saidAtFirstPaint;
    // The filter is deleted at the end of the test, before the locals that its lambda captures go
    // out of scope.
    auto* watch = new TWidgetEventFilter(&dialog, [&](QObject*, QEvent* event) {
        if (event->type() == QEvent::Paint && paints++ == 0) {
            lookUpsAtFirstPaint = h.bus.enumerateCalls;
            for (const QLabel* label : dialog.findChildren<QLabel*>()) {
                if (label->isVisibleTo(&dialog) && label->text().contains("Looking for")) {
                    saidAtFirstPaint = label->text();
                }
            }
        }
        return false;
    });
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening == 0 ? "first opening" : "second opening");
        // The counters are reset for each opening, since the same filter watches both.
        paints = 0;
        lookUpsAtFirstPaint = -1;
        saidAtFirstPaint.clear();
        const int before = h.bus.enumerateCalls;
        open(
            [&](TFirmwareUpdateForm& shown) {
                EXPECT_EQ(shown.CountChecked(), 1);
                // Once the look-up ends, the half is ticked, Start is enabled and no looking label
                // is left visible.
                EXPECT_TRUE(shown.Button1->isEnabled());
                for (const QLabel* label : shown.findChildren<QLabel*>()) {
                    EXPECT_FALSE(label->isVisibleTo(&shown) &&
                                 label->text().contains("Looking for"));
                }
            },
            [&paints] { return paints > 0; });
        EXPECT_GT(paints, 0);
        // At the first paint, this dialog has not yet looked for halves: it looks only after it is
        // painted.
        EXPECT_EQ(lookUpsAtFirstPaint, before) << "the halves were looked for before the paint";
        EXPECT_EQ(saidAtFirstPaint, "Looking for Tandemic halves...");
        // Each opening looks for halves exactly once.
        EXPECT_EQ(h.bus.enumerateCalls, before + 1);
    }
    delete watch;
}
