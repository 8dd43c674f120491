/*
 * Tests TTandemicKeyEngine and the model's key handling: which injected keys the hook swallows or
 * passes, what special keys do, and how the key table and key route follow the layouts and modes.
 * EngineFixture supplies a model, an engine, a raw-input capture and a simulated platform. Define
 * puts an action on a layout item, and each test rebuilds the key table after its definitions.
 * Keys go in through platform.Keys.Inject, which returns the engine's verdict. Results are read
 * from the model's queue, modes, counters and log, the simulated sink and clipboard, and the
 * raw-input divisors.
 */
#include <gtest/gtest.h>

#include <set>

#include "EngineFixture.h"
#include "KeyCodeTables.h"
#include "TempFolder.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

using Lines = std::vector<std::string>;

class KeyEngineTest : public EngineFixture, public ::testing::Test {
protected:
    // Every test in this fixture starts with the hook installed; if the install fails, the test
    // stops.
    void SetUp() override { ASSERT_TRUE(engine.Hook.Install()); }

    // Counts the keys that the key source let through to the system.
    size_t Passed() const { return platform.Keys.Passed().size(); }
};

// Stands in for the model's host: tests set the layouts folder and the current layout name, and
// read how often a redraw was requested.
class FakeHost : public IModelHost {
public:
    std::string DeviceType() const override { return "Tandemic Glide"; }
    std::string ProductLayoutsFolder() const override { return folder; }
    std::string CurrentLayoutName() const override { return current; }
    void RedrawLayout() override { ++redraws; }

    std::string folder;
    std::string current;
    int redraws = 0;
};

}  // namespace

TEST_F(KeyEngineTest, MacroKeySwallowsItsKeyDownQueuesTheTextAndPassesTheKeyUp) {
    // Item 40 of a preset layout on the Default layer holds a macro for the F13 usage with the
    // text "abc".
    Define(AddLayout("QWERTY", kLayerDefault, true), 40, kaMacro, kUsageF13, 0, 0, "abc");
    model.RebuildKeyTable();

    EXPECT_EQ(platform.Keys.Inject(kVkF13, true), kKeySwallow);
    EXPECT_EQ(model.PendingActions, Lines{"abc"});
    EXPECT_EQ(Passed(), 0u);

    // The key-up of the macro key is passed and queues nothing more. Both events count, and both
    // log "special key".
    EXPECT_EQ(platform.Keys.Inject(kVkF13, false), kKeyPass);
    ASSERT_EQ(Passed(), 1u);
    EXPECT_FALSE(platform.Keys.Passed()[0].KeyDown);
    EXPECT_EQ(model.PendingActions, Lines{"abc"});
    EXPECT_EQ(model.KeyEventCount, 2);
    EXPECT_EQ(log, (Lines{"special key", "special key is macro", "macro is abc", "special key",
                          "special key is macro"}));
}

TEST_F(KeyEngineTest, PasteMacroFillsTheClipboardAndAsksForThePaste) {
    // The 1, in the slot that the mode tests use for sensitivity, makes this macro a paste macro.
    Define(AddLayout("QWERTY", kLayerDefault, true), 40, kaMacro, kUsageF13, 1, 0, "abc");
    model.RebuildKeyTable();
    int pastes = 0;
    engine.Hook.OnPasteClipboard = [&] {
        ++pastes;
        SendPasteKeys(platform.Sink);
    };

    // The key-down gets the swallow-and-paste verdict. The text goes to the clipboard instead of
    // the macro queue, and OnPasteClipboard sends the paste keys through the sink.
    EXPECT_EQ(Tap(kVkF13), std::make_pair(int32_t{kKeySwallowAndPaste}, int32_t{kKeyPass}));
    EXPECT_EQ(platform.Clipboard.Text(), "abc");
    EXPECT_TRUE(model.PendingActions.empty());
    EXPECT_EQ(pastes, 1);
    EXPECT_EQ(platform.Sink.Keys(),
              (std::vector<TKeyInput>{{0x11, 0}, {0x56, 0}, {0x56, 2}, {0x11, 2}}));
}

TEST_F(KeyEngineTest, MacroWithEmptyTextSwallowsAndQueuesNothing) {
    Define(AddLayout("QWERTY", kLayerDefault, true), 40, kaMacro, kUsageF13);
    model.RebuildKeyTable();
    EXPECT_EQ(platform.Keys.Inject(kVkF13, true), kKeySwallow);
    EXPECT_TRUE(model.PendingActions.empty());
}

TEST_F(KeyEngineTest, AutoRepeatRepeatsMacroAndTogglesAgain) {
    TTandemicLayout& layout = AddLayout("QWERTY", kLayerDefault, true);
    Define(layout, 40, kaMacro, kUsageF13, 0, 0, "x");
    Define(layout, 41, kaToggleScrollWithMouse, kUsageF14, 7);
    model.RebuildKeyTable();

    platform.Keys.Inject(kVkF13, true);
    // A second key-down with no key-up in between, as auto-repeat sends, queues the text again.
    platform.Keys.Inject(kVkF13, true);
    EXPECT_EQ(model.PendingActions, (Lines{"x", "x"}));

    platform.Keys.Inject(kVkF14, true);
    EXPECT_TRUE(model.ScrollMode);
    // In the same way, a repeated key-down of a toggle switches the mode back off.
    platform.Keys.Inject(kVkF14, true);
    EXPECT_FALSE(model.ScrollMode);
}

TEST_F(KeyEngineTest, LayersAreSearchedInOrderWithUserLayoutsFirst) {
    struct Layout {
        const char* name;
        int32_t layer;
        bool preset;
    };
    struct Case {
        const char* what;
        std::vector<Layout> layouts;
        const char* expected;  // the name of the layout whose definition wins; none: passes
    } cases[] = {
        {"Default before Blue",
         {{"blue", kLayerBlue, true}, {"default", kLayerDefault, true}},
         "default"},
        {"user before preset on one layer",
         {{"preset", kLayerDefault, true}, {"user", kLayerDefault, false}},
         "user"},
        {"Yellow before Blue",
         {{"blue", kLayerBlue, true}, {"yellow", kLayerYellow, true}},
         "yellow"},
        {"Red before Green before Orange",
         {{"orange", kLayerOrange, false}, {"green", kLayerGreen, true}, {"red", kLayerRed, true}},
         "red"},
        {"only a layout on a later layer", {{"orange", kLayerOrange, true}}, "orange"},
        {"a layout on no layer", {{"none", kLayerNone, true}}, nullptr},
    };
    // Each case builds its own fixture, so layouts never mix. Every layout defines the same key
    // with its own name as the text, so the queued text names the layout that won.
    for (const Case& c : cases) {
        EngineFixture f;
        ASSERT_TRUE(f.engine.Hook.Install());
        for (const Layout& l : c.layouts) {
            Define(f.AddLayout(l.name, l.layer, l.preset), 10, kaMacro, kUsageF13, 0, 0, l.name);
        }
        f.model.RebuildKeyTable();
        const int32_t verdict = f.platform.Keys.Inject(kVkF13, true);
        // The only layout is on kLayerNone and is not searched, so F13 passes and nothing is
        // queued.
        if (c.expected == nullptr) {
            EXPECT_EQ(verdict, kKeyPass) << c.what;
            EXPECT_TRUE(f.model.PendingActions.empty()) << c.what;
        } else {
            EXPECT_EQ(verdict, kKeySwallow) << c.what;
            EXPECT_EQ(f.model.PendingActions, Lines{c.expected}) << c.what;
        }
    }
}

TEST_F(KeyEngineTest, FirstDefinitionInIndexOrderWins) {
    TTandemicLayout& layout = AddLayout("QWERTY", kLayerDefault, true);
    Define(layout, 90, kaMacro, kUsageF13, 0, 0, "late");
    // Item 3 comes before item 90 in index order even though it is defined later, so "early" wins.
    Define(layout, 3, kaMacro, kUsageF13, 0, 0, "early");
    // Not a special action: skipped although it is first.
    Define(layout, 1, kaKey, kUsageF13);
    model.RebuildKeyTable();
    platform.Keys.Inject(kVkF13, true);
    EXPECT_EQ(model.PendingActions, Lines{"early"});
}

TEST_F(KeyEngineTest, KeysThatAreNotSpecialPass) {
    TTandemicLayout& layout = AddLayout("QWERTY", kLayerDefault, true);
    Define(layout, 40, kaMacro, kUsageF13, 0, 0, "abc");
    // PC-side, but with modifiers: the halves carry these out themselves.
    Define(layout, 41, kaKeyWithModifiers, kUsageF14);
    model.RebuildKeyTable();

    // Ordinary keys, a key with modifiers and out-of-range codes (0x1FF, -1) all pass. Six taps of
    // two events each give 12 passed keys.
    for (int32_t vk : {0x41, kVkF14, 0xA0, 0x00, 0x1FF, -1}) {
        EXPECT_EQ(Tap(vk), std::make_pair(int32_t{kKeyPass}, int32_t{kKeyPass})) << vk;
    }
    EXPECT_EQ(Passed(), 12u);
    EXPECT_TRUE(model.PendingActions.empty());
    EXPECT_TRUE(log.empty());
}

TEST_F(KeyEngineTest, GeneratedKeysPassEvenWhenSpecial) {
    Define(AddLayout("QWERTY", kLayerDefault, true), 40, kaMacro, kUsageF13, 0, 0, "abc");
    model.RebuildKeyTable();
    TKeyHookEvent event;
    event.VirtualKey = event.SecondCode = kVkF13;
    event.KeyDown = true;
    event.Generated = true;
    // The Generated flag makes even the macro key pass, and only a log line records it.
    EXPECT_EQ(model.HandleHookKey(event), kKeyPass);
    EXPECT_TRUE(model.PendingActions.empty());
    EXPECT_EQ(log, Lines{" generated 124"});
}

TEST_F(KeyEngineTest, KeysWithoutHidUsageMatchNothing) {
    // A definition sending 255 would match every virtual key without a usage.
    TTandemicLayout& layout = AddLayout("QWERTY", kLayerDefault, true);
    Define(layout, 40, kaMacro, 255, 0, 0, "stray");
    model.RebuildKeyTable();

    TTandemicLayoutItem item;
    for (int32_t vk = 0; vk < 256; ++vk) {
        // Only virtual keys whose VkToHid entry is 255 are tried here.
        if (VkToHid[static_cast<size_t>(vk)] != 255) continue;
        EXPECT_FALSE(model.FindSpecialKey(vk, item)) << vk;
        if (vk >= 1 && vk <= kLastSpecialVirtualKey) {
            // Within the table's range, such keys stay plain kaKey entries.
            EXPECT_EQ(model.KeyTable[static_cast<size_t>(vk)].action, kaKey) << vk;
        }
        EXPECT_EQ(platform.Keys.Inject(vk, true), kKeyPass) << vk;
    }
    EXPECT_TRUE(model.PendingActions.empty());
}

TEST_F(KeyEngineTest, TableAgreesWithFindSpecialKeyAndCoversOnlyKeysUpToF24) {
    // Definitions spread over layers, some for the same keys, some for keys past F24.
    const int32_t actions[] = {
        kaToggleArrowWithMouse, kaToggleActionsWithMouse, kaToggleScrollWithMouse, kaMacro,
        kaShiftArrowWithMouse,  kaShiftActionsWithMouse,  kaShiftScrollWithMouse};
    const int32_t layers[] = {kLayerOrange, kLayerBlue, kLayerDefault, kLayerYellow};
    int n = 0;
    for (int32_t layer : layers) {
        for (bool preset : {true, false}) {
            TTandemicLayout& layout = AddLayout("L" + std::to_string(n), layer, preset);
            for (int i = 0; i < kLayoutItemCount; i += 3) {
                // The usage formula scatters usages below 0xE8 over items and layouts, so some
                // keys get several competing definitions. Sensitivity n and device i vary as well,
                // so a wrong entry differs in more than its action.
                const int32_t usage = (i * 7 + n * 13) % 0xE8;
                Define(layout, i, actions[(i + n) % 7], usage, n, i, "t" + std::to_string(n));
            }
            ++n;
        }
    }
    // An entry that was special before and is found no more.
    model.KeyTable[0x13].action = kaMacro;
    model.RebuildKeyTable();

    int special = 0;
    // For every key the table covers, a special key's entry must equal the item FindSpecialKey
    // finds, and any other entry must be reset to kaKey, including 0x13 set above.
    for (int32_t vk = 1; vk <= kLastSpecialVirtualKey; ++vk) {
        TTandemicLayoutItem found;
        const TTandemicLayoutItem& entry = model.KeyTable[static_cast<size_t>(vk)];
        if (model.FindSpecialKey(vk, found)) {
            EXPECT_EQ(entry, found) << vk;
            ++special;
        } else {
            EXPECT_EQ(entry.action, kaKey) << vk;
        }
    }
    // More than 20 special keys show that the layouts really produced matches.
    EXPECT_GT(special, 20);
    for (size_t vk : {size_t{0}, size_t{0x88}, size_t{0xFF}}) {
        // The test expects 0, 0x88 and 0xFF to keep kaDefault, outside the range that the rebuild
        // fills.
        EXPECT_EQ(model.KeyTable[vk].action, kaDefault) << vk;
    }
}

TEST_F(KeyEngineTest, ModeKeysSwitchModesAndWriteTheSpeedPairs) {
    struct Step {
        bool down;
        int32_t verdict;
        bool on;  // the mode afterwards
        int32_t divisor, leftDivisor;
    };
    struct Case {
        const char* what;
        int32_t action, device, sensitivity;
        std::vector<Step> steps;
    } cases[] = {
        {"hold arrow, right half",
         kaShiftArrowWithMouse,
         2,
         4,
         {{true, 1, true, 4, 1}, {false, 1, false, 1, 1}}},
        {"toggle scroll, both halves",
         kaToggleScrollWithMouse,
         0,
         7,
         {{true, 1, true, 7, 7}, {false, 0, true, 7, 7}, {true, 1, false, 1, 1}}},
        {"toggle arrow, left half",
         kaToggleArrowWithMouse,
         1,
         5,
         {{true, 1, true, 1, 5}, {false, 0, true, 1, 5}, {true, 1, false, 1, 1}}},
        {"toggle arrow, both halves", kaToggleArrowWithMouse, 0, 6, {{true, 1, true, 10, 6}}},
        {"toggle actions, right half",
         kaToggleActionsWithMouse,
         2,
         3,
         {{true, 1, true, 3, 1}, {false, 0, true, 3, 1}, {true, 1, false, 1, 1}}},
        {"hold actions, both halves",
         kaShiftActionsWithMouse,
         0,
         8,
         {{true, 1, true, 10, 8}, {false, 1, false, 1, 1}}},
        {"hold scroll, left half",
         kaShiftScrollWithMouse,
         1,
         9,
         {{true, 1, true, 1, 9}, {true, 1, true, 1, 9}, {false, 1, false, 1, 1}}},
        {"hold scroll, right half", kaShiftScrollWithMouse, 2, 2, {{true, 1, true, 2, 1}}},
    };
    // The step rows expect the following. Device 2 sets Divisor to the sensitivity and leaves
    // LeftDivisor at 1; device 1 does the reverse. Device 0 sets both to 7 for scroll, but for
    // arrow and actions it gives Divisor 10 and sets LeftDivisor to the sensitivity. Switching a
    // mode off sets both back to 1. A toggle's key-up keeps the mode on and gets a different
    // verdict from a hold key's key-up.
    for (const Case& c : cases) {
        EngineFixture f;
        ASSERT_TRUE(f.engine.Hook.Install());
        TTandemicLayoutItem& item = Define(f.AddLayout("QWERTY", kLayerDefault, true), 5, c.action,
                                           kUsageF13, c.sensitivity, c.device, "up");
        item.strsetting2 = "down";
        item.strsetting3 = "left";
        item.strsetting4 = "right";
        f.model.RebuildKeyTable();
        const auto mode = [&]() -> bool {
            switch (c.action) {
                case kaToggleArrowWithMouse:
                case kaShiftArrowWithMouse:
                    return f.model.ArrowMode;
                case kaToggleActionsWithMouse:
                case kaShiftActionsWithMouse:
                    return f.model.ActionsMode;
                default:
                    return f.model.ScrollMode;
            }
        };
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            const std::string where = std::string(c.what) + ", step " + std::to_string(i);
            EXPECT_EQ(f.platform.Keys.Inject(kVkF13, s.down), s.verdict) << where;
            EXPECT_EQ(mode(), s.on) << where;
            EXPECT_EQ(f.rawInput.Divisor, s.divisor) << where;
            EXPECT_EQ(f.rawInput.LeftDivisor, s.leftDivisor) << where;
        }
        // Threshold keeps the sensitivity even after the mode is switched off.
        EXPECT_EQ(f.model.Threshold, c.sensitivity) << c.what;
        // The other modes are not touched.
        const int modesOn = f.model.ArrowMode + f.model.ActionsMode + f.model.ScrollMode;
        EXPECT_LE(modesOn, 1) << c.what;
    }
}

TEST_F(KeyEngineTest, ModeKeysRecordTheirDeviceActionsAndSensitivityLog) {
    TTandemicLayout& layout = AddLayout("QWERTY", kLayerDefault, true);
    TTandemicLayoutItem& actions =
        Define(layout, 5, kaToggleActionsWithMouse, kUsageF13, 3, 2, "u");
    actions.strsetting2 = "d";
    actions.strsetting3 = "l";
    actions.strsetting4 = "r";
    Define(layout, 6, kaToggleArrowWithMouse, kUsageF14, 12, 1);
    model.RebuildKeyTable();

    platform.Keys.Inject(kVkF13, true);
    EXPECT_TRUE(model.ActionsMode);
    EXPECT_EQ(model.ActionsDevice, 2);
    EXPECT_EQ(model.MouseActions, (std::array<std::string, 4>{"u", "d", "l", "r"}));

    log.clear();
    platform.Keys.Inject(kVkF14, true);
    // Modes are independent flags; the divisors are those of the last switch.
    EXPECT_TRUE(model.ActionsMode);
    EXPECT_TRUE(model.ArrowMode);
    EXPECT_EQ(model.ArrowDevice, 1);
    EXPECT_EQ(model.Threshold, 12);
    EXPECT_EQ(rawInput.Divisor, 1);
    // Device 1 with sensitivity 12 gives LeftDivisor 12 and resets Divisor to 1, although actions
    // mode, set with 3 on device 2, is still on.
    EXPECT_EQ(rawInput.LeftDivisor, 12);
    EXPECT_EQ(log,
              (Lines{"special key", "special key is togglearrowwithmouse", "mouse sens is 12"}));
}

// While a mode is on for a half, the system does not get that half's mouse (the pointer holds
// still); the other half stays the system's, and switching off gives the mouse back at once.
TEST_F(KeyEngineTest, AHalfIsTakenFromTheSystemForTheTimeOfItsMode) {
    struct TakeCase {
        int32_t action;
        int32_t device;
        bool hold;
    } cases[] = {
        {kaShiftArrowWithMouse, 1, true},     {kaShiftActionsWithMouse, 2, true},
        {kaShiftScrollWithMouse, 1, true},    {kaToggleArrowWithMouse, 2, false},
        {kaToggleActionsWithMouse, 1, false}, {kaToggleScrollWithMouse, 0, false},
    };
    for (const TakeCase& c : cases) {
        EngineFixture f;
        ASSERT_TRUE(f.engine.Hook.Install());
        f.engine.RegisterRawInput();
        TTandemicLayout& layout = f.AddLayout("QWERTY", kLayerDefault, true);
        Define(layout, 5, c.action, kUsageF13, 10, c.device);
        f.model.RebuildKeyTable();
        const std::string where = ActionToName(c.action) + " device " + std::to_string(c.device);
        const auto taken = [&] {
            return std::pair{f.platform.Mice.Taken(kLeftHandle),
                             f.platform.Mice.Taken(kRightHandle)};
        };
        f.platform.Keys.Inject(kVkF13, true);
        // Device 0 takes both halves, 1 only the left and 2 only the right, hence the pair (device
        // != 2, device != 1).
        EXPECT_EQ(taken(), std::pair(c.device != 2, c.device != 1)) << where;
        f.platform.Keys.Inject(kVkF13, false);
        // A hold mode gives the mouse back on key-up; a toggle keeps it until its next key-down.
        if (!c.hold) {
            EXPECT_EQ(taken(), std::pair(c.device != 2, c.device != 1)) << where;
            f.platform.Keys.Inject(kVkF13, true);
        }
        EXPECT_EQ(taken(), std::pair(false, false)) << where;
    }
}

// Motion left over from an earlier mode does not count towards the first step of the next.
TEST_F(KeyEngineTest, AModeSwitchedOnStartsItsStepsAfresh) {
    TTandemicLayout& layout = AddLayout("QWERTY", kLayerDefault, true);
    Define(layout, 5, kaShiftScrollWithMouse, kUsageF13, 10, 1);
    model.RebuildKeyTable();
    // Every slot of both accumulators holds leftover motion, which switching the mode on must
    // clear.
    model.MoveAccumX = {30.0f, 0.0f, 7.0f};
    model.MoveAccumY = {-90.0f, 12.0f, 0.0f};
    platform.Keys.Inject(kVkF13, true);
    EXPECT_EQ(model.MoveAccumY, (std::array<float, 3>{}));
    EXPECT_EQ(model.MoveAccumX, (std::array<float, 3>{}));
    // The key repeating while held is no new switch.
    model.MoveAccumY[1] = 40.0f;
    platform.Keys.Inject(kVkF13, true);
    // The repeated key-down leaves the new value alone, so the reset happens only when the mode
    // actually turns on.
    EXPECT_EQ(model.MoveAccumY[1], 40.0f);
}

TEST_F(KeyEngineTest, TestKeyModeSelectsThePressedKeyAndSwallowsEveryKey) {
    FakeHost host;
    host.current = "mine";  // found whatever the letter case
    model.Host = &host;
    // The shown layout is on kLayerNone, so it supplies no special keys; it only receives the
    // selection.
    TTandemicLayout& shown = AddLayout("Mine", kLayerNone, false);
    Define(shown, 7, kaKey, 0x04);  // A
    Define(AddLayout("QWERTY", kLayerDefault, true), 40, kaMacro, kUsageF13, 0, 0, "abc");
    model.RebuildKeyTable();
    model.TestKeyMode = true;
    model.KeyRouteChanged();

    // A, whose usage 0x04 is on item 7, selects that item, and the host is asked for two redraws
    // over the tap.
    EXPECT_EQ(Tap(0x41), std::make_pair(int32_t{kKeySwallow}, int32_t{kKeySwallow}));
    EXPECT_TRUE(shown.Items[7].Selected);
    EXPECT_EQ(host.redraws, 2);

    // Special keys, generated keys and keys without a usage are swallowed alike.
    EXPECT_EQ(Tap(kVkF13), std::make_pair(int32_t{kKeySwallow}, int32_t{kKeySwallow}));
    EXPECT_EQ(Tap(0xA0), std::make_pair(int32_t{kKeySwallow}, int32_t{kKeySwallow}));
    TKeyHookEvent generated;
    generated.VirtualKey = 0x42;
    generated.Generated = true;
    EXPECT_EQ(model.HandleHookKey(generated), kKeySwallow);
    EXPECT_EQ(Passed(), 0u);
    EXPECT_TRUE(model.PendingActions.empty());
    int selected = 0;
    for (const auto& item : shown.Items) selected += item.Selected;
    // Several taps later, exactly one item is still selected.
    EXPECT_EQ(selected, 1);

    // No such layout: nothing selected, still swallowed.
    host.current = "missing";
    EXPECT_EQ(platform.Keys.Inject(0x41, true), kKeySwallow);

    model.TestKeyMode = false;
    model.KeyRouteChanged();
    EXPECT_EQ(platform.Keys.Inject(0x41, true), kKeyPass);
}

TEST_F(KeyEngineTest, CaptureModeSwallowsOneKeyAndLeavesTheSelection) {
    Define(AddLayout("QWERTY", kLayerDefault, true), 40, kaMacro, kUsageF13, 0, 0, "abc");
    model.RebuildKeyTable();
    std::vector<int32_t> captured;
    std::vector<TKeyHookEvent> seen;
    model.OnKeyCaptured = [&](int32_t vk) { captured.push_back(vk); };
    model.OnKeyEvent = [&](TKeyHookEvent& e) { seen.push_back(e); };
    model.CaptureKeyMode = true;
    model.KeyRouteChanged();

    EXPECT_EQ(platform.Keys.Inject(kVkF13, true), kKeySwallow);
    EXPECT_FALSE(model.CaptureKeyMode);
    // The capture takes one key and switches capture mode off by itself.
    EXPECT_EQ(captured, std::vector<int32_t>{kVkF13});
    // The captured key is not carried out and selects nothing.
    EXPECT_TRUE(model.PendingActions.empty());
    // Unlike test-key mode, capturing selects no item of the preset layout.
    for (const auto& item : model.PresetLayouts[0]->Items) EXPECT_FALSE(item.Selected);
    // The key-event handler still sees it, already handled.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Handled, 1);

    // The next key is ordinary again and is no longer captured.
    EXPECT_EQ(platform.Keys.Inject(0x41, true), kKeyPass);
    EXPECT_EQ(captured.size(), 1u);
}

// The handler decides the keys the GUI thread decides; an ordinary key has gone on when the
// handler sees it.
TEST_F(KeyEngineTest, KeyEventHandlerCanSwallowAKeyTheGuiThreadDecides) {
    Define(AddLayout("QWERTY", kLayerDefault, true), 40, kaMacro, kUsageF13, 0, 0, "abc");
    model.RebuildKeyTable();
    std::vector<int32_t> seen;
    model.OnKeyEvent = [&](TKeyHookEvent& e) {
        seen.push_back(e.VirtualKey);
        if (e.VirtualKey == kVkF13 || e.VirtualKey == 0x41) e.Handled = 1;
    };
    // Setting Handled swallows F13 and keeps its macro out of the queue.
    EXPECT_EQ(platform.Keys.Inject(kVkF13, true), kKeySwallow);
    EXPECT_TRUE(model.PendingActions.empty());
    EXPECT_EQ(platform.Keys.Inject(0x41, true), kKeyPass);
    EXPECT_EQ(platform.Keys.Inject(0x42, true), kKeyPass);
    EXPECT_EQ(seen, (std::vector<int32_t>{kVkF13, 0x41, 0x42}));
    // All three keys are counted, whether the engine decided them or not.
    EXPECT_EQ(model.KeyEventCount, 3);
}

// The key source passes on by itself every key HandleHookKey would pass unchanged, so the route
// it is given must follow the key table and the modes that take every key, whenever they change.
TEST_F(KeyEngineTest, TheKeySourceHandsOverExactlyTheKeysTheEngineMustDecide) {
    TTandemicLayout& layout = AddLayout("QWERTY", kLayerDefault, true);
    struct Step {
        const char* what;
        std::function<void()> change;
        bool f13;  // F13 handed over
        bool a;    // A handed over
    } steps[] = {
        {"no table yet", [] {}, false, false},
        {"F13 a macro key",
         [&] {
             Define(layout, 40, kaMacro, kUsageF13, 0, 0, "abc");
             model.RebuildKeyTable();
         },
         true, false},
        {"test-key mode on",
         [&] {
             model.TestKeyMode = true;
             model.KeyRouteChanged();
         },
         true, true},
        {"test-key mode off",
         [&] {
             model.TestKeyMode = false;
             model.KeyRouteChanged();
         },
         true, false},
        {"capture mode on",
         [&] {
             model.CaptureKeyMode = true;
             model.KeyRouteChanged();
         },
         true, true},
        {"a key captured", [&] { platform.Keys.Inject(0x42, true); }, true, false},
        {"F13 an ordinary key again",
         [&] {
             layout.Items[40].action = kaKey;
             model.RebuildKeyTable();
         },
         false, false},
    };
    // The steps run in order on one fixture, each building on the last. In "a key captured", the
    // injected key ends capture mode, so A leaves the route again.
    for (const Step& step : steps) {
        step.change();
        // Decides reports whether the key source hands the key to the engine instead of passing it
        // on by itself.
        EXPECT_EQ(platform.Keys.Decides(kVkF13), step.f13) << step.what;
        EXPECT_EQ(platform.Keys.Decides(0x41), step.a) << step.what;
    }
}

// A key passed on without the engine is still counted and shown, after the fact, in order;
// the GUI thread being busy does not hold it back.
TEST_F(KeyEngineTest, AnOrdinaryKeyPassesAtOnceAndTheModelHearsOfItLater) {
    Define(AddLayout("QWERTY", kLayerDefault, true), 40, kaMacro, kUsageF13, 0, 0, "abc");
    model.RebuildKeyTable();
    std::vector<std::pair<int32_t, bool>> seen;
    model.OnKeyEvent = [&](TKeyHookEvent& e) { seen.emplace_back(e.VirtualKey, e.KeyDown); };
    // Holding the simulated GUI keeps posted work queued until RunPending is called.
    platform.Gui.SetHolding(true);
    EXPECT_EQ(Tap(0x41), std::make_pair(int32_t{kKeyPass}, int32_t{kKeyPass}));
    // Both events passed at once, although the GUI thread has not run anything yet.
    EXPECT_EQ(Passed(), 2u);
    EXPECT_TRUE(seen.empty());
    // The two posted notices run in key order; only then is the handler called and the count
    // raised.
    EXPECT_EQ(platform.Gui.RunPending(), 2u);
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, bool>>{{0x41, true}, {0x41, false}}));
    EXPECT_EQ(model.KeyEventCount, 2);
    EXPECT_TRUE(log.empty());
}

// Without the debug log nothing on the GUI thread shows ordinary keys: they are only counted, and
// the count is whole again once the log wants every key.
TEST_F(KeyEngineTest, UntoldKeysWakeNothingAndStillCount) {
    Define(AddLayout("QWERTY", kLayerDefault, true), 40, kaMacro, kUsageF13, 0, 0, "abc");
    model.RebuildKeyTable();
    int seen = 0;
    model.OnKeyEvent = [&](TKeyHookEvent&) { ++seen; };
    model.TellPassedKeys = false;
    model.KeyRouteChanged();

    platform.Gui.SetHolding(true);
    EXPECT_EQ(Tap(0x41), std::make_pair(int32_t{kKeyPass}, int32_t{kKeyPass}));
    // With TellPassedKeys off, the ordinary tap posts nothing at all to the GUI.
    EXPECT_EQ(platform.Gui.PendingCount(), 0u);
    platform.Gui.SetHolding(false);
    EXPECT_EQ(platform.Keys.Inject(kVkF13, true), kKeySwallow);
    EXPECT_EQ(model.PendingActions, Lines{"abc"});
    EXPECT_EQ(seen, 1);
    // The count is 1: only F13 was reported, and the two untold A events are not counted yet.
    EXPECT_EQ(model.KeyEventCount, 1);

    model.TellPassedKeys = true;
    model.KeyRouteChanged();
    // Re-enabling adds the two untold events, so 1 + 2 = 3; the reported B then makes 4.
    EXPECT_EQ(model.KeyEventCount, 3);
    platform.Keys.Inject(0x42, true);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(model.KeyEventCount, 4);
}

TEST_F(KeyEngineTest, WorksWithoutLogCallback) {
    model.OnLog = nullptr;
    Define(AddLayout("QWERTY", kLayerDefault, true), 40, kaToggleArrowWithMouse, kUsageF13, 3);
    model.RebuildKeyTable();
    EXPECT_EQ(platform.Keys.Inject(kVkF13, true), kKeySwallow);
    EXPECT_TRUE(model.ArrowMode);
    // Neither the mode switch above nor installing the hook may depend on the log callback.
    model.InstallKeyboardHook();
}

TEST_F(KeyEngineTest, InstallingTheHookLogsTheOutcome) {
    // SetUp already installed the hook, so it is removed first to log a fresh install.
    engine.Hook.Uninstall();
    model.InstallKeyboardHook();
    // A second install while the hook is installed logs "Not Installed" and leaves the source
    // started.
    model.InstallKeyboardHook();
    EXPECT_EQ(log, (Lines{"Keyboard Hook Installed", "Keyboard Hook Not Installed"}));
    EXPECT_TRUE(platform.Keys.Started());

    model.RemoveKeyboardHook();
    EXPECT_FALSE(platform.Keys.Started());
    log.clear();
    // A source that fails to start also logs "Not Installed".
    platform.Keys.SetStartResult(false);
    model.InstallKeyboardHook();
    EXPECT_EQ(log, Lines{"Keyboard Hook Not Installed"});
}

TEST_F(KeyEngineTest, SavingAndLoadingLayoutsRebuildTheTable) {
    TempFolder temp;
    FakeHost host;
    // The host's layouts folder lies inside a temporary folder and ends with a slash.
    host.folder = (temp.path() / "user" / "Tandemic Glide").string() + "/";
    model.Host = &host;
    model.RootPath = (temp.path() / "data").string();

    TTandemicLayout* layout = model.CreateLayout("Mine", "", "Standard");
    ASSERT_NE(layout, nullptr);
    layout->Layer = kLayerDefault;
    layout->SetItem(kaMacro, 40, "F13", 1, kUsageF13, 0);
    layout->Items[40].strsetting1 = "saved";
    // Before saving, the new definition does not affect F13.
    EXPECT_EQ(platform.Keys.Inject(kVkF13, true), kKeyPass);

    ASSERT_TRUE(model.SaveLayout(*layout));
    EXPECT_EQ(platform.Keys.Inject(kVkF13, true), kKeySwallow);
    EXPECT_EQ(model.PendingActions, Lines{"saved"});

    // Reloaded layouts have no layer until the assignment is read: the key passes again.
    model.LoadLayouts();
    EXPECT_EQ(platform.Keys.Inject(kVkF13, true), kKeyPass);
}

TEST_F(KeyEngineTest, TakingTheQueueEmptiesIt) {
    model.QueueAction("one");
    // The empty text is not queued, so only "one" and "two" come out, and a second take returns
    // nothing.
    model.QueueAction("");
    model.QueueAction("two");
    EXPECT_EQ(TakePendingActions(model), (Lines{"one", "two"}));
    EXPECT_TRUE(model.PendingActions.empty());
    EXPECT_TRUE(TakePendingActions(model).empty());
}

TEST(KeyEngine, DetachesFromTheModelWhenDestroyed) {
    TSimulatedInputPlatform platform;
    TTandemic model;
    TRawInputCapture rawInput(&platform.Mice);
    {
        // The engine exists only inside this block; leaving the block destroys it.
        TTandemicKeyEngine engine(
            model, rawInput,
            {platform.Keys, platform.Sink, platform.Layout, platform.Clipboard, platform.Clock});
        engine.RegisterRawInput();
        model.InstallKeyboardHook();
        EXPECT_TRUE(platform.Keys.Started());
    }
    EXPECT_FALSE(platform.Keys.Started());
    // The model no longer holds the engine's hook or emitter.
    EXPECT_EQ(model.Hook, nullptr);
    EXPECT_EQ(model.Emitter, nullptr);
    // The mouse source no longer accepts records, and rebuilding fills no table entry, so F13
    // stays kaDefault.
    EXPECT_FALSE(platform.Mice.Inject(TRawMouseRecord{kLeftHandle, 0, 0, 1, 1}));
    model.RebuildKeyTable();
    EXPECT_EQ(model.KeyTable[kVkF13].action, kaDefault);
}
