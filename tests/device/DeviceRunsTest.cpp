/*
 * Runs the save and firmware-update flows over simulated halves and checks what the progress
 * window saw, what reached each half and the result code. RecordingWindow logs every window call
 * in order, keeping progress steps with their percent and log lines with -1, so a run's output
 * compares as one list. The fixture model holds a default-layer and a blue-layer layout, and the
 * fixture's selection callback ticks every enumerated half. Tests cover two-half saves, failures
 * at open, configuration mode and block write, refusals before any device is touched, a nested run
 * refused while one is busy, and flashing halves in firmware or boot-loader mode.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "ClassTandemic.h"
#include "DeviceAccess.h"
#include "DeviceRuns.h"
#include "DeviceTables.h"
#include "FakeClock.h"
#include "LayoutFixtures.h"
#include "SimulatedHalf.h"
#include "UtilsUnit.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

using Steps = std::vector<std::pair<std::string, double>>;

// What the progress window was told, in order; "label:" and "begin"/"end" mark the other calls.
struct RecordingWindow : IDeviceRunProgress {
    // Progress calls with their percent and log lines marked with -1, in call order.
    Steps steps;
    std::vector<std::string> events;
    // Text of the last SetCurrentDevice call, which is the label the run ended on.
    std::string label;
    // Called after each progress step is recorded, letting a test act in the middle of a run.
    std::function<void()> onProgress;

    void BeginRun() override { events.push_back("begin"); }
    void SetCurrentDevice(const std::string& text) override {
        label = text;
        events.push_back("label:" + text);
    }
    void Progress(const std::string& message, double percent) override {
        steps.emplace_back(message, percent);
        events.push_back(message);
        if (onProgress) onProgress();
    }
    void LogLine(const std::string& line) override {
        steps.emplace_back(line, -1);
        events.push_back(line);
    }
    void EndRun() override { events.push_back("end"); }
};

// The nine steps of one half saved without error, each with its percent.
const Steps kHalfWritten = {
    {"Connecting to Device", 10}, {"Connected", 10},          {"Entering upgrade mode", 30},
    {"Upgrade Mode", 40},         {"Writing Key Matrix", 50}, {"Done Writing Key Matrix", 60},
    {"Exiting Upgrade Mode", 80}, {"Closing Connection", 90}, {"Finished", 100},
};

// Takes the first list by value so callers can pass temporaries and literals and get a new list
// back.
Steps concat(Steps a, const Steps& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct DeviceRunTest : ::testing::Test {
    FakeClock clock;
    SimulatedHidBus bus{clock};
    TTandemicProgrammer programmer{bus, clock};
    TDeviceBusy busy;
    RecordingWindow window;
    std::vector<std::string> messages;
    // The last argument collects dialog messages; the busy flag here is the one every run of this
    // fixture shares.
    TDeviceRunContext context{programmer, clock, busy, window,
                              [this](const std::string& text) { messages.push_back(text); }};
    TTandemic model;
    int selections = 0;

    // Both layouts are added up front, so the model has a Default layer unless a test clears it.
    DeviceRunTest() {
        model.UserLayouts.push_back(PlainKeysLayout(kLayerDefault, 1));
        model.UserLayouts.push_back(PlainKeysLayout(kLayerBlue, 2));
    }

    // The selection dialog with every listed half checked.
    std::optional<std::vector<TDeviceTarget>> selectAll() {
        // Counts calls so tests can show the selection dialog was never shown.
        ++selections;
        std::vector<TDeviceTarget> targets;
        // Pairs Paths[i] with Names[i], relying on both being filled by the same enumeration.
        for (size_t i = 0; i < programmer.Paths.size(); ++i) {
            targets.push_back({programmer.Paths[i], programmer.Names[i]});
        }
        return targets;
    }

    TDeviceRunResult save() {
        return SaveToDevices(context, model, [this] { return selectAll(); });
    }

    // value() throws when no tables can be built, failing the test instead of comparing against
    // nothing.
    std::string tablesFor(int half, const std::string& name) {
        return BuildDeviceTables(model, half, name).value();
    }
};

}  // namespace

TEST_F(DeviceRunTest, SaveToTwoHalvesWritesEachItsOwnTables) {
    SimulatedHalf& left = bus.addHalf("Tandemic Glide - Left");
    SimulatedHalf& right = bus.addHalf("Tandemic Glide - Right");

    // The two halves get different tables because each is built for its half, 0 or 1, and its own
    // name.
    EXPECT_EQ(save(), TDeviceRunResult::Finished);

    EXPECT_EQ(left.blocks.at(2), tablesFor(0, "Tandemic Glide - Left"));
    EXPECT_EQ(right.blocks.at(2), tablesFor(1, "Tandemic Glide - Right"));
    EXPECT_NE(left.blocks.at(2), right.blocks.at(2));
    EXPECT_EQ(window.steps, concat(kHalfWritten, kHalfWritten));
    EXPECT_EQ(window.events.front(), "begin");
    // The label names each device before its steps and the last one stays; when the run ends the
    // busy flag is released.
    EXPECT_EQ(window.events.at(1), "label:Saving to device 1 of 2");
    EXPECT_EQ(window.events.back(), "end");
    EXPECT_EQ(window.label, "Saving to device 2 of 2");
    EXPECT_FALSE(left.configMode);
    EXPECT_FALSE(right.configMode);
    EXPECT_EQ(bus.openConnections(), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(busy.Busy());
}

TEST_F(DeviceRunTest, HalfIsLeftOnlyWhenTheNameSaysSo) {
    // Only a name reading Left, in any case, picks half 0; anything else, even an empty name, is
    // half 1.
    const std::pair<const char*, int> cases[] = {
        {"Tandemic Crest - Left", 0},
        {"Tandemic Crest - LEFT", 0},
        {"Tandemic Crest - Right", 1},
        {"Tandemic Crest", 1},
        {"", 1},
    };
    for (const auto& [name, half] : cases) EXPECT_EQ(HalfOfDeviceName(name), half) << name;
}

TEST_F(DeviceRunTest, FailingHalfReportsItsErrorAndIsNeverFinished) {
    struct Case {
        const char* what;
        std::function<void(SimulatedHalf&)> knob;
        Steps steps;
    };
    const std::string refused =
        "Cannot open /dev/hidraw0: Permission denied. Install packaging/70-tandemic.rules, then "
        "replug the halves.";
    // An open failure stops at 20 percent with the reason as a log line, a refused configuration
    // mode stops at 0 without exit steps, and a refused chunk still exits and closes. Every case
    // then names the unsaved half.
    const Case cases[] = {
        {"does not open",
         [](SimulatedHalf& h) { h.openFails = true; },
         {{"Connecting to Device", 10}, {"Error connecting to device", 20}, {refused, 20}}},
        {"refuses configuration mode",
         [](SimulatedHalf& h) { h.refuseConfigMode = true; },
         {{"Connecting to Device", 10},
          {"Connected", 10},
          {"Entering upgrade mode", 30},
          {"Error Entering Upgrade Mode", 0}}},
        {"refuses a chunk of the block",
         [](SimulatedHalf& h) { h.refuseChunkAt = 2; },
         {{"Connecting to Device", 10},
          {"Connected", 10},
          {"Entering upgrade mode", 30},
          {"Upgrade Mode", 40},
          {"Writing Key Matrix", 50},
          {"Error Writing Key Matrix", 50},
          {"Exiting Upgrade Mode", 80},
          {"Closing Connection", 90}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock caseClock;
        SimulatedHidBus caseBus{caseClock};
        TTandemicProgrammer caseProgrammer{caseBus, caseClock};
        RecordingWindow caseWindow;
        TDeviceRunContext caseContext{caseProgrammer, caseClock, busy, caseWindow, {}};
        c.knob(caseBus.addHalf("Tandemic Crest - Left"));

        const auto result = SaveToDevices(caseContext, model, [&] {
            return std::optional<std::vector<TDeviceTarget>>(
                {{caseProgrammer.Paths[0], caseProgrammer.Names[0]}});
        });

        EXPECT_EQ(result, TDeviceRunResult::Failed);
        EXPECT_EQ(caseWindow.steps, concat(c.steps, {{"Not saved: Tandemic Crest - Left", -1}}));
        // Only an open failure carries its reason under the errors label; the other failures show
        // the label alone.
        const std::string label = std::string(kRunErrorsLabel) +
                                  (caseBus.half(0).openFails ? "\n" + refused : std::string());
        EXPECT_EQ(caseWindow.label, label);
        EXPECT_EQ(caseWindow.events.back(), "label:" + label);
        // Whatever failed, the half is left out of configuration mode and no connection stays
        // open.
        EXPECT_FALSE(caseBus.half(0).configMode);
        EXPECT_EQ(caseBus.openConnections(), 0);
    }
}

// Whichever half fails, the run ends on the error label with the reason and its fix, the last log
// line names the half that was not saved, and the reason reaches standard error too.
TEST_F(DeviceRunTest, AnyFailedHalfEndsOnTheErrorLabelWithReasonAndName) {
    // Each half fails in turn, so the other half must still be written and the failed steps must
    // appear in target order.
    for (const size_t failing : {size_t{0}, size_t{1}}) {
        SCOPED_TRACE(failing);
        FakeClock caseClock;
        SimulatedHidBus caseBus{caseClock};
        TTandemicProgrammer caseProgrammer{caseBus, caseClock};
        RecordingWindow caseWindow;
        TDeviceRunContext caseContext{caseProgrammer, caseClock, busy, caseWindow, {}};
        caseBus.addHalf("Tandemic Glide - Left");
        caseBus.addHalf("Tandemic Glide - Right");
        caseBus.half(failing).openFails = true;
        const std::string failedName = caseBus.half(failing).product;
        const std::string reason = "Cannot open " + caseBus.half(failing).path() +
                                   ": Permission denied. Install packaging/70-tandemic.rules, "
                                   "then replug the halves.";

        // gtest's internal capture collects what the run writes to standard error, each line
        // prefixed with tandemic:.
        testing::internal::CaptureStderr();
        const auto result = SaveToDevices(caseContext, model, [&] {
            return std::optional<std::vector<TDeviceTarget>>(
                {{caseProgrammer.Paths[0], caseProgrammer.Names[0]},
                 {caseProgrammer.Paths[1], caseProgrammer.Names[1]}});
        });
        const std::string standardError = testing::internal::GetCapturedStderr();

        EXPECT_EQ(result, TDeviceRunResult::Failed);
        const Steps failed = {
            {"Connecting to Device", 10}, {"Error connecting to device", 20}, {reason, 20}};
        EXPECT_EQ(caseWindow.steps,
                  concat(failing == 0 ? concat(failed, kHalfWritten) : concat(kHalfWritten, failed),
                         {{"Not saved: " + failedName, -1}}));
        EXPECT_EQ(caseWindow.label, std::string(kRunErrorsLabel) + "\n" + reason);
        EXPECT_EQ(caseWindow.events.back(), "label:" + caseWindow.label);
        EXPECT_EQ(standardError,
                  "tandemic: " + reason + "\ntandemic: Not saved: " + failedName + "\n");
        const SimulatedHalf& other = caseBus.half(1 - failing);
        EXPECT_EQ(other.blocks.at(2), tablesFor(static_cast<int>(1 - failing), other.product));
    }
}

TEST_F(DeviceRunTest, WithoutADefaultLayoutNothingIsTouched) {
    SimulatedHalf& half = bus.addHalf("Tandemic Glide - Left");
    // Without any layout on the Default layer the run refuses before the selection dialog, before
    // any open and before the window is started.
    model.UserLayouts.front()->Layer = kLayerNone;

    EXPECT_EQ(save(), TDeviceRunResult::Refused);

    EXPECT_EQ(messages, std::vector<std::string>{"No layout is assigned to the Default layer."});
    EXPECT_EQ(selections, 0);
    EXPECT_EQ(bus.openCalls, 0);
    EXPECT_TRUE(half.reports.empty());
    EXPECT_TRUE(window.events.empty());
}

TEST_F(DeviceRunTest, NoHalvesOrCancelledSelectionEndTheRunQuietly) {
    // With nothing on the bus the run finds no half and refuses without asking for a selection.
    EXPECT_EQ(save(), TDeviceRunResult::Refused);
    // Halves plugged in without the access rules are not found either: the message names them.
    EXPECT_EQ(messages,
              std::vector<std::string>{"No Tandemic Devices Detected.\nPlease ensure they are "
                                       "plugged in by USB while programming.\n" +
                                       NoHalvesRulesHint()});
    EXPECT_EQ(selections, 0);

    messages.clear();
    bus.addHalf();
    // A cancelled dialog gives Cancelled with no message, no window call and no open.
    EXPECT_EQ(SaveToDevices(context, model, [] { return std::nullopt; }),
              TDeviceRunResult::Cancelled);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(window.events.empty());
    EXPECT_EQ(bus.openCalls, 0);
}

TEST_F(DeviceRunTest, SelectionSeesTheHalvesEnumeratedAgain) {
    bus.addHalf("Tandemic Glide - Left");
    SimulatedHalf* late = nullptr;
    // The callback plugs in a second half and enumerates again, as Refresh would; the run must
    // write the targets returned, not the list from before the dialog.
    const auto result = SaveToDevices(context, model, [&] {
        late = &bus.addHalf("Tandemic Glide - Right");  // plugged in, then "Refresh"
        programmer.EnumerateDevices();
        return selectAll();
    });
    EXPECT_EQ(result, TDeviceRunResult::Finished);
    EXPECT_EQ(late->blocks.at(2), tablesFor(1, "Tandemic Glide - Right"));
}

TEST_F(DeviceRunTest, SecondRunWhileOneIsGoingIsRefused) {
    bus.addHalf("Tandemic Glide - Left");
    std::vector<TDeviceRunResult> nested;
    // On the first progress step a save and a firmware run are both started from inside the
    // running save; the guard stops more nesting on later steps.
    window.onProgress = [&] {
        if (!nested.empty()) return;
        nested.push_back(save());
        // Empty hex alone would be refused as invalid data, so two busy messages show the busy
        // check comes before the image check.
        nested.push_back(UpdateFirmwareOfDevices(context, {}, ""));
    };

    EXPECT_EQ(save(), TDeviceRunResult::Finished);

    // The outer run is unaffected: its steps are exactly one half's and busy clears at the end.
    EXPECT_EQ(nested, (std::vector{TDeviceRunResult::Refused, TDeviceRunResult::Refused}));
    EXPECT_EQ(messages, std::vector<std::string>(2, kDeviceBusyMessage));
    EXPECT_EQ(window.steps, kHalfWritten);
    EXPECT_FALSE(busy.Busy());
}

// ---- Firmware run ------------------------------------------------------------------------------

TEST_F(DeviceRunTest, FirmwareRunFlashesEveryTargetAndKeepsTheLastLabel) {
    SimulatedHalf& left = bus.addHalf("Tandemic Glide - Left");
    // The second half starts in its boot loader, so it must be flashed without a restart.
    SimulatedHalf& stuck = bus.addHalf("Tandemic Glide - Right", SimulatedHalf::Mode::BootLoader);
    programmer.EnumerateDevices();
    const std::vector<TDeviceTarget> targets = {{programmer.Paths[0], programmer.Names[0]},
                                                {programmer.Paths[1], programmer.Names[1]}};
    const std::string image = SyntheticFirmwareImage(1);

    EXPECT_EQ(UpdateFirmwareOfDevices(context, targets, BytesToHex(image)),
              TDeviceRunResult::Finished);

    for (const SimulatedHalf* half : {&left, &stuck}) {
        // Pages are 512 bytes, so page 124 is compared with image bytes 63488 to 63999.
        for (int page : {11, 12, 13, 124}) {
            EXPECT_EQ(half->flashPage(page), image.substr(static_cast<size_t>(page) * 512, 512));
        }
        EXPECT_EQ(half->mode(), SimulatedHalf::Mode::Firmware);
    }
    EXPECT_EQ(left.restartsIntoBootLoader, 1);
    EXPECT_EQ(stuck.restartsIntoBootLoader, 0);  // already in its boot loader: no restart
    EXPECT_EQ(window.label, "Updating Firmware - Device 2 of 2");
    // Firmware steps start at 0 percent and the run ends on Done at 100.
    EXPECT_EQ(window.steps.front(), (std::pair<std::string, double>{"Connecting to Device", 0}));
    EXPECT_EQ(window.steps.at(1), (std::pair<std::string, double>{"Connected", 0}));
    EXPECT_EQ(window.steps.back(), (std::pair<std::string, double>{"Done", 100}));
    EXPECT_EQ(bus.openConnections(), 0);
}

TEST_F(DeviceRunTest, FirmwareRunWithAFailingHalfGoesOnAndReportsErrors) {
    bus.addHalf("Tandemic Crest - Left").openFails = true;
    SimulatedHalf& right = bus.addHalf("Tandemic Crest - Right");
    programmer.EnumerateDevices();
    const std::vector<TDeviceTarget> targets = {{programmer.Paths[0], programmer.Names[0]},
                                                {programmer.Paths[1], programmer.Names[1]}};
    const std::string image = SyntheticFirmwareImage(0);

    EXPECT_EQ(UpdateFirmwareOfDevices(context, targets, BytesToHex(image)),
              TDeviceRunResult::Failed);

    const std::string reason =
        "Cannot open /dev/hidraw0: Permission denied. Install packaging/70-tandemic.rules, then "
        "replug the halves.";
    // The failing half logs its reason and No valid active device at 0 percent, then the run goes
    // on to flash the right half.
    const Steps firstHalf = {{"Connecting to Device", 0},
                             {"Error Connecting to Device", 0},
                             {reason, 0},
                             {"No valid active device", 0}};
    EXPECT_EQ(Steps(window.steps.begin(), window.steps.begin() + 4), firstHalf);
    EXPECT_EQ(right.flashPage(12), image.substr(12 * 512, 512));
    EXPECT_EQ(window.label, std::string(kRunErrorsLabel) + "\n" + reason);
}

// The half restarts as its boot loader on a node of its own; when that node refuses, the run says
// which node and why.
TEST_F(DeviceRunTest, FirmwareRunSaysWhyTheBootLoaderCouldNotBeOpened) {
    SimulatedHalf& half = bus.addHalf("Tandemic Crest - Left");
    // The half restarts as its boot loader at /dev/hidraw7 and that open fails, so the reason
    // names hidraw7 rather than the half's first node.
    half.bootLoaderOpenFails = true;
    half.nextBootLoaderPath = "/dev/hidraw7";
    programmer.EnumerateDevices();

    EXPECT_EQ(UpdateFirmwareOfDevices(context, {{programmer.Paths[0], programmer.Names[0]}},
                                      BytesToHex(SyntheticFirmwareImage(0))),
              TDeviceRunResult::Failed);

    const std::string reason =
        "Cannot open /dev/hidraw7: Permission denied. Install packaging/70-tandemic.rules, then "
        "replug the halves.";
    ASSERT_GE(window.steps.size(), 2u);
    EXPECT_EQ(Steps(window.steps.end() - 2, window.steps.end()),
              (Steps{{"Could not Connect to Device", 100}, {reason, 100}}));
    EXPECT_EQ(window.label, std::string(kRunErrorsLabel) + "\n" + reason);
}

TEST_F(DeviceRunTest, DamagedImageTouchesNoHalf) {
    bus.addHalf();
    programmer.EnumerateDevices();
    const std::vector<TDeviceTarget> targets = {{programmer.Paths[0], programmer.Names[0]}};
    std::string damaged = BytesToHex(SyntheticFirmwareImage(0));
    damaged[1000] = 'G';
    // Empty hex, a 65535-byte image and a non-hex digit at character 1000 are each refused before
    // any open or window call.
    for (const std::string& hex : {std::string(), BytesToHex(std::string(65535, '\0')), damaged}) {
        EXPECT_EQ(UpdateFirmwareOfDevices(context, targets, hex), TDeviceRunResult::Refused);
    }
    EXPECT_EQ(messages, std::vector<std::string>(3, "Invalid Firmware Data"));
    EXPECT_EQ(bus.openCalls, 0);
    EXPECT_TRUE(window.events.empty());
}
