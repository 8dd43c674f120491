/*
 * Tests the HID device list against a scripted HID layer and a fake clock, and two helpers of the
 * hidapi transport. Each fixture builds the list over one ScriptedHid and one FakeClock. A test
 * sets hid.devices or hid.initFails and calls RefreshDevices. It then reads the list's Count,
 * Items and Failed, the layer's init and exit counters, and the pauses the clock recorded.
 * ProductByPath is checked after one refresh, against the path prefix the list derived for each
 * entry.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "ByteText.h"
#include "FakeClock.h"
#include "HidApiTransport.h"
#include "ScriptedHid.h"
#include "classhiddevices.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

// Builds one enumeration result. The vendor and product IDs default to the pair most tests use, so
// a call names only the path and the product string.
THidDeviceInfo entry(std::string path, std::string product, uint16_t vid = 0x10C4,
                     uint16_t pid = 0x8D33) {
    THidDeviceInfo info;
    info.path = std::move(path);
    info.vendorId = vid;
    info.productId = pid;
    info.product = std::move(product);
    return info;
}

// Member order matters: hid is built from clock, and list from both hid and clock, so each is
// declared after what it uses.
struct HidDeviceListTest : ::testing::Test {
    FakeClock clock;
    ScriptedHid hid{clock};
    THIDDeviceList list{hid, clock};
};

TEST_F(HidDeviceListTest, RefreshListsEveryInterfaceWithPrefixAndPauses) {
    hid.devices = {
        entry(R"(\\?\hid#vid_10c4&pid_8d33&col01#7&1{4d1e55b2})", "Tandemic Glide - Left"),
        entry("/dev/hidraw3", "Tandemic Crest - Right")};
    list.RefreshDevices();

    EXPECT_FALSE(list.Failed);
    ASSERT_EQ(list.Count, 2);
    ASSERT_EQ(list.Items.size(), 2u);
    // The expected prefix is the path cut before its first '{'. The hidraw path in Items[1] has no
    // brace and so gets an empty prefix.
    EXPECT_EQ(list.Items[0].PathPrefix, R"(\\?\hid#vid_10c4&pid_8d33&col01#7&1)");
    EXPECT_EQ(list.Items[0].VendorID, 0x10C4);
    EXPECT_EQ(list.Items[0].ProductID, 0x8D33);
    EXPECT_EQ(list.Items[0].Product, "Tandemic Glide - Left");
    EXPECT_EQ(list.Items[1].Path, "/dev/hidraw3");
    EXPECT_EQ(list.Items[1].PathPrefix, "");
    // The clock records each pause the refresh asks for, so this pins their number and lengths for
    // a refresh that lists two devices.
    EXPECT_EQ(clock.pauses, (std::vector<int>{200, 100, 100, 100}));
    EXPECT_EQ(hid.initCalls, 1);
    EXPECT_EQ(hid.exitCalls, 1);
}

TEST_F(HidDeviceListTest, FailedInitEnumeratesNothingAndRecoversOnNextRefresh) {
    hid.devices = {entry("/dev/hidraw3", "Tandemic Crest - Right")};
    list.RefreshDevices();
    ASSERT_EQ(list.Count, 1);

    // The failing refresh must drop the single item left by the first one, even though init fails
    // before anything is enumerated.
    hid.initFails = true;
    list.RefreshDevices();
    EXPECT_TRUE(list.Failed);
    EXPECT_EQ(list.Count, 0);
    EXPECT_TRUE(list.Items.empty());
    EXPECT_EQ(hid.exitCalls, 1) << "no exit after a failed init";
    EXPECT_EQ(clock.pauses.size(), 4u) << "no pause after a failed init";

    // Recovery is checked with no devices, so Count 0 with Failed false shows a successful empty
    // enumeration rather than a stale failure.
    hid.initFails = false;
    hid.devices.clear();
    list.RefreshDevices();
    EXPECT_FALSE(list.Failed);
    EXPECT_EQ(list.Count, 0);
}

TEST_F(HidDeviceListTest, ProductByPathMatchesPrefixExactlyFirstEntryFirst) {
    // Two entries share the prefix A#col01 and differ only after the brace, so the lookup must
    // return the earlier one. The last entry has no brace and so an empty prefix.
    hid.devices = {entry("A#col01{x}", "first"), entry("A#col02{x}", "second"),
                   entry("A#col01{y}", "third"), entry("/dev/hidraw1", "linux")};
    list.RefreshDevices();

    struct Case {
        std::string path;
        std::string product;
    };
    // A path with no brace matches the first entry whose prefix is empty, here /dev/hidraw1. That
    // is why any brace-less path gives "linux".
    const Case cases[] = {
        {"A#col01{anything}", "first"},  // same prefix, first entry wins
        {"A#col02{", "second"},
        {"a#col01{x}", ""},         // case-sensitive
        {"/dev/hidraw9", "linux"},  // no brace: first entry without one
        {"B{x}", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(list.ProductByPath(c.path), c.product) << c.path;
}

TEST(HidApiTransportTest, WideProductStringsBecomeUtf8AndNullBecomesEmpty) {
    EXPECT_EQ(WideToUtf8(nullptr), "");
    EXPECT_EQ(WideToUtf8(L"Tandemic Glide - Left"), "Tandemic Glide - Left");
    // Spaced shows the bytes as spaced hex, so the expected UTF-8 is visible: é takes two bytes, €
    // three, and U+1F600, beyond the Basic Multilingual Plane, four.
    EXPECT_EQ(Spaced(WideToUtf8(L"\u00e9\u20ac\U0001F600")), "C3 A9 E2 82 AC F0 9F 98 80");
}

// hidapi keeps no errno; the transport finds the reason itself.
TEST(HidApiTransportTest, FailedOpenGivesTheSystemsReason) {
    THidApiTransport transport;
    int error = 0;
    // A path under a folder that does not exist makes the open fail with ENOENT, and the transport
    // must pass that back in error.
    EXPECT_EQ(transport.openPath("/nonexistent/tandemic-test/hidraw9", error), nullptr);
    EXPECT_EQ(error, ENOENT);
}

}  // namespace
