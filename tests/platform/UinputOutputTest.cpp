/*
 * Checks what TUinputOutput writes to its two uinput streams, each replaced here by a pipe the
 * test reads back: key records, passed keys, pointer motion, buttons, wheel turns, forwarded
 * pointer frames, and the locks taken from the LEDs the system writes. Key output goes only to the
 * keyboard writer and pointer output only to the pointer writer, so tests also check that the
 * other pipe stays empty. Results are compared after Strip, as type, code and value, with each
 * frame closed by a SYN_REPORT.
 */
#include <gtest/gtest.h>

#include "EvdevTestSupport.h"
#include "UinputOutput.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

// Each test gets a fresh output whose keyboard and pointer writers feed the write ends of two
// pipes, so no state carries over between tests.
class UinputOutputTest : public ::testing::Test {
protected:
    TPipe keyboard{true};
    TPipe pointer{true};
    TUinputOutput output{TEventWriter(keyboard.write), TEventWriter(pointer.write)};
};

constexpr TEv kSyn{EV_SYN, SYN_REPORT, 0};

}  // namespace

TEST_F(UinputOutputTest, ABatchOfKeysIsOneWriteWithAReportPerKey) {
    // 0xA5 with the extended flag becomes right Alt, 0x10 left Shift, 0x51 Q, and 0x28 extended
    // the Down arrow. 0xC8 maps to no evdev key and leaves neither an event nor a report. Every
    // record that maps becomes its own EV_KEY event and report, in the given order: value 1 for a
    // press, 0 for a key up.
    const TKeyInput keys[] = {
        {0xA5, kKeyEventExtendedKey},
        {0x10, 0},
        {0x51, 0},
        {0x51, kKeyEventKeyUp},
        {0xC8, 0},  // no key on this platform: skipped
        {0x10, kKeyEventKeyUp},
        {0xA5, kKeyEventExtendedKey | kKeyEventKeyUp},
        {0x28, kKeyEventExtendedKey},
    };
    output.SendKeys(keys);
    EXPECT_EQ(Strip(keyboard.Available()), (std::vector<TEv>{
                                               {EV_KEY, KEY_RIGHTALT, 1},
                                               kSyn,
                                               {EV_KEY, KEY_LEFTSHIFT, 1},
                                               kSyn,
                                               {EV_KEY, KEY_Q, 1},
                                               kSyn,
                                               {EV_KEY, KEY_Q, 0},
                                               kSyn,
                                               {EV_KEY, KEY_LEFTSHIFT, 0},
                                               kSyn,
                                               {EV_KEY, KEY_RIGHTALT, 0},
                                               kSyn,
                                               {EV_KEY, KEY_DOWN, 1},
                                               kSyn,
                                           }));
    EXPECT_TRUE(pointer.Available().empty());
}

TEST_F(UinputOutputTest, PassedKeysKeepTheirCodeAndValue) {
    // Value 2, the evdev autorepeat value, passes through as is.
    output.PassKey(KEY_F13, 1);
    output.PassKey(KEY_PROG1, 2);
    EXPECT_EQ(Strip(keyboard.Available()),
              (std::vector<TEv>{{EV_KEY, KEY_F13, 1}, kSyn, {EV_KEY, KEY_PROG1, 2}, kSyn}));
}

TEST_F(UinputOutputTest, MouseOutput) {
    // Motion on both axes shares one frame. A zero move writes nothing, and a move on one axis
    // writes only that axis.
    output.MoveMouse(3, -4);
    output.MoveMouse(0, 0);
    output.MoveMouse(0, 2);
    output.PressMouseButton(TMouseButton::Right, true);
    output.PressMouseButton(TMouseButton::Middle, false);
    output.PressMouseButton(TMouseButton::Left, true);
    EXPECT_EQ(Strip(pointer.Available()), (std::vector<TEv>{
                                              {EV_REL, REL_X, 3},
                                              {EV_REL, REL_Y, -4},
                                              kSyn,
                                              {EV_REL, REL_Y, 2},
                                              kSyn,
                                              {EV_KEY, BTN_RIGHT, 1},
                                              kSyn,
                                              {EV_KEY, BTN_MIDDLE, 0},
                                              kSyn,
                                              {EV_KEY, BTN_LEFT, 1},
                                              kSyn,
                                          }));
    EXPECT_TRUE(keyboard.Available().empty());
}

TEST_F(UinputOutputTest, WheelTurnsCarryHighResolutionAndWholeNotches) {
    // The high-resolution count goes out on every turn, while whole notches of 120 build up across
    // turns. 120 gives one notch at once; 60 and then 60 reach 120 on the second turn and give one
    // notch; -240 gives -2; a zero turn writes nothing.
    output.TurnWheel(120);
    output.TurnWheel(60);
    output.TurnWheel(60);
    output.TurnWheel(-240);
    output.TurnWheel(0);
    EXPECT_EQ(Strip(pointer.Available()), (std::vector<TEv>{
                                              {EV_REL, REL_WHEEL_HI_RES, 120},
                                              {EV_REL, REL_WHEEL, 1},
                                              kSyn,
                                              {EV_REL, REL_WHEEL_HI_RES, 60},
                                              kSyn,
                                              {EV_REL, REL_WHEEL_HI_RES, 60},
                                              {EV_REL, REL_WHEEL, 1},
                                              kSyn,
                                              {EV_REL, REL_WHEEL_HI_RES, -240},
                                              {EV_REL, REL_WHEEL, -2},
                                              kSyn,
                                          }));
}

TEST_F(UinputOutputTest, ForwardedFramesAreWrittenUnchanged) {
    const std::vector<input_event> frame{Ev(EV_KEY, BTN_SIDE, 1), Ev(EV_REL, REL_HWHEEL, -1),
                                         Syn()};
    // The frame already ends in its own SYN_REPORT, and the expected stream equals the frame, so
    // no report is added.
    output.ForwardPointer(frame);
    EXPECT_EQ(Strip(pointer.Available()), Strip(frame));
}

TEST_F(UinputOutputTest, WithoutDevicesNothingIsWrittenAndNothingFails) {
    // Default-constructed writers stand for absent devices: every call must return without writing
    // or failing.
    TUinputOutput none{TEventWriter(), TEventWriter()};
    const TKeyInput key{0x41, 0};
    none.SendKeys({&key, 1});
    none.MoveMouse(1, 1);
    none.TurnWheel(120);
    SUCCEED();
}

// What the system sets on our keyboard goes on to a grabbed half: its LEDs only, as a frame.
TEST(LedFrame, KeepsTheLedSettingsOfWhatTheSystemWrote) {
    // LedFrame keeps only EV_LED events and closes them with one report, even when the input had
    // none. Input without LED events, or with no events, gives an empty frame.
    struct Case {
        std::vector<input_event> written;
        std::vector<TEv> frame;
    } cases[] = {
        {{Ev(EV_LED, LED_NUML, 1), Ev(EV_LED, LED_CAPSL, 0), Syn()},
         {{EV_LED, LED_NUML, 1}, {EV_LED, LED_CAPSL, 0}, kSyn}},
        {{Ev(EV_MSC, MSC_SCAN, 4), Ev(EV_LED, LED_SCROLLL, 1)}, {{EV_LED, LED_SCROLLL, 1}, kSyn}},
        {{Ev(EV_MSC, MSC_SCAN, 4), Syn()}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Strip(LedFrame(c.written)), c.frame);
}

// The LEDs the system sets on our keyboard are the locks it applies to what we send.
TEST_F(UinputOutputTest, LocksFollowTheLedsTheSystemSets) {
    EXPECT_EQ(output.Locks(), TKeyLocks{});
    // The cases run in order on one output, so each expects the locks the earlier ones left. The
    // Caps Lock LED sets Caps Lock and the NumLock LED sets NumLock. The Scroll Lock LED and
    // non-LED events change nothing, and an LED change counts even without a closing report.
    struct Case {
        std::vector<input_event> written;
        TKeyLocks locks;
    } cases[] = {
        {{Ev(EV_LED, LED_CAPSL, 1), Syn()}, {true, false}},
        {{Ev(EV_LED, LED_NUML, 1), Ev(EV_LED, LED_SCROLLL, 1), Syn()}, {true, true}},
        {{Ev(EV_MSC, MSC_SCAN, 4), Syn()}, {true, true}},
        {{Ev(EV_LED, LED_CAPSL, 0), Syn()}, {false, true}},
        {{Ev(EV_LED, LED_NUML, 0), Ev(EV_LED, LED_CAPSL, 1)}, {true, false}},
    };
    for (const Case& c : cases) {
        output.NoteLeds(c.written);
        EXPECT_EQ(output.Locks(), c.locks);
    }
}
