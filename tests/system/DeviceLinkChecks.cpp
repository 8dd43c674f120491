// The device link against halves the kernel sees as USB HID devices: hidapi's hidraw backend,
// the kernel's report parsing and the real pauses of the link.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ClassTandemicProgrammer.h"
#include "GuestHalf.h"
#include "HidApiTransport.h"
#include "SystemSleeper.h"

namespace tandemic::system {
namespace {

using Shape = GuestHalf::Shape;

// A block long enough for many chunks, with every byte value in it.
std::string TestBlock() {
    std::string block;
    for (int i = 0; i < 1065; ++i) block += static_cast<char>((i * 37 + 11) & 0xFF);
    return block;
}

void ConfigureThroughNode(GuestHalf& half, TTandemicProgrammer& programmer, int index,
                          uint32_t channel) {
    SCOPED_TRACE(programmer.Names[static_cast<size_t>(index)]);
    ASSERT_TRUE(programmer.OpenDeviceIndex(index));
    ASSERT_TRUE(programmer.EnterUpgradeMode());
    EXPECT_EQ(programmer.ReadFirmwareVersion(), "1.10");
    const std::string block = TestBlock();
    EXPECT_TRUE(programmer.WriteBlock(2, block));
    EXPECT_TRUE(programmer.WriteRFChannel(channel));
    EXPECT_EQ(programmer.ReadRFChannel(), channel);
    programmer.ExitUpgradeMode();
    programmer.CloseDevice();
    // Every chunk was acknowledged, or the half would not hold the whole block.
    EXPECT_EQ(half.Block(2), block);
    EXPECT_EQ(half.RfChannel(), channel);
}

class HalvesOnHidraw : public ::testing::TestWithParam<Shape> {};

TEST_P(HalvesOnHidraw, ListedOnceAndConfiguredWhileStreaming) {
    GuestHalf left("Tandemic Glide - Left", GetParam());
    GuestHalf right("Tandemic Glide - Right", GetParam());
    TTandemicProgrammer programmer(SystemHidApi(), SystemSleeper());

    const int count = programmer.EnumerateDevices();
    ASSERT_EQ(count, 2);
    std::vector<std::string> names = programmer.Names;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Tandemic Glide - Left", "Tandemic Glide - Right"}));
    EXPECT_NE(programmer.Paths[0], programmer.Paths[1]);
    for (const auto& path : programmer.Paths) EXPECT_EQ(path.rfind("/dev/hidraw", 0), 0u) << path;

    const auto indexOf = [&](const std::string& name) {
        return static_cast<int>(std::find(programmer.Names.begin(), programmer.Names.end(), name) -
                                programmer.Names.begin());
    };
    ConfigureThroughNode(left, programmer, indexOf("Tandemic Glide - Left"), 1234567);
    // The same while both halves send key and mouse reports on their nodes all the time.
    left.Command("stream on");
    right.Command("stream on");
    ConfigureThroughNode(right, programmer, indexOf("Tandemic Glide - Right"), 9000000);
    ConfigureThroughNode(left, programmer, indexOf("Tandemic Glide - Left"), 1000000);

    // What the kernel handed each half: whole 64-byte reports of ID 1, and nothing else but the
    // keyboard's one-byte LED reports.
    for (GuestHalf* half : {&left, &right}) {
        EXPECT_FALSE(half->OutputReports().empty());
        for (const std::string& report : half->OutputReports()) {
            const bool configuration = report.size() == 128 && report.rfind("01", 0) == 0;
            const bool leds = report.size() == 4;
            EXPECT_TRUE(configuration || leds) << report;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, HalvesOnHidraw,
                         ::testing::Values(Shape::OneInterface, Shape::Split),
                         [](const auto& info) {
                             return info.param == Shape::Split ? std::string("SplitInterfaces")
                                                               : std::string("OneInterface");
                         });

}  // namespace
}  // namespace tandemic::system
