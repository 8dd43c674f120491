// The main window's device runs, "Save to Tandemic Devices" and the firmware update, against
// halves on /dev/uhid: real nodes, real restarts into the boot loader, real pauses.

#include <gtest/gtest.h>

#include <memory>

#include "ClassTandemic.h"
#include "DeviceRuns.h"
#include "DeviceTables.h"
#include "GuestHalf.h"
#include "HidApiTransport.h"
#include "LayoutFixtures.h"
#include "SystemSleeper.h"
#include "UtilsUnit.h"

namespace tandemic::system {
namespace {

struct LoggingWindow : IDeviceRunProgress {
    std::vector<std::string> lines;
    void BeginRun() override {}
    void SetCurrentDevice(const std::string& text) override { lines.push_back("label: " + text); }
    void Progress(const std::string& message, double) override {
        if (!message.empty()) lines.push_back(message);
    }
    void LogLine(const std::string& line) override { lines.push_back(line); }
    void EndRun() override {}
};

struct DeviceRunCheck : ::testing::Test {
    TTandemicProgrammer programmer{SystemHidApi(), SystemSleeper()};
    TDeviceBusy busy;
    LoggingWindow window;
    std::vector<std::string> messages;
    TDeviceRunContext context{programmer, SystemSleeper(), busy, window,
                              [this](const std::string& text) { messages.push_back(text); }};

    std::vector<TDeviceTarget> AllListed() {
        std::vector<TDeviceTarget> targets;
        for (size_t i = 0; i < programmer.Paths.size(); ++i) {
            targets.push_back({programmer.Paths[i], programmer.Names[i]});
        }
        return targets;
    }

    void TearDown() override {
        for (const auto& line : window.lines) std::cout << "  run: " << line << "\n";
        for (const auto& line : messages) std::cout << "  message: " << line << "\n";
    }
};

TEST_F(DeviceRunCheck, SaveWritesEachHalfExactlyItsOwnTables) {
    GuestHalf left("Tandemic Glide - Left", GuestHalf::Shape::OneInterface);
    // One half of each shape: the keyboard interface of a split half must not take the tables.
    GuestHalf right("Tandemic Glide - Right", GuestHalf::Shape::Split);
    TTandemic model;
    model.UserLayouts.push_back(test::PlainKeysLayout(kLayerDefault, 1));
    model.UserLayouts.push_back(test::PlainKeysLayout(kLayerBlue, 2));

    // The halves send key and mouse reports all along, as while someone types and points.
    left.Command("stream on");
    right.Command("stream on");

    const auto result = SaveToDevices(
        context, model, [this] { return std::optional<std::vector<TDeviceTarget>>(AllListed()); });

    EXPECT_EQ(result, TDeviceRunResult::Finished);
    ASSERT_EQ(programmer.Paths.size(), 2u);
    const std::string leftTables = BuildDeviceTables(model, 0, "Tandemic Glide - Left").value();
    const std::string rightTables = BuildDeviceTables(model, 1, "Tandemic Glide - Right").value();
    EXPECT_NE(leftTables, rightTables);
    EXPECT_EQ(left.Block(2), leftTables);
    EXPECT_EQ(right.Block(2), rightTables);
}

// Pages 0..10 blank, a small program, the signature page, the rest blank.
std::string FirmwareImage() {
    std::string image(65536, '\0');
    for (size_t i = 11 * 512; i < 14 * 512; ++i) image[i] = static_cast<char>((i * 13 + 5) & 0xFF);
    const std::string signature = {2, 3, 1, 5, '\xDF', '\x49'};
    std::copy(signature.begin(), signature.end(), image.begin() + 125 * 512 - 6);
    return image;
}

TEST_F(DeviceRunCheck, FirmwareUpdateGoesThroughTheBootLoaderAndVerifiesThePages) {
    GuestHalf half("Tandemic Crest - Right", GuestHalf::Shape::OneInterface);
    ASSERT_EQ(programmer.EnumerateDevices(), 1);
    const std::string image = FirmwareImage();

    EXPECT_EQ(UpdateFirmwareOfDevices(context, AllListed(), BytesToHex(image)),
              TDeviceRunResult::Finished);

    // Back from the boot loader into the firmware, with the new program in its flash.
    EXPECT_TRUE(half.WaitFor("ready bootloader", std::chrono::seconds(1)));
    EXPECT_TRUE(half.WaitFor("ready firmware", std::chrono::seconds(5)));
    const std::string flash = half.Flash();
    ASSERT_EQ(flash.size(), image.size());
    for (int page = 0; page < 128; ++page) {
        const std::string written = flash.substr(static_cast<size_t>(page) * 512, 512);
        const std::string expected = image.substr(static_cast<size_t>(page) * 512, 512);
        // Pages the image leaves blank may stay as they were; every other page is the image's.
        if (expected != std::string(512, '\0')) {
            EXPECT_EQ(written, expected) << "page " << page;
        }
    }
}

}  // namespace
}  // namespace tandemic::system
