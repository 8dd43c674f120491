/*
 * Tests how raw mouse records become scaled motion and mouse events. As the tables expect,
 * ScaleDelta scales each delta by Multiplier / 10 divided by the half's divisor and carries the
 * fraction over to the next call. The free functions map button flags and device names to event
 * kinds and halves. PipelineTest feeds records from a simulated mouse source into
 * TRawInputPipeline, which identifies the halves by name and offers each event to
 * HandleMouseInput. It then replays to the simulated sink what that handler does not consume, but
 * only for records taken from the system.
 */
#include <gtest/gtest.h>

#include <limits>

#include "ClassRawInput.h"
#include "SimulatedInputPlatform.h"

using namespace tandemic;

namespace {

using Mouse = TSimulatedMouseAction;
using Deltas = std::vector<std::pair<int32_t, int32_t>>;

}  // namespace

TEST(ScaleDelta, FollowsTheSpeedTable) {
    struct Case {
        const char* name;
        double multiplier;
        int32_t divisor, leftDivisor, device;
        Deltas in, out;
    } cases[] = {
        {"factor 1", 10, 1, 1, 2, {{3, -3}}, {{3, -3}}},
        {"divisor 4",
         10,
         4,
         1,
         2,
         {{1, 0}, {1, 0}, {1, 0}, {1, 0}},
         {{0, 0}, {0, 0}, {0, 0}, {1, 0}}},
        {"negative, factor 0.5", 5, 1, 1, 0, {{-3, 0}}, {{-2, 0}}},
        {"factor 0.1 carries", 1, 1, 1, 0, {{7, 0}, {5, 0}}, {{0, 0}, {1, 0}}},
        {"left divisor for the left half", 10, 1, 2, 1, {{1, 1}, {1, 1}}, {{0, 0}, {1, 1}}},
        {"divisor below 1 counts as 1", 10, 0, -5, 1, {{2, 2}}, {{2, 2}}},
    };
    // Each case uses a fresh capture, so no remainder leaks between cases. In "factor 0.1
    // carries", 7 × 0.1 = 0.7 gives 0 and carries 0.7; then 5 × 0.1 + 0.7 = 1.2 gives 1 and
    // carries 0.2. In "divisor 4" each call adds 0.25, so only the fourth call reaches 1.
    for (const Case& c : cases) {
        TRawInputCapture capture;
        capture.Multiplier = c.multiplier;
        capture.Divisor = c.divisor;
        capture.LeftDivisor = c.leftDivisor;
        Deltas out;
        for (auto [dx, dy] : c.in) out.push_back(capture.ScaleDelta(dx, dy, c.device));
        EXPECT_EQ(out, c.out) << c.name;
    }
}

TEST(ScaleDelta, CarriesTheRemainderInOutputUnits) {
    TRawInputCapture capture;
    capture.Multiplier = 5;
    // Device 0 carries in Remainder, not LeftRemainder. -3 × 0.5 = -1.5 rounds down to -2 and
    // leaves +0.5, so the remainder is kept in output pixels.
    capture.ScaleDelta(-3, 0, 0);
    EXPECT_DOUBLE_EQ(capture.Remainder.X, 0.5);
    EXPECT_DOUBLE_EQ(capture.LeftRemainder.X, 0.0);
}

TEST(ScaleDelta, SpeedIsTheSameInEveryDirection) {
    for (double multiplier : {1.0, 3.0, 7.0}) {
        for (int32_t divisor : {1, 3}) {
            TRawInputCapture forward, backward;
            forward.Multiplier = backward.Multiplier = multiplier;
            forward.Divisor = backward.Divisor = divisor;
            int32_t ahead = 0, back = 0;
            // 300 steps of +3 and of -3 at the same speed must cancel to within one pixel, so
            // rounding must not favour either direction.
            for (int i = 0; i < 300; ++i) {
                ahead += forward.ScaleDelta(3, 0, 2).first;
                back += backward.ScaleDelta(-3, 0, 2).first;
            }
            EXPECT_LE(std::abs(ahead + back), 1) << multiplier << "/" << divisor;
        }
    }
}

TEST(ScaleDelta, AbsurdMotionGoesAsFarAsItCanNeverBack) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    TRawInputCapture capture;
    capture.Multiplier = 100;  // ten times
    capture.Remainder = {0.5, 0.5};
    // Ten times either extreme overflows int32, so the result must be clamped to the limit in the
    // motion's own direction.
    EXPECT_EQ(capture.ScaleDelta(kMax, kMin, 0), std::make_pair(kMax, kMin));
    EXPECT_EQ(capture.ScaleDelta(kMin, kMax, 0), std::make_pair(kMin, kMax));
    // Nothing absurd is carried into the next motion.
    EXPECT_EQ(capture.ScaleDelta(1, -1, 0), std::make_pair(10, -10));
}

TEST(ScaleDelta, ModeZeroPassesTheMotionUnchanged) {
    TRawInputCapture capture;
    capture.Mode = 0;
    capture.Remainder = {0.25, 0.5};
    EXPECT_EQ(capture.ScaleDelta(7, -9, 0), std::make_pair(7, -9));
    EXPECT_DOUBLE_EQ(capture.Remainder.X, 0.25);
    EXPECT_DOUBLE_EQ(capture.Remainder.Y, 0.5);
}

TEST(RawInput, DeviceIndexOf) {
    TRawInputCapture capture;
    EXPECT_EQ(capture.DeviceIndexOf(0), 0);  // 0 never matches an unknown half
    capture.LeftDevice = 11;
    capture.RightDevice = 22;
    struct Case {
        int64_t handle;
        int32_t index;
    } cases[] = {{0, 0}, {11, 1}, {22, 2}, {33, 0}};
    for (const Case& c : cases) EXPECT_EQ(capture.DeviceIndexOf(c.handle), c.index) << c.handle;
    capture.LeftDevice = 22;
    // With both halves set to 22, handle 22 is reported as the right half (2), so the right half
    // is matched first.
    EXPECT_EQ(capture.DeviceIndexOf(22), 2);
}

TEST(RawInput, KindFromButtonFlags) {
    struct Case {
        uint16_t flags;
        int32_t kind;
    } cases[] = {{0x0000, 0}, {0x0001, 1}, {0x0002, 2}, {0x0004, 3}, {0x0008, 4}, {0x0010, 5},
                 {0x0020, 6}, {0x0400, 7}, {0x0401, 0}, {0x0003, 0}, {0x0040, 0}, {0x0800, 0}};
    // Each of the seven listed single bits gives its own kind from 1 to 7. Two listed bits
    // together (0x0003, 0x0401), or a bit not in the list, give 0.
    for (const Case& c : cases) EXPECT_EQ(MouseKindFromButtonFlags(c.flags), c.kind) << c.flags;
}

TEST(RawInput, HalfFromDeviceName) {
    struct Case {
        const char* name;
        int32_t half;
    } cases[] = {
        {"Tandemic Left Mouse", 1}, {"  TANDEMIC RIGHT  ", 2}, {"tandemic-left-kbd", 1},
        {"Tandemic Mouse", 0},      {"Left Mouse", 0},         {"", 0},
    };
    // As the cases expect, matching ignores letter case and surrounding spaces and needs both
    // words: a name with only one of them gives 0.
    for (const Case& c : cases) EXPECT_EQ(HalfFromDeviceName(c.name), c.half) << c.name;
}

TEST(RawInput, RegisterDevicesStartsTheSourceOnce) {
    TSimulatedRawMouseSource source;
    TRawInputCapture capture(&source);
    // A failed start leaves the capture unregistered, so the next RegisterDevices call tries
    // again.
    source.SetStartResult(false);
    capture.RegisterDevices([](const TRawMouseRecord&) {});
    EXPECT_FALSE(capture.Registered);
    source.SetStartResult(true);
    int first = 0, second = 0;
    capture.RegisterDevices([&](const TRawMouseRecord&) { ++first; });
    capture.RegisterDevices([&](const TRawMouseRecord&) { ++second; });
    // After a successful start, a further call neither restarts the source nor replaces the first
    // callback: the injected record reaches only first.
    EXPECT_TRUE(capture.Registered);
    source.Inject({});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

namespace {

class PipelineTest : public ::testing::Test {
protected:
    TSimulatedInputPlatform p;
    TRawInputCapture capture{&p.Mice};
    TEventEmitter emitter{p.Sink, p.Layout};
    TRawInputPipeline pipeline{capture, emitter, p.Clock};
    std::vector<TMouseInputEvent> offered;
    std::vector<std::pair<int32_t, int64_t>> identified;
    std::vector<std::string> log;
    // This is what HandleMouseInput returns for every offered event; 1 makes the pipeline treat
    // the event as consumed and not replay it.
    int32_t consume = 0;
    // Records of a half taken from the system, unless a test sends what the system has.
    bool exclusive = true;

    void SetUp() override {
        p.Mice.SetDeviceName(11, "Tandemic Left Mouse");
        p.Mice.SetDeviceName(22, "Tandemic Right Mouse");
        p.Mice.SetDeviceName(33, "Some Other Mouse");
        // Multiplier 10 gives a scale of 1, so offered deltas equal the raw ones unless a test
        // changes it.
        capture.Multiplier = 10;
        pipeline.HandleMouseInput = [this](const TMouseInputEvent& e) {
            offered.push_back(e);
            return consume;
        };
        pipeline.OnDeviceIdentified = [this](int32_t half, int64_t h) {
            identified.emplace_back(half, h);
        };
        pipeline.OnLog = [this](const std::string& line) { log.push_back(line); };
        capture.RegisterDevices([this](const TRawMouseRecord& r) { pipeline.HandleRawInput(r); });
    }

    void Send(int64_t handle, uint16_t flags = 0, int32_t dx = 0, int32_t dy = 0,
              uint16_t data = 0) {
        // The assertion fails the test if the simulated source refuses the record.
        ASSERT_TRUE(p.Mice.Inject({handle, flags, data, dx, dy, exclusive}));
    }
};

}  // namespace

TEST_F(PipelineTest, IdentifiesTheHalvesByNameUntilBothAreKnown) {
    Send(33, 0, 1, 1);
    Send(11, 0, 1, 1);
    // The first record with a matching name fills LeftDevice; handle 33, whose name matches no
    // half, identifies nothing.
    EXPECT_EQ(capture.LeftDevice, 11);
    EXPECT_EQ(capture.RightDevice, 0);
    Send(22, 0, 1, 1);
    EXPECT_EQ(capture.RightDevice, 22);
    EXPECT_EQ(identified, (std::vector<std::pair<int32_t, int64_t>>{{1, 11}, {2, 22}}));
    const int lookups = p.Mice.NameLookups();
    Send(33, 0, 1, 1);
    Send(11, 0, 1, 1);
    EXPECT_EQ(p.Mice.NameLookups(), lookups);
    ASSERT_EQ(offered.size(), 5u);
    // Device indexes are 0 for the unknown mouse and 1 and 2 for the halves, including on the
    // records that identified them.
    EXPECT_EQ(offered[0].Device, 0);
    EXPECT_EQ(offered[1].Device, 1);
    EXPECT_EQ(offered[2].Device, 2);
    EXPECT_EQ(offered[3].Device, 0);
}

TEST_F(PipelineTest, BuildsScaledEventsAndReplaysWhatIsNotConsumed) {
    p.Clock.SetTick(5000);
    Send(11, 0, 4, -6);
    Send(11, kRawLeftDown);
    Send(11, kRawLeftUp);
    Send(11, kRawWheel, 0, 0, 0xFF88);
    // From here on the handler consumes: the right-button press and the later move are offered but
    // not replayed.
    consume = 1;
    Send(11, kRawRightDown);
    Send(11, 0, 9, 9);

    ASSERT_EQ(offered.size(), 6u);
    const TMouseInputEvent& move = offered[0];
    EXPECT_EQ(move.Kind, kMouseMove);
    EXPECT_EQ(move.Device, 1);
    EXPECT_EQ(move.DeviceHandle, 11);
    EXPECT_TRUE(move.FromRawInput);
    EXPECT_FLOAT_EQ(move.DX, 4);
    EXPECT_FLOAT_EQ(move.DY, -6);
    EXPECT_EQ(offered[3].Kind, kMouseWheel);
    EXPECT_EQ(offered[3].WheelDelta, 0xFF88);
    EXPECT_EQ(offered[4].Kind, kMouseRightDown);
    // Only the first four events are replayed. The wheel data 0xFF88, read as a signed 16-bit
    // value, is 65416 - 65536 = -120.
    EXPECT_EQ(p.Sink.Mouse(),
              (std::vector<Mouse>{Mouse::MoveBy(4, -6), Mouse::Press(TMouseButton::Left, true),
                                  Mouse::Press(TMouseButton::Left, false), Mouse::Turn(-120)}));
    EXPECT_EQ(capture.LastInputTick, 5000);
    EXPECT_EQ(pipeline.LastRawHandle, 11);
    EXPECT_EQ(log, (std::vector<std::string>{"mouse down 11", "mouse up"}));
}

TEST_F(PipelineTest, DefaultSpeedIsATenthWithTheFractionCarried) {
    capture.Multiplier = 1.0;
    for (int i = 0; i < 4; ++i) Send(33, 0, 3, 0);
    // 0.3, 0.6, 0.9, 1.2: one pixel in total.
    EXPECT_EQ(p.Sink.Mouse(), (std::vector<Mouse>{Mouse::MoveBy(1, 0)}));
}

TEST_F(PipelineTest, AbsurdMotionIsReplayedInItsOwnDirection) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    // The event carries floats, in which the largest motion rounds past the int range.
    Send(33, 0, kMax, kMin);
    // kMax - 1 becomes 2147483648.0 as a float, one past kMax, yet the replay must still be kMax
    // and must not wrap to a negative value.
    Send(33, 0, kMax - 1, kMin + 1);
    EXPECT_EQ(p.Sink.Mouse(),
              (std::vector<Mouse>{Mouse::MoveBy(kMax, kMin), Mouse::MoveBy(kMax, kMin)}));
}

TEST_F(PipelineTest, WithoutMouseModesEverythingIsReplayed) {
    pipeline.HandleMouseInput = nullptr;
    Send(33, kRawMiddleDown);
    EXPECT_EQ(p.Sink.Mouse(), (std::vector<Mouse>{Mouse::Press(TMouseButton::Middle, true)}));
}

TEST_F(PipelineTest, WhatTheSystemAlreadyHasIsNeverReplayed) {
    // Read from a node nobody took: the desktop moved, clicked and scrolled already.
    exclusive = false;
    Send(11, 0, 4, -6);
    Send(11, kRawLeftDown);
    Send(11, kRawLeftUp);
    Send(11, kRawWheel, 0, 0, 120);
    EXPECT_TRUE(p.Sink.Mouse().empty());
    ASSERT_EQ(offered.size(), 4u);
    EXPECT_FALSE(offered[0].Exclusive);
    // The same half taken for a mode: what the modes leave goes out once.
    exclusive = true;
    Send(11, kRawLeftDown);
    EXPECT_TRUE(offered.back().Exclusive);
    EXPECT_EQ(p.Sink.Mouse(), (std::vector<Mouse>{Mouse::Press(TMouseButton::Left, true)}));
}

TEST_F(PipelineTest, RecordsOfATakenHalfArriveExclusive) {
    // The source's own rule marks records from any device whose name contains "Left" as exclusive,
    // overriding the record's false flag.
    p.Mice.SetExclusive(
        [](int64_t, const std::string& name) { return name.find("Left") != std::string::npos; });
    exclusive = false;
    Send(11, 0, 1, 0);
    Send(22, 0, 1, 0);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_TRUE(offered[0].Exclusive);
    EXPECT_FALSE(offered[1].Exclusive);
    // Only the exclusive move from the left half is replayed, since consume is 0.
    EXPECT_EQ(p.Sink.Mouse(), (std::vector<Mouse>{Mouse::MoveBy(1, 0)}));
}
