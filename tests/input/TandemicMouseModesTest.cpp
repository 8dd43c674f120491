/*
 * Tests how the arrow, actions and scroll modes turn mouse motion into arrow keys, queued action
 * texts and wheel turns, and what the mouse filter consumes or replays. The table cases each build
 * a fresh fixture, set model fields, call TakeMiceForModes and then inject records through the
 * simulated raw mouse source. They compare what the sink typed, what it did with the pointer and
 * wheel, and the pending actions. The other tests call HandleMouseInput directly and check its
 * result (1 consumed, 0 not), the accumulators and the log. Raw input must be registered and modes
 * set before the mice are taken and records injected.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

using Mouse = TSimulatedMouseAction;
using Keys = std::vector<TKeyInput>;
using Lines = std::vector<std::string>;

// The keys of one arrow step: down and up, both extended.
Keys Arrow(uint16_t vk) { return {{vk, 1}, {vk, 3}}; }

// Takes the left sequence by value, so it can append to and return it; expected output can then be
// written as Arrow(a) + Arrow(b).
Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A motion-only record: the flag and wheel fields are zero, so only the deltas reach the modes.
TRawMouseRecord Move(int64_t handle, int32_t dx, int32_t dy) {
    return TRawMouseRecord{handle, 0, 0, dx, dy};
}

// A left-button-down record with no motion and no matching up record.
TRawMouseRecord Click(int64_t handle) { return TRawMouseRecord{handle, kRawLeftDown, 0, 0, 0}; }

// kNone leaves the model untouched in Run's switch, as a filler entry.
enum TMode { kNone, kArrow, kActions, kScroll };

// Device 1 picks the left half, 2 the right and 0 either half, as the cases with each handle show.
struct TModeOn {
    TMode mode;
    int32_t device;
};

// Fields are filled in aggregate order; keys, mouse and queued default to empty, so a case that
// stops early expects nothing to be typed, replayed or queued.
struct Case {
    const char* what;
    int32_t filterMode;
    bool visible;
    std::vector<TModeOn> modes;
    int32_t threshold;
    std::vector<TRawMouseRecord> records;
    Keys keys{};                 // what the sink typed
    std::vector<Mouse> mouse{};  // what the sink did with the pointer and the wheel
    Lines queued{};              // action texts
};

// Through the raw mouse source and the pipeline, with the motion passed unscaled, so the modes
// see the deltas of the records.
class MouseModesTest : public EngineFixture, public ::testing::Test {
protected:
    // Builds its own local fixture rather than using the test's members, so no accumulated motion,
    // taken half or sink output carries from one case to the next.
    void Run(const Case& c) {
        EngineFixture f;
        f.rawInput.Mode = 0;
        f.engine.RegisterRawInput();
        f.model.MouseFilterEnabled = true;
        f.model.MouseFilterMode = c.filterMode;
        f.model.MainWindowVisible = c.visible;
        f.model.Threshold = c.threshold;
        // The four texts are indexed up, down, left, right: in the actions case a leftward step
        // queues nothing because its entry is empty.
        f.model.MouseActions = {"up", "down", "", "right"};
        // Each mode sets only its own flag and device, so listing two modes turns both on; their
        // relative order in the list changes nothing here.
        for (const TModeOn& m : c.modes) {
            switch (m.mode) {
                case kArrow:
                    f.model.ArrowMode = true;
                    f.model.ArrowDevice = m.device;
                    break;
                case kActions:
                    f.model.ActionsMode = true;
                    f.model.ActionsDevice = m.device;
                    break;
                case kScroll:
                    f.model.ScrollMode = true;
                    f.model.ScrollDevice = m.device;
                    break;
                case kNone:
                    break;
            }
        }
        // The halves a mode is on for are taken from the system, as a mode key does.
        f.engine.TakeMiceForModes();
        // ASSERT_TRUE only returns from Run, so a failed injection skips this case's checks, and
        // the loop at the call site moves on to the next case.
        for (const TRawMouseRecord& r : c.records) ASSERT_TRUE(f.platform.Mice.Inject(r));
        EXPECT_EQ(f.platform.Sink.Keys(), c.keys) << c.what;
        EXPECT_EQ(f.platform.Sink.Mouse(), c.mouse) << c.what;
        EXPECT_EQ(f.model.PendingActions, c.queued) << c.what;
    }
};

}  // namespace

// A step takes ten counts of motion per unit of sensitivity (threshold 1: 10 counts).
TEST_F(MouseModesTest, ModesTurnMotionIntoKeysActionsAndWheelTurns) {
    // Worked numbers at ten counts per unit of threshold: three moves of 4 give 12 and one Down.
    // With threshold 2, 41 moves of 1 give two Downs and keep 1 count. 10 to the right steps
    // Right, then -5 and -10 reach -15 and step Left. In scroll mode at threshold 10 (100 counts),
    // 120 gives one Turn(-120) and keeps 20. Then -130 leaves -110 and gives Turn(120).
    // Interleaved, each half sums its own two moves of 5 to reach one step.
    const Case cases[] = {
        {"arrow: down once the motion adds up to a step",
         1,
         false,
         {{kArrow, 1}},
         1,
         {Move(kLeftHandle, 0, 4), Move(kLeftHandle, 0, 4), Move(kLeftHandle, 0, 4)},
         Arrow(0x28)},
        {"arrow: up", 1, false, {{kArrow, 1}}, 1, {Move(kLeftHandle, 0, -10)}, Arrow(0x26)},
        {"arrow: right and left",
         1,
         false,
         {{kArrow, 1}},
         1,
         {Move(kLeftHandle, 10, 0), Move(kLeftHandle, -5, 0), Move(kLeftHandle, -10, 0)},
         Arrow(0x27) + Arrow(0x25)},
        {"arrow: vertical wins",
         1,
         false,
         {{kArrow, 1}},
         1,
         {Move(kLeftHandle, 12, 12)},
         Arrow(0x28)},
        {"arrow: a fast mouse's few large reports and a slow one's many small ones, same pace",
         1,
         false,
         {{kArrow, 1}},
         2,
         std::vector<TRawMouseRecord>(41, Move(kLeftHandle, 0, 1)),
         Arrow(0x28) + Arrow(0x28)},
        {"arrow: less than a step, still consumed",
         1,
         false,
         {{kArrow, 1}},
         1,
         {Move(kLeftHandle, 5, 5), Move(kLeftHandle, -4, 0)}},
        {"arrow: a click and a wheel turn of the half click and turn once",
         4,
         true,
         {{kArrow, 1}},
         1,
         {Click(kLeftHandle), TRawMouseRecord{kLeftHandle, kRawWheel, 120, 0, 0}},
         {},
         {Mouse::Press(TMouseButton::Left, true), Mouse::Turn(120)}},
        {"arrow: the other half is the system's, nothing replayed",
         1,
         false,
         {{kArrow, 1}},
         1,
         {Move(kRightHandle, 0, 30), Click(kRightHandle)}},
        {"arrow: either half",
         1,
         false,
         {{kArrow, 0}},
         1,
         {Move(kRightHandle, 0, 12)},
         Arrow(0x28)},
        {"arrow, filter 2: a taken half is not moved back",
         2,
         false,
         {{kArrow, 2}},
         1,
         {Move(kRightHandle, 12, 0), Move(kRightHandle, 1, 0)},
         Arrow(0x27)},
        {"filter 2 swallows raw clicks", 2, true, {}, 0, {Click(kLeftHandle)}},
        {"arrow on the left half, scroll on the right, their motion interleaved: each steps on "
         "its own half's motion",
         1,
         false,
         {{kArrow, 1}, {kScroll, 2}},
         1,
         {Move(kLeftHandle, 0, 5), Move(kRightHandle, 0, 5), Move(kLeftHandle, 0, 5),
          Move(kRightHandle, 0, 5)},
         Arrow(0x28),
         {Mouse::Turn(-120)}},
        {"arrow and scroll on one half: arrow takes it",
         1,
         false,
         {{kScroll, 1}, {kArrow, 1}},
         1,
         {Move(kLeftHandle, 0, 12)},
         Arrow(0x28)},
        {"scroll: down turns the wheel towards the user",
         1,
         false,
         {{kScroll, 0}},
         10,
         {Move(kLeftHandle, 0, 120), Move(kLeftHandle, 0, -130)},
         {},
         {Mouse::Turn(-120), Mouse::Turn(120)}},
        {"scroll: less than the sensitivity's amount, still consumed; sideways never scrolls",
         1,
         false,
         {{kScroll, 0}},
         10,
         {Move(kLeftHandle, 0, 80), Move(kLeftHandle, 0, 10), Move(kLeftHandle, 300, 0)}},
        {"scroll: a click is not consumed",
         1,
         false,
         {{kScroll, 0}},
         10,
         {Click(kLeftHandle)},
         {},
         {Mouse::Press(TMouseButton::Left, true)}},
        {"actions: each direction queues its text, an empty one nothing",
         1,
         false,
         {{kActions, 2}},
         1,
         {Move(kRightHandle, 0, -10), Move(kRightHandle, 0, 10), Move(kRightHandle, -10, 0),
          Move(kRightHandle, 10, 1)},
         {},
         {},
         {"up", "down", "right"}},
        {"actions before scroll",
         1,
         false,
         {{kScroll, 0}, {kActions, 0}},
         1,
         {Move(kLeftHandle, 0, 12)},
         {},
         {},
         {"down"}},
        {"filter 3, window shown: all consumed without a mode",
         3,
         true,
         {},
         0,
         {Move(kLeftHandle, 4, 4), Click(kRightHandle), Move(33, 1, 0)}},
        {"filter 3, window shown: a taken half still drives its mode",
         3,
         true,
         {{kArrow, 0}},
         1,
         {Move(kLeftHandle, 0, 12)},
         Arrow(0x28)},
        {"filter 3, window hidden: what the system has is not replayed",
         3,
         false,
         {},
         0,
         {Move(kLeftHandle, 4, 0), Click(kLeftHandle)}},
        {"filter 4, window shown: nothing replayed",
         4,
         true,
         {},
         0,
         {Click(kLeftHandle), Move(kLeftHandle, 2, 0)}},
        {"filter 4, window hidden: nothing replayed",
         4,
         false,
         {},
         0,
         {Click(kLeftHandle), TRawMouseRecord{kLeftHandle, kRawWheel, 120, 0, 0}}},
    };
    // Each case runs in isolation through Run's fresh fixture.
    for (const Case& c : cases) Run(c);
}

// Motion read from a half the system still has (a mode on before its mouse could be taken) has
// moved the pointer: it drives no mode, whatever the filter lets through.
TEST_F(MouseModesTest, RawMotionTheSystemAlreadyHasDrivesNoMode) {
    // A fresh fixture per filter mode, with no raw registration, so the event is built and fed by
    // hand.
    for (const int32_t filter : {1, 2, 3, 4}) {
        EngineFixture f;
        f.model.MouseFilterEnabled = true;
        f.model.MouseFilterMode = filter;
        f.model.Threshold = 1;
        f.model.ArrowMode = true;
        TMouseInputEvent event;
        event.FromRawInput = true;
        event.Device = 1;
        event.DY = 30;
        // Exclusive is still false: the system already has this half, so no filter mode may turn
        // its motion into keys.
        f.model.HandleMouseInput(event);
        EXPECT_TRUE(f.platform.Sink.Keys().empty()) << "filter " << filter;
        // Only the Exclusive flag changes, and the same 30 counts now yield one Down.
        event.Exclusive = true;
        f.model.HandleMouseInput(event);
        EXPECT_EQ(f.platform.Sink.Keys(), Arrow(0x28)) << "filter " << filter;
    }
}

// A half unplugged and plugged back is a new device with a new handle: it is recognised by its
// name while both halves are known, taken for its mode and drives it.
TEST_F(MouseModesTest, AHalfPluggedBackIsRecognisedAndDrivesItsMode) {
    // Uses the test's own fixture, because the half's name and handle must persist across the
    // steps below.
    rawInput.Mode = 0;
    engine.RegisterRawInput();
    model.MouseFilterEnabled = true;
    model.MouseFilterMode = 4;
    model.Threshold = 1;
    // One move from each handle lets the raw input source learn which handle is left and which
    // right before the replug.
    platform.Mice.Inject(Move(kLeftHandle, 1, 0));
    platform.Mice.Inject(Move(kRightHandle, 1, 0));
    ASSERT_EQ(std::pair(rawInput.LeftDevice, rawInput.RightDevice),
              std::pair(kLeftHandle, kRightHandle));
    constexpr int64_t kLeftAgain = 33;
    // Handle 33 gets the left half's name, so the only way to match it to a half is by that name.
    platform.Mice.SetDeviceName(kLeftAgain, "Tandemic Glide Left");
    model.ArrowMode = true;
    model.ArrowDevice = 1;
    // Taken after the mode is on, as a mode key would do, so the new handle's motion counts as
    // exclusive.
    engine.TakeMiceForModes();
    platform.Mice.Inject(Move(kLeftAgain, 0, 12));
    EXPECT_EQ(rawInput.LeftDevice, kLeftAgain);
    EXPECT_EQ(platform.Sink.Keys(), Arrow(0x28));
    EXPECT_TRUE(platform.Sink.Mouse().empty()) << "the half was not taken for its mode";
}

// Two modes on at once through their keys, arrows on the left half at sensitivity 1 (10 counts a
// step) and scrolling on the right at 4 (40 counts): each steps at its own pace.
TEST_F(MouseModesTest, ModesOnBothHalvesStepAtTheirOwnSensitivity) {
    // The keyboard hook must be installed for the injected F13 and F14 presses to reach the
    // layout's mode definitions.
    ASSERT_TRUE(engine.Hook.Install());
    rawInput.Mode = 0;
    engine.RegisterRawInput();
    model.MouseFilterEnabled = true;
    model.MouseFilterMode = 4;
    TTandemicLayout& layout = AddLayout("QWERTY", kLayerDefault, true);
    Define(layout, 5, kaShiftArrowWithMouse, kUsageF13, 1, 1);
    Define(layout, 6, kaShiftScrollWithMouse, kUsageF14, 4, 2);
    // The key table is rebuilt after Define, so that the two new definitions are active before the
    // keys are pressed.
    model.RebuildKeyTable();
    platform.Keys.Inject(kVkF13, true);
    platform.Keys.Inject(kVkF14, true);
    // Left and right moves alternate, so each half's accumulator must be kept apart. Four moves of
    // 10 give four Downs on the left at 10 counts a step. The right's 40 counts make a single
    // Turn(-120) at 40 a step.
    for (int i = 0; i < 4; ++i) {
        platform.Mice.Inject(Move(kLeftHandle, 0, 10));
        platform.Mice.Inject(Move(kRightHandle, 0, 10));
    }
    EXPECT_EQ(platform.Sink.Keys(), Arrow(0x28) + Arrow(0x28) + Arrow(0x28) + Arrow(0x28));
    EXPECT_EQ(platform.Sink.Mouse(), std::vector<Mouse>{Mouse::Turn(-120)});
}

// At threshold 10 a scroll step takes 100 counts; one move of 120 makes one step.
TEST_F(MouseModesTest, ScrollLogsItsStepsAndKeepsTheAmount) {
    rawInput.Mode = 0;
    engine.RegisterRawInput();
    model.MouseFilterEnabled = true;
    model.MouseFilterMode = 1;
    model.ScrollMode = true;
    model.Threshold = 10;
    engine.TakeMiceForModes();
    platform.Mice.Inject(Move(kLeftHandle, 0, 120));
    EXPECT_EQ(model.ScrollAmount, 120);
    // The log holds the motion and then the wheel amount, which is negative for downward motion.
    EXPECT_EQ(log, (Lines{"mouse 0 120 120", "scroll amount -120"}));
    // A step takes its amount; the rest counts towards the next one.
    EXPECT_EQ(model.MoveAccumY[1], 20.0f);
}

// The filter stays off and no mouse is taken for the mode, so the arrow mode has nothing exclusive
// to act on.
TEST_F(MouseModesTest, WithoutTheFilterRawEventsAreLeftAlone) {
    rawInput.Mode = 0;
    engine.RegisterRawInput();
    model.ArrowMode = true;
    platform.Mice.Inject(Move(kLeftHandle, 0, 90));
    EXPECT_TRUE(platform.Sink.Keys().empty());
    // Read from a half nobody took: the system moved the pointer already.
    EXPECT_TRUE(platform.Sink.Mouse().empty());
}

// Events that are not raw input accumulate too, against the same amount per step.
TEST_F(MouseModesTest, OtherEventsAccumulateUpToTheThreshold) {
    // Not raw and without a filter: each event is consumed (result 1) while it accumulates.
    model.ArrowMode = true;
    model.Threshold = 5;
    TMouseInputEvent event;
    event.DY = 30;
    // 30 counts are below the 50 a step needs at threshold 5, so nothing is typed yet.
    EXPECT_EQ(model.HandleMouseInput(event), 1);
    EXPECT_TRUE(platform.Sink.Keys().empty());
    // Now 60 counts: one Down, and 10 counts are kept towards the next step.
    EXPECT_EQ(model.HandleMouseInput(event), 1);
    EXPECT_EQ(platform.Sink.Keys(), Arrow(0x28));
    EXPECT_EQ(model.MoveAccumY[0], 10.0f);
}

// The pointer's last motion before the mode is not the mode's business: moving down makes Down
// arrows whatever the pointer did before.
TEST_F(MouseModesTest, MotionBeforeTheModeDoesNotTurnItsDirection) {
    // With no mode on, the event returns 0 and is left to move the pointer.
    model.Threshold = 1;
    TMouseInputEvent event;
    event.DY = 8;
    EXPECT_EQ(model.HandleMouseInput(event), 0);  // no mode: the pointer's
    model.ArrowMode = true;
    // Two moves of 5 reach 10 counts, one step at threshold 1, and the earlier 8 must not have set
    // a direction.
    event.DY = 5;
    model.HandleMouseInput(event);
    model.HandleMouseInput(event);
    EXPECT_EQ(platform.Sink.Keys(), Arrow(0x28));
}

// Each row sets the filter, window visibility and the time since the last raw input, then checks
// whether one event that is not raw is consumed.
TEST_F(MouseModesTest, FilterTableForEventsThatAreNotRaw) {
    struct FilterCase {
        int32_t filterMode;
        bool visible;
        int32_t kind;
        int64_t sinceRawMs;
        int32_t consumed;  // with no mode on
    } cases[] = {
        {1, true, kMouseMove, 0, 0},      {2, true, kMouseLeftDown, 0, 0},
        {3, true, kMouseMove, 0, 0},      {3, false, kMouseMove, 0, 1},
        {4, false, kMouseLeftDown, 0, 1}, {4, true, kMouseMove, 99, 1},
        {4, true, kMouseMove, 100, 0},    {4, true, kMouseLeftDown, 0, 0},
    };
    for (const FilterCase& c : cases) {
        model.MouseFilterEnabled = true;
        model.MouseFilterMode = c.filterMode;
        model.MainWindowVisible = c.visible;
        // The clock is fixed at 1000 and the last raw tick set back by sinceRawMs. In the filter 4
        // rows a move 99 ms after raw input is consumed, and one at 100 ms is not.
        platform.Clock.SetTick(1000);
        rawInput.LastInputTick = 1000 - c.sinceRawMs;
        TMouseInputEvent event;
        event.Kind = c.kind;
        EXPECT_EQ(model.HandleMouseInput(event), c.consumed)
            << "mode " << c.filterMode << " visible " << c.visible << " kind " << c.kind;
    }
}

// Raw and exclusive, so the arrow mode takes the motion and logs it.
TEST_F(MouseModesTest, ArrowModeLogsTheMotion) {
    model.MouseFilterEnabled = true;
    model.MouseFilterMode = 1;
    model.ArrowMode = true;
    TMouseInputEvent event;
    event.FromRawInput = true;
    event.Exclusive = true;
    event.DX = 1.5f;
    event.DY = -0.333f;
    model.HandleMouseInput(event);
    // The fractional deltas are logged with at most two decimals: 1.5 stays as it is and -0.333
    // becomes -0.33.
    EXPECT_EQ(log, Lines{"mouse 1.5 -0.33"});
}
