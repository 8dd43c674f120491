/*
 * Tests TIdleHidApi, a wrapper that opens connections through an inner IHidApi and splits each
 * long read into short slices with an idle callback between them. LateReply stands in for a device
 * whose report appears only at a set virtual time, and it advances the fake clock by each slice it
 * waits. OneConnection hands that single connection out once. The cases check the result length,
 * the final virtual time, each slice's bound and the number of idle calls. A second test checks
 * that an open failure passes its error through.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "FakeClock.h"
#include "IdleHidApi.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

// A connection that has its report ready after a given virtual time.
struct LateReply : IHidConnection {
    FakeClock& clock;
    int64_t readyAt;
    std::vector<int> asked;  // the time-out of every read

    LateReply(FakeClock& c, int64_t at) : clock(c), readyAt(at) {}
    int write(const uint8_t*, size_t length) override { return static_cast<int>(length); }
    // Once the clock reaches readyAt, this returns a one-byte report. Until then it spends the
    // whole slice, at least 1 ms so that a zero time-out still moves time forward, and returns
    // nothing.
    int readTimeout(uint8_t* data, size_t, int milliseconds) override {
        asked.push_back(milliseconds);
        if (clock.nowMs() >= readyAt) {
            data[0] = 0x02;
            return 1;
        }
        clock.advance(std::max(milliseconds, 1));
        return 0;
    }
};

struct OneConnection : IHidApi {
    std::unique_ptr<IHidConnection> next;
    LateReply* connection = nullptr;
    bool init() override { return true; }
    void exit() override {}
    std::vector<THidDeviceInfo> enumerate(uint16_t, uint16_t) override { return {}; }
    std::unique_ptr<IHidConnection> openPath(const std::string&, int& error) override {
        // With next unset, the open returns null and reports EACCES, which gives the failed-open
        // test its error without a real device.
        error = next ? 0 : EACCES;
        return std::move(next);
    }
};

}  // namespace

TEST(IdleHidApi, LongReadIsCutIntoSlicesWithIdleBetweenAndKeepsItsBounds) {
    struct Case {
        int64_t readyAt;
        int timeout;
        int expectedLength;
        int64_t endsAt;
    };
    // Case{12,250,1,15}: with 5 ms slices, the reads start at 0, 5, 10 and 15, and the fourth
    // finds the report, so the read ends at 15 after three idle calls. Case{1000,0,0,1}: one
    // zero-length read still moves the clock 1 ms. Case{400,-1,1,400}: a negative time-out keeps
    // slicing until the report appears.
    for (const Case& c : {Case{0, 250, 1, 0}, Case{12, 250, 1, 15}, Case{1000, 250, 0, 250},
                          Case{1000, 0, 0, 1}, Case{400, -1, 1, 400}}) {
        SCOPED_TRACE(c.readyAt);
        FakeClock clock;
        OneConnection inner;
        auto owned = std::make_unique<LateReply>(clock, c.readyAt);
        // The reference is taken before ownership moves into inner, so the test can still read the
        // slices asked after the wrapper holds the connection.
        LateReply& late = *owned;
        inner.next = std::move(owned);
        int idles = 0;
        // The last argument bounds each slice at 5 ms. The failed-open test leaves it out.
        TIdleHidApi hid(
            inner, clock, [&] { ++idles; }, 5);

        int error = -1;
        auto connection = hid.openPath("/dev/hidraw0", error);
        uint8_t buffer[64] = {};
        EXPECT_EQ(connection->readTimeout(buffer, sizeof buffer, c.timeout), c.expectedLength);
        EXPECT_EQ(clock.nowMs(), c.endsAt);
        for (int slice : late.asked) EXPECT_LE(slice, 5);
        // An idle call between every two slices, none after the last.
        EXPECT_EQ(idles, static_cast<int>(late.asked.size()) - 1);
    }
}

TEST(IdleHidApi, FailedOpenStaysFailedWithItsReason) {
    FakeClock clock;
    OneConnection inner;
    TIdleHidApi hid(inner, clock, [] {});
    int error = 0;
    EXPECT_EQ(hid.openPath("/dev/hidraw0", error), nullptr);
    EXPECT_EQ(error, EACCES);
}
