#include <gtest/gtest.h>

#include <limits>

#include "EvdevTestSupport.h"
#include "EvdevTranslator.h"
#include "InputPump.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

struct TKeySeen {
    uint16_t code;
    int32_t value;
    int32_t vk;
    bool down;
    friend bool operator==(const TKeySeen&, const TKeySeen&) = default;
};

struct TRecord {
    int64_t handle;
    uint16_t flags, data;
    int32_t x, y;
    friend bool operator==(const TRecord&, const TRecord&) = default;
};

struct TRecorder : TEvdevTranslator::Output {
    std::vector<TKeySeen> keys;
    std::vector<TRecord> mouse;
    std::vector<std::vector<TEv>> forwarded;

    void Key(uint16_t code, int32_t value, const TKeyHookEvent& e) override {
        EXPECT_EQ(e.SecondCode, e.VirtualKey);
        EXPECT_FALSE(e.Generated);
        keys.push_back({code, value, e.VirtualKey, e.KeyDown});
    }
    void Mouse(const TRawMouseRecord& r) override {
        mouse.push_back({r.DeviceHandle, r.ButtonFlags, r.ButtonData, r.LastX, r.LastY});
    }
    void ForwardPointer(std::span<const input_event> frame) override {
        forwarded.push_back(Strip({frame.begin(), frame.end()}));
    }
};

// Feeds recorded frames through a pipe into a translator, as the reader thread does.
TRecorder Translate(const std::vector<input_event>& recorded, TEvdevTranslator::Options options) {
    TPipe pipe(true);
    pipe.Send(recorded);
    pipe.CloseWrite();
    TFdEventReader reader(pipe.TakeRead());
    TModifierState modifiers;
    TEvdevTranslator translator(options, modifiers);
    TRecorder out;
    input_event e;
    while (reader.Next(e) == TEventReader::Status::Event) translator.Feed(e, out);
    return out;
}

constexpr TEvdevTranslator::Options kKeyboard{7, true, false, false};
constexpr TEvdevTranslator::Options kMouse{9, false, true, false};
constexpr TEvdevTranslator::Options kCombinedGrabbed{5, true, true, true};

input_event Key(uint16_t code, int32_t value) { return Ev(EV_KEY, code, value); }
input_event Scan(int32_t usage) { return Ev(EV_MSC, MSC_SCAN, usage); }

}  // namespace

TEST(EvdevTranslator, KeyFramesBecomeHookEvents) {
    const TRecorder out = Translate(
        {
            Scan(0x70004), Key(KEY_A, 1), Syn(),  // press
            Key(KEY_A, 2), Syn(),                 // auto-repeat counts as down
            Scan(0x70004), Key(KEY_A, 0), Syn(),  // release
            Key(KEY_F13, 1), Syn(), Key(KEY_F13, 0), Syn(), Key(KEY_RIGHTSHIFT, 1), Syn(),
            Key(KEY_PROG1, 1), Syn(),  // no virtual key: reported with 0
        },
        kKeyboard);
    EXPECT_EQ(out.keys, (std::vector<TKeySeen>{
                            {KEY_A, 1, 0x41, true},
                            {KEY_A, 2, 0x41, true},
                            {KEY_A, 0, 0x41, false},
                            {KEY_F13, 1, 0x7C, true},
                            {KEY_F13, 0, 0x7C, false},
                            {KEY_RIGHTSHIFT, 1, 0xA1, true},
                            {KEY_PROG1, 1, 0, true},
                        }));
    EXPECT_TRUE(out.mouse.empty());
    EXPECT_TRUE(out.forwarded.empty());
}

TEST(EvdevTranslator, KeysPressedWithAltReportAsNotDown) {
    const TRecorder out = Translate(
        {
            Key(KEY_LEFTALT, 1),   Syn(),  // Alt itself is a system key
            Key(KEY_F13, 1),       Syn(), Key(KEY_F13, 0),     Syn(),
            Key(KEY_RIGHTCTRL, 1), Syn(),  // with Ctrl and Alt (AltGr) keys are down again
            Key(KEY_Q, 1),         Syn(), Key(KEY_Q, 0),       Syn(),
            Key(KEY_RIGHTCTRL, 0), Syn(), Key(KEY_LEFTALT, 0), Syn(),
            Key(KEY_F10, 1),       Syn(),  // F10 alone is a system key too
            Key(KEY_B, 1),         Syn(),
        },
        kKeyboard);
    std::vector<bool> down;
    for (const TKeySeen& k : out.keys) down.push_back(k.down);
    EXPECT_EQ(down, (std::vector<bool>{false, false, false, true, true, false, false, false, false,
                                       true}));
}

TEST(EvdevTranslator, MouseFramesBecomeRawRecords) {
    const TRecorder out = Translate(
        {
            Ev(EV_REL, REL_X, 5),
            Ev(EV_REL, REL_Y, -3),
            Syn(),
            Ev(EV_REL, REL_X, 2),
            Scan(0x90001),
            Key(BTN_LEFT, 1),
            Syn(),  // move, then press
            Key(BTN_LEFT, 0),
            Syn(),
            Key(BTN_RIGHT, 1),
            Key(BTN_MIDDLE, 1),
            Syn(),  // two buttons: two records
            Key(BTN_RIGHT, 0),
            Key(BTN_MIDDLE, 0),
            Syn(),
            Ev(EV_REL, REL_WHEEL, -1),
            Ev(EV_REL, REL_WHEEL_HI_RES, -120),
            Syn(),
            Ev(EV_REL, REL_WHEEL, 2),
            Syn(),
            Key(BTN_SIDE, 1),
            Syn(),  // not modelled
            Ev(EV_REL, REL_HWHEEL, 1),
            Syn(),  // not modelled
        },
        kMouse);
    EXPECT_EQ(out.mouse, (std::vector<TRecord>{
                             {9, 0, 0, 5, -3},
                             {9, 0, 0, 2, 0},
                             {9, kRawLeftDown, 0, 0, 0},
                             {9, kRawLeftUp, 0, 0, 0},
                             {9, kRawRightDown, 0, 0, 0},
                             {9, kRawMiddleDown, 0, 0, 0},
                             {9, kRawRightUp, 0, 0, 0},
                             {9, kRawMiddleUp, 0, 0, 0},
                             {9, kRawWheel, 0xFF88, 0, 0},
                             {9, kRawWheel, 240, 0, 0},
                         }));
    EXPECT_TRUE(out.keys.empty());
    EXPECT_TRUE(out.forwarded.empty());
}

TEST(EvdevTranslator, AGrabbedCombinedNodeForwardsItsPointerEventsUnchanged) {
    const TRecorder out = Translate(
        {
            Ev(EV_REL, REL_X, 4),
            Ev(EV_REL, REL_Y, 1),
            Syn(),
            Scan(0x70004),
            Key(KEY_A, 1),
            Syn(),
            Key(BTN_SIDE, 1),
            Ev(EV_REL, REL_HWHEEL, 1),
            Ev(EV_REL, REL_WHEEL_HI_RES, 60),
            Syn(),
        },
        kCombinedGrabbed);
    EXPECT_EQ(out.forwarded, (std::vector<std::vector<TEv>>{
                                 {{EV_REL, REL_X, 4}, {EV_REL, REL_Y, 1}, {EV_SYN, SYN_REPORT, 0}},
                                 {{EV_KEY, BTN_SIDE, 1},
                                  {EV_REL, REL_HWHEEL, 1},
                                  {EV_REL, REL_WHEEL_HI_RES, 60},
                                  {EV_SYN, SYN_REPORT, 0}},
                             }));
    EXPECT_EQ(out.keys, (std::vector<TKeySeen>{{KEY_A, 1, 0x41, true}}));
    EXPECT_EQ(out.mouse, (std::vector<TRecord>{{5, 0, 0, 4, 1}}));
}

TEST(EvdevTranslator, AbsurdMotionAndWheelSaturateInTheirOwnDirection) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    const TRecorder out = Translate(
        {
            Ev(EV_REL, REL_X, kMax),
            Ev(EV_REL, REL_X, kMax),
            Ev(EV_REL, REL_Y, kMin),
            Ev(EV_REL, REL_Y, -1),
            Syn(),
            Ev(EV_REL, REL_X, kMax),
            Ev(EV_REL, REL_X, kMin),
            Syn(),  // the sum is what counts: -1
            Ev(EV_REL, REL_WHEEL, 300),
            Syn(),
            Ev(EV_REL, REL_WHEEL, kMin),
            Ev(EV_REL, REL_WHEEL, kMin),
            Syn(),
        },
        kMouse);
    EXPECT_EQ(out.mouse, (std::vector<TRecord>{
                             {9, 0, 0, kMax, kMin},
                             {9, 0, 0, -1, 0},
                             {9, kRawWheel, 273 * 120, 0, 0},  // the most whole notches
                             {9, kRawWheel, static_cast<uint16_t>(-273 * 120), 0, 0},
                         }));
}

TEST(EvdevTranslator, AnIncompleteFrameAfterADropIsDiscarded) {
    const TRecorder out = Translate(
        {
            Ev(EV_REL, REL_X, 1),
            Ev(EV_SYN, SYN_DROPPED, 0),
            Ev(EV_REL, REL_X, 50),
            Key(KEY_A, 1),
            Syn(),  // still the dropped frame
            Ev(EV_REL, REL_X, 3),
            Syn(),
        },
        kCombinedGrabbed);
    EXPECT_TRUE(out.keys.empty());
    EXPECT_EQ(out.mouse, (std::vector<TRecord>{{5, 0, 0, 3, 0}}));
    EXPECT_EQ(out.forwarded.size(), 1u);
}
