/*
 * Tests the developer tools window against a simulated HID bus driven by a fake clock, so no real
 * hardware or waiting is involved. Each fixture test builds a fresh form, records its message
 * boxes in a vector instead of showing them, and points its temp folder at a private directory.
 * Tests call the form's click handlers directly, then compare the log memo's lines and the reports
 * each simulated half received, shown as spaced hex and zero-filled to report length by Padded.
 * connectTo must run before any command that needs an open half; it also empties the report record
 * and the log so later checks see only the command under test. The last test opens the window from
 * the main form through MainFormHarness.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <nlohmann/json.hpp>

#include "ByteText.h"
#include "ClassTandemicProgrammer.h"
#include "DevToolsUnit.h"
#include "DeviceKeyMaps.h"
#include "DeviceTables.h"
#include "FakeClock.h"
#include "MainFormHarness.h"
#include "SimulatedHalf.h"
#include "TempFolder.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

// Members are built in declaration order, so the clock exists before the bus that takes it, and
// destroyed in reverse, so the form goes before the bus and clock it was built on.
struct DevToolsTest : ::testing::Test {
    FakeClock clock;
    SimulatedHidBus bus{clock};
    TempFolder temp;
    std::unique_ptr<TDevToolsForm> form;
    std::vector<QString> messages;

    void SetUp() override {
        // Created in SetUp rather than in a member initializer, so it gets the bus and clock
        // already constructed above.
        form = std::make_unique<TDevToolsForm>(bus, clock);
        // Replaces the blocking message box: each text the form would show is appended to
        // messages, which tests compare as a whole.
        form->MessageHandler = [this](const QString& text) { messages.push_back(text); };
        // Points the form's file writers at this test's own folder, so TestBtnClick and
        // Button9Click write nowhere else.
        form->TempFolder = temp.path().string();
    }

    // Splits the log memo into lines for comparison with vectors of strings.
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        const QString text = form->LogMemo->toPlainText();
        // QString::split on an empty text yields one empty string, so an empty log is returned as
        // no lines to let tests compare with an empty vector.
        if (text.isEmpty()) return lines;
        for (const QString& line : text.split(QLatin1Char('\n')))
            lines.push_back(line.toStdString());
        return lines;
    }

    // Renders each report the half received as spaced hex, so a mismatch shows readable bytes
    // rather than raw characters.
    std::vector<std::string> sent(const SimulatedHalf& half) const {
        std::vector<std::string> out;
        for (const auto& report : half.reports) out.push_back(Spaced(report));
        return out;
    }

    // Enumerates, selects the half's path and connects in configuration mode; clears the record.
    void connectTo(SimulatedHalf& half) {
        // A fatal ASSERT in this void helper only leaves the helper; the calling test keeps
        // running, with later expectations failing on the unopened half.
        form->EnumerateBtnClick();
        const auto rows =
            form->TandemicPaths->findItems(QString::fromStdString(half.path()), Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        // Selecting the row by path fills DevicePath, which ConnectBtnClick needs; without a
        // selection it asks for one instead of opening.
        form->TandemicPaths->setCurrentItem(rows.front());
        form->ConnectBtnClick();
        ASSERT_TRUE(form->DevToolsProgrammer->IsOpen());
        // Connecting sends the 01 02 configuration-mode command and logs two lines; clearing both
        // here leaves only the effects of the command under test.
        half.reports.clear();
        form->LogMemo->clear();
    }
};

// Looks up a child widget by object name; a missing one is recorded as a failure that names it and
// returns nullptr, so callers test the pointer and the loop goes on to the next widget.
template <typename T>
T* Find(QWidget* form, const char* name) {
    T* widget = form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

TEST_F(DevToolsTest, WindowHasItsTabsControlsAndCaptions) {
    EXPECT_EQ(form->windowTitle(), "Tandemic Dev Tools");
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(form->isModal());

    // The tab captions in their order on the page control; the count is asserted first so indexing
    // the captions cannot run past the control's tabs.
    const QStringList tabs = {
        "Main", "Device Name / Configuration", "Firmware Upgrade", "Bits / Hex", "Mouse Mode",
        "Notes"};
    ASSERT_EQ(form->PageControl->count(), tabs.size());
    for (int i = 0; i < tabs.size(); ++i) EXPECT_EQ(form->PageControl->tabText(i), tabs[i]);

    // Pairs of object name and caption; "Find && Connect" is Qt's escape for a literal ampersand
    // in button text.
    const std::pair<const char*, const char*> buttons[] = {
        {"EnumerateBtn", "Enumerate"},
        {"ConnectBtn", "Connect"},
        {"DisconnectBtn", "Disconnect"},
        {"ConnectBtn2", "Clear"},
        {"ConnectBtn11", "Read Device Configuration"},
        {"ConnectBtn7", "Reset"},
        {"TestBtn", "Test"},
        {"ReadVersionBtn", "Read Version"},
        {"ConnectBtn8", "Send Raw HID"},
        {"ConnectBtn12", "Read Raw HID"},
        {"ReadBtn7", "Enable Num Lock"},
        {"Button9", "Convert KeySets"},
        {"Button11", "Convert Devices"},
        {"Button10", "Convert Layouts"},
        {"ChangeDeviceNameBtn", "Update Device Configuration"},
        {"ChangeDeviceNameBtn1", "Update Selected Device"},
        {"CopyBtn", "Copy from Selected"},
        {"Button1", "Enter Firmware Upgrade Mode"},
        {"Button3", "Find && Connect"},
        {"Button2", "Exit Firmware Upgrade Mode"},
        {"Button6", "Read Device Info"},
        {"Button7", "CRC Test"},
        {"Button8", "Read Page"},
        {"Button4", "Extract Data from .hex file"},
        {"Button5", "Generate Key Type"},
        {"ChangeDeviceNameBtn4", "Save to Device"},
        {"ConnectBtn9", "Connect"},
        {"ConnectBtn10", "Disconnect"},
    };
    for (const auto& [name, caption] : buttons) {
        if (auto* button = Find<QPushButton>(form.get(), name)) {
            EXPECT_EQ(button->text(), caption) << name;
        }
    }

    // Each entry gives a check box's name, caption and its starting state; only "Mouse Enabled"
    // and the mouse mode "Enabled" start checked.
    const std::tuple<const char*, const char*, bool> checks[] = {
        {"Raw", "Raw", false},
        {"Firmware", "Firmware", false},
        {"DeviceConfigurationMouseEnabled", "Mouse Enabled", true},
        {"InvertX", "Invert X", false},
        {"InvertY", "Invert Y", false},
        {"CTRLKey", "CTRLKey", false},
        {"ALTKey", "ALTKey", false},
        {"WINKey", "WINKey", false},
        {"SHIFTKey", "SHIFTKey", false},
        {"MouseModeEnabled", "Enabled", true},
        {"MouseModeOrtho", "Ortho", false},
    };
    for (const auto& [name, caption, checked] : checks) {
        if (auto* box = Find<QCheckBox>(form.get(), name)) {
            EXPECT_EQ(box->text(), caption) << name;
            EXPECT_EQ(box->isChecked(), checked) << name;
        }
    }

    // Starting texts of the line edits; empty strings mean the edit starts blank.
    const std::pair<const char*, const char*> edits[] = {
        {"DevicePath", "DevicePath"},
        {"DeviceFirmwareVersion", ""},
        {"NewDeviceName", "Tandemic PCB"},
        {"NewDeviceSerial", "TD-1000-L"},
        {"BitsEdit", ""},
        {"ByteEdit", ""},
        {"ByteHexEdit", ""},
        {"MouseModeUp", "0152"},
        {"MouseModeDown", "0151"},
        {"MouseModeLeft", "0150"},
        {"MouseModeRight", "014F"},
        {"MouseModeDistance", "30"},
    };
    for (const auto& [name, text] : edits) {
        if (auto* edit = Find<QLineEdit>(form.get(), name)) {
            EXPECT_EQ(edit->text(), text) << name;
        }
    }

    // The memos hold their placeholder text followed by three line breaks.
    EXPECT_EQ(form->StringValue->toPlainText(), "StringValue\n\n\n");
    EXPECT_EQ(form->HexValue->toPlainText(), "Memo3\n\n\n");
    EXPECT_TRUE(form->Memo3->toPlainText().startsWith("Normal Mouse - 1C00\n\nUp Arrow - 0152\n"));
    EXPECT_TRUE(form->Memo3->toPlainText().endsWith("Volume Up - 0304\nVolume Down - 0305"));
    EXPECT_EQ(form->Label10->text(),
              "After entering upgrade mode, the device reboots.  You have to find and connect to "
              "it before proceeding.");
    EXPECT_TRUE(form->LeftModifiers->isChecked());
    EXPECT_EQ(form->RightModifiers->text(), "Right");

    // The DPI list holds 39 choices with 800 preselected; the backlight slider spans one byte, 0
    // to 255, and starts at 0.
    EXPECT_EQ(form->DeviceConfigurationDPI->count(), 39);
    EXPECT_EQ(form->DeviceConfigurationDPI->currentText(), "800");
    EXPECT_EQ(form->BacklightLevel->minimum(), 0);
    EXPECT_EQ(form->BacklightLevel->maximum(), 255);
    EXPECT_EQ(form->BacklightLevel->value(), 0);
    EXPECT_EQ(form->MouseModeLayer->count(), 6);
    EXPECT_EQ(form->MouseModeLayer->currentText(), "Default");
    EXPECT_EQ(form->MouseModeLayer->itemText(5), "Orange");
}

// Showing the window runs an enumeration and logs its count; with no halves on the bus nothing is
// selected, so the current row is -1.
TEST_F(DevToolsTest, ShowingTheWindowEnumerates) {
    form->show();
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Found 0 Devices"}));
    EXPECT_EQ(form->TandemicPaths->count(), 0);
    EXPECT_EQ(form->TandemicPaths->currentRow(), -1);
    form->hide();
    // The half added while the window is hidden is found on the next show, which appends a second
    // count line, hence back().
    bus.addHalf("Tandemic Crest - Left");
    form->show();
    EXPECT_EQ(logLines().back(), "Found 1 Devices");
    form->hide();
}

// The path list and the name list move together by row, but only a change of the path list's
// current row fills DevicePath.
TEST_F(DevToolsTest, SelectionKeepsPathsAndNamesTogether) {
    bus.addHalf("Tandemic Glide - Left");
    bus.addHalf("Tandemic Glide - Right");
    form->EnumerateBtnClick();
    ASSERT_EQ(form->TandemicPaths->count(), 2);
    EXPECT_EQ(form->TandemicNames->item(1)->text(), "Tandemic Glide - Right");
    // The first path is chosen without the effects of a user's choice.
    EXPECT_EQ(form->TandemicPaths->currentRow(), 0);
    EXPECT_TRUE(form->TandemicNames->selectedItems().isEmpty());
    // After enumeration the path list's row is 0, yet DevicePath still holds its placeholder, so
    // enumeration's choice does not count as the user's.
    EXPECT_EQ(form->DevicePath->text(), "DevicePath");

    // Moving the name list to row 1 moves the path list too, without filling DevicePath.
    form->TandemicNames->setCurrentRow(1);
    EXPECT_EQ(form->TandemicPaths->currentRow(), 1);
    EXPECT_EQ(form->DevicePath->text(), "DevicePath");

    // Moving the path list from row 1 back to 0 is a real change of row, so DevicePath takes the
    // first half's path.
    form->TandemicPaths->setCurrentRow(0);
    EXPECT_EQ(form->TandemicNames->currentRow(), 0);
    EXPECT_EQ(form->DevicePath->text(), QString::fromStdString(bus.half(0).path()));

    // Clicking the path the enumeration chose takes it as the user's choice.
    form->EnumerateBtnClick();
    form->DevicePath->setText("DevicePath");
    // The list is shown so its first item has an on-screen rectangle for the click to land on.
    form->show();
    QListWidget* paths = form->TandemicPaths;
    QTest::mouseClick(paths->viewport(), Qt::LeftButton, {},
                      paths->visualItemRect(paths->item(0)).center());
    EXPECT_EQ(form->DevicePath->text(), QString::fromStdString(bus.half(0).path()));
    EXPECT_EQ(form->TandemicNames->currentRow(), 0);
    form->hide();
}

TEST_F(DevToolsTest, ConnectEntersConfigurationMode) {
    SimulatedHalf& half = bus.addHalf("Tandemic Crest - Left");
    form->EnumerateBtnClick();
    form->LogMemo->clear();
    form->ConnectBtnClick();
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Connected", "Entered Upgrade Mode"}));
    // Connecting sends exactly one report, 01 02, and the half records that it is in configuration
    // mode.
    EXPECT_EQ(sent(half), (std::vector<std::string>{Spaced(Padded(Bytes("01 02")))}));
    EXPECT_TRUE(half.configMode);
}

// Each case gets its own clock, bus, half and form, so flags such as refuseConfigMode or a checked
// Raw box cannot leak into the next case or the fixture.
TEST_F(DevToolsTest, ConnectOutcomes) {
    struct Case {
        const char* name;
        void (*setUp)(SimulatedHalf&, TDevToolsForm&);
        std::vector<std::string> log;
        bool open;
        // Number of reports the half must have received after the connect attempt.
        size_t reports;
    };
    // Raw skips the configuration command; a refusal still leaves the half open; a failed open
    // logs the path and a hint; Firmware mode sends its one command and ends with nothing open.
    const Case cases[] = {
        {"raw: no command",
         [](SimulatedHalf&, TDevToolsForm& f) { f.Raw->setChecked(true); },
         {"Connected"},
         true,
         0},
        {"refused configuration mode",
         [](SimulatedHalf& h, TDevToolsForm&) { h.refuseConfigMode = true; },
         {"Connected", "Error Entering Upgrade Mode"},
         true,
         1},
        {"open fails",
         [](SimulatedHalf& h, TDevToolsForm&) { h.openFails = true; },
         {"Error Connecting",
          "Cannot open /dev/hidraw0: Permission denied. Install packaging/70-tandemic.rules, "
          "then replug the halves."},
         false,
         0},
        {"firmware: boot loader restarted",
         [](SimulatedHalf&, TDevToolsForm& f) { f.Firmware->setChecked(true); },
         {"Connected", "Entered Upgrade Mode"},
         false,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock caseClock;
        SimulatedHidBus caseBus(caseClock);
        SimulatedHalf& half = caseBus.addHalf("Tandemic Crest - Left");
        TDevToolsForm caseForm(caseBus, caseClock);
        c.setUp(half, caseForm);
        caseForm.EnumerateBtnClick();
        caseForm.LogMemo->clear();
        caseForm.ConnectBtnClick();
        // Split directly: every case logs at least one line, so the empty-string case of split
        // does not arise here.
        const QStringList lines = caseForm.LogMemo->toPlainText().split('\n');
        std::vector<std::string> log;
        for (const QString& line : lines) log.push_back(line.toStdString());
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(caseForm.DevToolsProgrammer->IsOpen(), c.open);
        EXPECT_EQ(half.reports.size(), c.reports);
    }
}

// Without a selected path the form asks for one and never tries to open anything on the bus.
TEST_F(DevToolsTest, ConnectWithoutSelectionAsksForOne) {
    form->ConnectBtnClick();
    EXPECT_EQ(messages, (std::vector<QString>{"Please select a Tandemic Device"}));
    EXPECT_EQ(bus.openCalls, 0);
}

// The hex text becomes one report, zero-filled to full length: "010401" gives 01 04 01 followed by
// zeros.
TEST_F(DevToolsTest, SendRawHidSendsOneZeroFilledReport) {
    SimulatedHalf& half = bus.addHalf("Tandemic Crest - Left");
    connectTo(half);
    form->RawHIDHex->setPlainText("010401");
    form->ConnectBtn8Click();
    EXPECT_EQ(sent(half), (std::vector<std::string>{Spaced(Padded(Bytes("01 04 01")))}));
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Done Writing"}));

    // Line breaks are not part of the report.
    half.reports.clear();
    // Spaces and line breaks between digits are dropped, so "01 04\n01\n" yields the same three
    // bytes as before.
    form->RawHIDHex->setPlainText("01 04\n01\n");
    form->ConnectBtn8Click();
    EXPECT_EQ(sent(half), (std::vector<std::string>{Spaced(Padded(Bytes("01 04 01")))}));

    // Bad digits are refused instead of going out as blanks.
    half.reports.clear();
    // "zz" is not hex: the form shows one message and sends nothing at all.
    form->RawHIDHex->setPlainText("01zz");
    form->ConnectBtn8Click();
    EXPECT_TRUE(half.reports.empty());
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(DevToolsTest, FailedRawSendIsNotReportedAsDone) {
    SimulatedHalf& half = bus.addHalf("Tandemic Crest - Left");
    connectTo(half);
    // Setting the limit to the writes already accepted makes the very next write fail.
    half.writesBeforeFailure = half.writesAccepted();
    form->RawHIDHex->setPlainText("010401");
    form->ConnectBtn8Click();
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Write Failed"}));
}

TEST_F(DevToolsTest, CommandsThatNeedAnOpenHalfSaySo) {
    // Each command is called through a member-function pointer with nothing connected; every one
    // must show the same message, and none may open the bus on its own.
    const std::pair<const char*, void (TDevToolsForm::*)()> commands[] = {
        {"Read Device Configuration", &TDevToolsForm::ConnectBtn11Click},
        {"Read Version", &TDevToolsForm::ReadVersionBtnClick},
        {"Send Raw HID", &TDevToolsForm::ConnectBtn8Click},
        {"Update Device Configuration", &TDevToolsForm::ChangeDeviceNameBtnClick},
        {"Enter Firmware Upgrade Mode", &TDevToolsForm::Button1Click},
    };
    for (const auto& [name, command] : commands) {
        messages.clear();
        (form.get()->*command)();
        EXPECT_EQ(messages, (std::vector<QString>{"No Active Tandemic Device"})) << name;
    }
    EXPECT_EQ(bus.openCalls, 0);
}

// The half answers with major and minor, shown as "2.7".
TEST_F(DevToolsTest, ReadVersionShowsTheFirmwareVersion) {
    SimulatedHalf& half = bus.addHalf("Tandemic Crest - Left");
    half.versionMajor = 2;
    half.versionMinor = 7;
    connectTo(half);
    form->DeviceFirmwareVersion->setText("old");
    form->ReadVersionBtnClick();
    EXPECT_EQ(form->DeviceFirmwareVersion->text(), "2.7");
    // A silent half gives no answer; the field is cleared rather than keeping "2.7".
    half.silent = true;
    form->ReadVersionBtnClick();
    EXPECT_EQ(form->DeviceFirmwareVersion->text(), "");
}

// The exit command 01 01 goes out only while a half is open; the second disconnect logs the same
// two lines but sends nothing.
TEST_F(DevToolsTest, DisconnectTwiceLogsTwiceAndSendsOnce) {
    SimulatedHalf& half = bus.addHalf("Tandemic Crest - Left");
    connectTo(half);
    form->DisconnectBtnClick();
    form->ConnectBtn10->click();  // the same handler on "Mouse Mode"
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Exited Upgrade Mode", "Closed",
                                                    "Exited Upgrade Mode", "Closed"}));
    EXPECT_EQ(sent(half), (std::vector<std::string>{Spaced(Padded(Bytes("01 01")))}));
    EXPECT_FALSE(form->DevToolsProgrammer->IsOpen());
}

TEST_F(DevToolsTest, ResetLogsItsOutcome) {
    SimulatedHalf& half = bus.addHalf("Tandemic Crest - Left");
    connectTo(half);
    // The first reset reaches the half and is counted once.
    form->ConnectBtn7Click();
    EXPECT_EQ(half.resets, 1);
    form->ConnectBtn7Click();  // nothing open any more
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Reset Success", "Reset Fail"}));
}

// Writes the configuration block in framed chunks, closes the half and enumerates again so the
// list shows the new name.
TEST_F(DevToolsTest, UpdateDeviceConfigurationWritesTheBlockAndEnumeratesAgain) {
    SimulatedHalf& half = bus.addHalf("Tandemic Crest - Left");
    connectTo(half);
    form->NewDeviceName->setText("Tandemic Crest - Right");
    form->NewDeviceSerial->setText("TD-2000-R");
    form->DeviceConfigurationDPI->setCurrentText("1200");
    form->BacklightLevel->setValue(200);
    form->InvertY->setChecked(true);
    form->ChangeDeviceNameBtnClick();

    // The expected block comes from the same builder, fed the values set above and the Crest key
    // map, so this test checks the framing rather than the block's layout.
    const std::string block =
        BuildDeviceConfig("Tandemic Crest - Right", "TD-2000-R", true, 1200, 200, false, true,
                          std::string(CrestKeyMap.begin(), CrestKeyMap.end()), "");
    // Framing: 01 06 01 opens the block write, each chunk goes as 01 07 01, a length byte and up
    // to 60 bytes, and 01 08 ends it.
    std::vector<std::string> expected = {Spaced(Padded(Bytes("01 06 01")))};
    // For the 226-byte block this steps at 0, 60, 120 and 180, so the last substr holds 226 - 180
    // = 46 bytes.
    for (size_t at = 0; at < block.size(); at += 60) {
        const std::string chunk = block.substr(at, 60);
        expected.push_back(Spaced(
            Padded(Bytes("01 07 01") + std::string(1, static_cast<char>(chunk.size())) + chunk)));
    }
    expected.push_back(Spaced(Padded(Bytes("01 08"))));
    EXPECT_EQ(sent(half), expected);
    EXPECT_EQ(expected.size(), 6u);  // open, four chunks (60, 60, 60, 46), reset

    // The half is closed after the write and the enumeration shows its new product name.
    EXPECT_FALSE(form->DevToolsProgrammer->IsOpen());
    ASSERT_EQ(form->TandemicNames->count(), 1);
    EXPECT_EQ(form->TandemicNames->item(0)->text(), "Tandemic Crest - Right");
    // The log was cleared by connectTo, and the write adds no line of its own; only the new
    // enumeration's count remains.
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Found 1 Devices"}));
}

// The half refuses the chunk at index 2; the error is logged, and the list is enumerated again all
// the same.
TEST_F(DevToolsTest, RefusedConfigurationBlockIsLogged) {
    SimulatedHalf& half = bus.addHalf("Tandemic Crest - Left");
    connectTo(half);
    half.refuseChunkAt = 2;
    form->ChangeDeviceNameBtnClick();
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{"Error Writing Device Configuration", "Found 1 Devices"}));
}

// The name is 38 characters long; it is copied whole into the edit, while the half's product name
// and the list keep its first 25.
TEST_F(DevToolsTest, UpdateSelectedDeviceCopiesConnectsAndWrites) {
    const std::string longName = "Tandemic Crest - Left with a long name";
    SimulatedHalf& half = bus.addHalf(longName);
    form->EnumerateBtnClick();
    // Enumeration does not select a name, so this first call finds no selected device.
    form->ChangeDeviceNameBtn1Click();
    EXPECT_EQ(messages, (std::vector<QString>{"No device is selected."}));

    form->TandemicNames->setCurrentRow(0);
    form->ChangeDeviceNameBtn1Click();
    // The whole name is taken over; the block keeps its first 25 bytes.
    EXPECT_EQ(form->NewDeviceName->text().toStdString(), longName);
    EXPECT_EQ(half.product, longName.substr(0, 25));
    EXPECT_EQ(form->TandemicNames->item(0)->text().toStdString(), longName.substr(0, 25));
}

// With one half connected, the half selected in the list is the one rewritten; the connected one
// leaves configuration mode untouched.
TEST_F(DevToolsTest, UpdateSelectedDeviceWithAnotherHalfConnected) {
    // Both halves are on the bus; left is connected, and right is then chosen in the name list.
    SimulatedHalf& left = bus.addHalf("Tandemic Glide - Left");
    SimulatedHalf& right = bus.addHalf("Tandemic Glide - Right");
    connectTo(left);
    form->TandemicNames->setCurrentRow(1);
    form->ChangeDeviceNameBtn1Click();

    // Nothing is written to the connected half: no block 1, its name unchanged, and configuration
    // mode left.
    EXPECT_EQ(left.blocks.count(1), 0u);
    EXPECT_EQ(left.product, "Tandemic Glide - Left");
    EXPECT_FALSE(left.configMode);
    ASSERT_EQ(right.blocks.count(1), 1u);
    // Block 1 starts with a length byte: "Tandemic Glide - Right" has 22 characters, which is
    // 0x16, so the first 23 bytes are that byte and the name.
    EXPECT_EQ(right.blocks.at(1).substr(0, 23), std::string("\x16") + "Tandemic Glide - Right");
    EXPECT_EQ(right.resets, 1);
    // The connected half is exited and closed before the selected one is connected and rewritten,
    // then both halves are enumerated.
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Exited Upgrade Mode", "Closed", "Connected",
                                                    "Entered Upgrade Mode", "Found 2 Devices"}));
    EXPECT_TRUE(messages.empty());
}

// The open fails, so the error and the permission hint are logged, and the write that follows
// finds no active device.
TEST_F(DevToolsTest, UpdateSelectedDeviceWhoseConnectFails) {
    SimulatedHalf& half = bus.addHalf("Tandemic Crest - Left");
    half.openFails = true;
    form->EnumerateBtnClick();
    form->TandemicNames->setCurrentRow(0);
    form->LogMemo->clear();
    form->ChangeDeviceNameBtn1Click();
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Error Connecting",
                                                    "Cannot open " + half.path() +
                                                        ": Permission denied. Install "
                                                        "packaging/70-tandemic.rules, then replug "
                                                        "the halves."}));
    EXPECT_EQ(messages, (std::vector<QString>{"No Active Tandemic Device"}));
    // No report at all reaches a half that could not be opened.
    EXPECT_TRUE(half.reports.empty());
}

TEST_F(DevToolsTest, NameEditLimitsTypingOnly) {
    form->NewDeviceName->clear();
    // Thirty typed characters stop at 25; setText in the test above is not limited.
    QTest::keyClicks(form->NewDeviceName, QString(30, 'x'));
    EXPECT_EQ(form->NewDeviceName->text().size(), 25);
}

// Layer 5 is the last entry, "Orange"; its fields are written byte by byte into the half's memory,
// one report per write.
TEST_F(DevToolsTest, MouseModeSaveWritesTheChosenLayer) {
    SimulatedHalf& half = bus.addHalf("Tandemic Crest - Left");
    connectTo(half);
    form->MouseModeLayer->setCurrentIndex(5);
    form->MouseModeUp->setText("015299");
    form->MouseModeDistance->setText("44");
    form->MouseModeOrtho->setChecked(true);
    form->ChangeDeviceNameBtn4Click();

    // Eight writes, each answered with a confirmation that is logged.
    ASSERT_EQ(half.reports.size(), 8u);
    // 01 01 00 <len> | 01 4C FC <len+4> | address, low byte first | data
    EXPECT_EQ(Spaced(half.reports[0]),
              Spaced(Padded(Bytes("01 01 00 09 01 4C FC 05 5C 73 00 FF 01"))));
    EXPECT_EQ(Spaced(half.reports[1]),
              Spaced(Padded(Bytes("01 01 00 0A 01 4C FC 06 79 73 00 FF 01 52"))));
    // "015299" stores only 01 52 at 0xFF007379 and 0xFF00737A; the distance 44 is stored as 00 2C,
    // high byte first, at 0xFF007367 and 0xFF007368.
    const std::pair<uint32_t, uint8_t> stored[] = {
        {0xFF00735C, 0x01}, {0xFF007379, 0x01}, {0xFF00737A, 0x52}, {0xFF007385, 0x01},
        {0xFF007386, 0x51}, {0xFF007391, 0x01}, {0xFF007392, 0x50}, {0xFF00739D, 0x01},
        {0xFF00739E, 0x4F}, {0xFF00736E, 0x01}, {0xFF007367, 0x00}, {0xFF007368, 0x2C},
    };
    for (const auto& [address, value] : stored) {
        EXPECT_EQ(half.memory.at(address), value) << std::hex << address;
    }
    // Only the chosen layer's fields and the common flag.
    EXPECT_EQ(half.memory.count(0xFF00736F), 0u);
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 8u);
    // Each confirmation line gives the address written and the half's answer in hex.
    EXPECT_EQ(lines.front(), "Write Confirmation: FF00735C 040E04014CFC00");
    EXPECT_EQ(lines.back(), "Write Confirmation: FF007368 040E04014CFC00");
}

// The half stores the distance's low byte: the label must not offer more than arrives.
TEST_F(DevToolsTest, MouseModeDistanceLabelPromisesOnlyWhatIsStored) {
    // Collects every label that starts with "Distance Threshold"; exactly one must exist, and it
    // must state the limit 255.
    QStringList labels;
    for (const QLabel* label : form->findChildren<QLabel*>()) {
        if (label->text().startsWith("Distance Threshold")) labels << label->text();
    }
    EXPECT_EQ(labels, QStringList{"Distance Threshold (up to 255)"});

    SimulatedHalf& half = bus.addHalf("Tandemic Crest - Left");
    connectTo(half);
    // On the default layer 255 is stored as 00 FF at 0xFF00735D and 0xFF00735E.
    form->MouseModeDistance->setText("255");
    form->ChangeDeviceNameBtn4Click();
    EXPECT_EQ(half.memory.at(0xFF00735D), 0x00);
    EXPECT_EQ(half.memory.at(0xFF00735E), 0xFF);

    // Beyond the range: refused with the range, nothing written.
    for (const char* text : {"300", "-5"}) {
        messages.clear();
        half.reports.clear();
        form->MouseModeDistance->setText(text);
        form->ChangeDeviceNameBtn4Click();
        EXPECT_EQ(messages, (std::vector<QString>{QString("'") + text +
                                                  "' is out of range: the distance threshold is "
                                                  "0 to 255"}));
        EXPECT_TRUE(half.reports.empty()) << text;
        EXPECT_EQ(half.memory.at(0xFF00735E), 0xFF) << text;
    }
}

// With nothing open every one of the eight writes is still attempted, and each logs its own
// failure.
TEST_F(DevToolsTest, MouseModeSaveWithoutHalfLogsEachFailedWrite) {
    form->ChangeDeviceNameBtn4Click();
    EXPECT_EQ(logLines(), std::vector<std::string>(8, "Write Failed"));
}

// A distance that is not an integer is refused with a message before the first write, so no report
// goes out.
TEST_F(DevToolsTest, MouseModeSaveWithBadDistanceWritesNothing) {
    SimulatedHalf& half = bus.addHalf("Tandemic Crest - Left");
    connectTo(half);
    form->MouseModeDistance->setText("thirty");
    form->ChangeDeviceNameBtn4Click();
    EXPECT_EQ(messages, (std::vector<QString>{"'thirty' is not a valid integer value"}));
    EXPECT_TRUE(half.reports.empty());
}

// A second programmer on the same bus, unknown to the form, still has its confirmed address write
// appear in the form's log.
TEST_F(DevToolsTest, AddressWritesOfAnyProgrammerReachTheLog) {
    SimulatedHalf& half = bus.addHalf("Tandemic Crest - Left");
    TTandemicProgrammer other(bus, clock);
    other.EnumerateDevices();
    ASSERT_TRUE(other.OpenDevicePath(half.path()));
    ASSERT_TRUE(other.EnterUpgradeMode());
    EXPECT_TRUE(other.WriteRFChannel(3456789));
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{"Write Confirmation: FF00731C 040E04014CFC00"}));
}

// Find & Connect looks only for halves in upgrade mode; a half in normal mode is not found and
// nothing opens.
TEST_F(DevToolsTest, FirmwareModeFindAndConnect) {
    SimulatedHalf& half = bus.addHalf("Tandemic Crest - Left");
    form->Button3Click();
    EXPECT_EQ(messages, (std::vector<QString>{"No Tandemic Device Found in Upgrade Mode"}));
    EXPECT_FALSE(form->DevToolsProgrammer->IsOpen());

    connectTo(half);
    // Entering upgrade mode sends 01 03 and leaves nothing open, since the half reboots.
    form->Button1Click();
    EXPECT_EQ(sent(half), (std::vector<std::string>{Spaced(Padded(Bytes("01 03")))}));
    EXPECT_FALSE(form->DevToolsProgrammer->IsOpen());
    // The fake clock is moved on 1000 so the half has come back as a boot loader before the
    // search.
    clock.advance(1000);
    form->Button3Click();
    ASSERT_TRUE(form->DevToolsProgrammer->IsOpen());
    EXPECT_EQ(half.mode(), SimulatedHalf::Mode::BootLoader);

    half.reports.clear();
    // The CRC test sends two reports; exiting upgrade mode then sends 01 08 and closes the half.
    form->Button7Click();
    EXPECT_EQ(sent(half), (std::vector<std::string>{Spaced(Padded(Bytes("01 03 01 0B"))),
                                                    Spaced(Padded(Bytes("01 07")))}));
    half.reports.clear();
    form->Button2Click();
    EXPECT_EQ(sent(half), (std::vector<std::string>{Spaced(Padded(Bytes("01 08")))}));
    EXPECT_FALSE(form->DevToolsProgrammer->IsOpen());
}

// Right, WIN and CTRL give the bits 10011001, which is 128 + 16 + 8 + 1 = 153, or 0x99 in hex.
TEST_F(DevToolsTest, GenerateKeyTypeFillsTheBitsAndTheByte) {
    form->RightModifiers->setChecked(true);
    form->WINKey->setChecked(true);
    form->CTRLKey->setChecked(true);
    form->Button5Click();
    EXPECT_EQ(form->BitsEdit->text(), "10011001");
    EXPECT_EQ(form->ByteEdit->text(), "153");
    EXPECT_EQ(form->ByteHexEdit->text(), "99");

    // Editing the bits recomputes the decimal and hex fields: 00000001 gives 1 and 01.
    form->BitsEdit->setText("00000001");
    EXPECT_EQ(form->ByteEdit->text(), "1");
    EXPECT_EQ(form->ByteHexEdit->text(), "01");
    // Cleared bits empty the decimal field, while the hex field keeps its last value, 01.
    form->BitsEdit->clear();
    EXPECT_EQ(form->ByteEdit->text(), "");
    EXPECT_EQ(form->ByteHexEdit->text(), "01");
}

// Each box fills the other: "AB\nc" gives 41 42 0a 63, and "414243" gives back "ABC".
TEST_F(DevToolsTest, StringAndHexFillEachOther) {
    form->StringValue->setPlainText("AB\nc");
    EXPECT_EQ(form->HexValue->toPlainText(), "41420a63");
    // ConvertingHex is checked false after each fill, so the flag is not left set between edits.
    EXPECT_FALSE(form->ConvertingHex);
    form->HexValue->setPlainText("414243");
    EXPECT_EQ(form->StringValue->toPlainText(), "ABC");
    EXPECT_FALSE(form->ConvertingHex);
}

// The record :03 0030 00 02337A 1E puts 3 bytes at address 0x30, which is 48; its checksum is
// 0x100 minus 03+30+02+33+7A, which is 0x1E; the second line is the end-of-file record.
TEST_F(DevToolsTest, HexExtractionFillsTheThreeTexts) {
    const auto file = temp.write("fw.hex", ":0300300002337A1E\r\n:00000001FF\r\n");
    form->OpenDialogHandler = [&] { return QString::fromStdString(file.string()); };
    form->Button4Click();
    EXPECT_EQ(form->FirmwareData8051->toPlainText(), ":0300300002337A1E\n:00000001FF");
    // The summary gives count, address, type, data and a page of 48 / 512 = 0.09375.
    EXPECT_EQ(form->FirmwareData8051B->toPlainText(), "3, 48, 0, Data: 02337A, Page: 0.09375");
    const QString image = form->FirmwareData8051Final->toPlainText();
    // The image is 65536 bytes as two hex characters each; byte 48 starts at character 96.
    ASSERT_EQ(image.size(), 131072);
    EXPECT_EQ(image.mid(96, 6), "02337A");
    EXPECT_TRUE(messages.empty());

    // A second extraction adds its lines below the first one's.
    form->Button4Click();
    // The summary memo is appended to, not replaced, so two extractions give two lines.
    EXPECT_EQ(form->FirmwareData8051B->toPlainText(),
              "3, 48, 0, Data: 02337A, Page: 0.09375\n3, 48, 0, Data: 02337A, Page: 0.09375");

    // Cancelling changes nothing.
    form->OpenDialogHandler = [] { return QString(); };
    form->Button4Click();
    EXPECT_EQ(form->FirmwareData8051Final->toPlainText().size(), 131072);
}

TEST_F(DevToolsTest, DamagedHexFileLeavesNoImage) {
    // A checksum of 1F where the sum gives 1E empties the image, replacing the previous text, and
    // names the line.
    form->FirmwareData8051Final->setPlainText("previous image");
    const auto file = temp.write("bad.hex", ":0300300002337A1F\n");
    form->ExtractHexFile(QString::fromStdString(file.string()));
    EXPECT_EQ(form->FirmwareData8051Final->toPlainText(), "");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages.front().contains("Line 1: checksum is 1F, expected 1E"));

    // A file cut at a line boundary holds only sound records, yet it is not the whole firmware.
    messages.clear();
    form->FirmwareData8051Final->setPlainText("previous image");
    const auto cut = temp.write("cut.hex", ":0300300002337A1E\r\n:0300330002337A1B\r\n");
    form->ExtractHexFile(QString::fromStdString(cut.string()));
    EXPECT_EQ(form->FirmwareData8051Final->toPlainText(), "");
    EXPECT_EQ(messages, (std::vector<QString>{
                            "The HEX file is damaged or incomplete; no firmware image was made.\n\n"
                            "Line 3: no end-of-file record; the file is incomplete"}));
}

// The test writer saves TestSave.json into TempFolder and logs its full path; the document holds a
// type and six keys.
TEST_F(DevToolsTest, TestWritersWriteIntoTheTempFolderAndSayWhere) {
    form->TestBtnClick();
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{"Saved " + (temp.path() / "TestSave.json").string()}));
    const auto document = nlohmann::json::parse(temp.read("TestSave.json"));
    EXPECT_EQ(document["type"], "Tandemic Crest - Left");
    EXPECT_EQ(document["keys"].size(), 6u);

    // A separate program folder for the keyset conversion; only the .png file is listed in
    // Test.txt, with its old name followed by the new one.
    TempFolder program;
    program.write("keysets/Old/a.7504.png", "png");
    program.write("keysets/Old/notes.txt", "text");
    form->ExePath = program.path().string() + "/";
    form->Button9Click();
    const std::string base = program.path().string() + "/keysets/Old/";
    EXPECT_EQ(temp.read("Test.txt"), base + "a.7504.png\n" + base + "a.010405.png\n");
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{"Saved " + (temp.path() / "TestSave.json").string(),
                                        "Saved " + (temp.path() / "Test.txt").string()}));
    EXPECT_TRUE(messages.empty());

    form->LogMemo->clear();
    // The folder does not exist, so saving fails: nothing is logged and one message gives the path
    // and the system error.
    form->TempFolder = temp.path().string() + "/missing";
    form->TestBtnClick();
    EXPECT_TRUE(logLines().empty()) << "nothing was saved";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front().toStdString(),
              "Cannot create file \"" + (temp.path() / "missing" / "TestSave.json").string() +
                  "\": No such file or directory.");
}

// The button does no work of its own; it calls the owner's OnForceNumLock exactly once.
TEST_F(DevToolsTest, EnableNumLockCallsTheOwner) {
    int calls = 0;
    form->OnForceNumLock = [&] { ++calls; };
    form->ReadBtn7Click();
    EXPECT_EQ(calls, 1);
}

// The tools window is made only when the menu item is first used, shown without being modal, and
// enumerates on show.
TEST(DevToolsMainWindowTest, DevToolsItemShowsTheWindowWithoutBlocking) {
    MainFormHarness harness;
    harness.bus.addHalf("Tandemic Crest - Left");
    // Num Lock starts off, so the button below has a key state to change.
    harness.platform.Keys.SetNumLock(false);
    TMainForm& main = harness.create();
    // Built when first opened, not at start.
    EXPECT_EQ(main.findChild<TDevToolsForm*>("DevToolsForm"), nullptr);

    main.mnuDevTools->trigger();
    TDevToolsForm* tools = main.findChild<TDevToolsForm*>("DevToolsForm");
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools, main.DevToolsForm.get());
    // The main window's program path is handed over to the tools window.
    EXPECT_EQ(tools->ExePath, main.ExePath);
    EXPECT_TRUE(tools->isVisible());
    EXPECT_FALSE(tools->isModal());
    EXPECT_EQ(tools->TandemicNames->count(), 1);

    // Its programmer is not the main window's.
    EXPECT_NE(tools->DevToolsProgrammer.get(), main.Programmer.get());

    // The click reaches the platform's key sink as two inputs with the same key code.
    tools->ReadBtn7->click();
    EXPECT_EQ(harness.platform.Sink.Keys(), (std::vector<TKeyInput>{{0x90, 1}, {0x90, 3}}));

    // The tools window's messages go to the harness's handler, and it has no half open of its own.
    tools->ConnectBtn11Click();
    EXPECT_EQ(harness.messages, (std::vector<QString>{"No Active Tandemic Device"}));
    tools->hide();
}

}  // namespace
