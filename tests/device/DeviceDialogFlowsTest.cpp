/*
 * Drives the device dialog flows against simulated halves on a simulated HID bus with a fake
 * clock: the firmware version check, provisioning a blank half, saving and reading the RF channel,
 * and loading and decoding firmware images. The flows report through TDeviceFlowIO, whose two
 * callbacks the fixture records as progress lines and dialog messages, so tests compare exact text
 * in order. After each flow the tests expect no open connection and, where checked, the half back
 * out of configuration mode. Cases that set failure knobs on a half build their own clock, bus and
 * programmer so no knob carries into the next case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "DeviceDialogFlows.h"
#include "DeviceTables.h"
#include "FakeClock.h"
#include "FirmwareImages.h"
#include "SimulatedHalf.h"
#include "TempFolder.h"
#include "UtilsUnit.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

// Members initialise in declaration order, so the bus and programmer can take the clock and bus
// declared above them; reordering them would hand out references to objects not yet built.
struct DeviceFlowTest : ::testing::Test {
    FakeClock clock;
    SimulatedHidBus bus{clock};
    TTandemicProgrammer programmer{bus, clock};
    std::vector<std::string> lines;
    std::vector<std::string> messages;
    // The first callback collects progress lines, the second dialog messages. Neither list is
    // cleared by the fixture, so tests that run several flows check only the tail or counts of
    // lines.
    TDeviceFlowIO io{[this](const std::string& t) { lines.push_back(t); },
                     [this](const std::string& t) { messages.push_back(t); }};

    // Enumerates again before returning Paths, so halves added since the last call are listed.
    std::vector<std::string> paths() {
        programmer.EnumerateDevices();
        return programmer.Paths;
    }
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(DeviceFlowTest, VersionCheckShowsTheHalfsVersion) {
    SimulatedHalf& half = bus.addHalf();
    half.versionMajor = 1;
    half.versionMinor = 1;
    // A successful check opens the half, enters upgrade mode to read the version, leaves it again
    // and closes the device.
    CheckFirmwareVersion(programmer, clock, paths()[0], io);
    EXPECT_EQ(messages, Lines{"Firmware Version: 1.1"});
    EXPECT_EQ(lines, (Lines{"Opening Device", "Opening Device Completed", "Entering Upgrade Mode",
                            "Entering Upgrade Mode Completed", "Exiting - Almost Done", "Done"}));
    EXPECT_FALSE(half.configMode);
    EXPECT_EQ(bus.openConnections(), 0);
}

TEST_F(DeviceFlowTest, VersionCheckFailuresLeaveNoConnection) {
    struct Case {
        const char* what;
        std::function<void(SimulatedHalf&)> knob;
        Lines messages;
    };
    // A failed open, a refused configuration mode and a failure after one write each produce their
    // own message; the last case lets the first write through, so it fails at the version read and
    // shows Error rather than an open error.
    const Case cases[] = {
        // A reason that no rule cures comes without the fix.
        {"no open",
         [](SimulatedHalf& h) {
             h.openFails = true;
             h.openError = EBUSY;
         },
         {"Error opening device\nCannot open /dev/hidraw0: Device or resource busy."}},
        {"no configuration mode",
         [](SimulatedHalf& h) { h.refuseConfigMode = true; },
         {"Error opening device"}},
        {"no version after entering",
         [](SimulatedHalf& h) { h.writesBeforeFailure = 1; },
         {"Firmware Version: Error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock caseClock;
        SimulatedHidBus caseBus{caseClock};
        TTandemicProgrammer caseProgrammer{caseBus, caseClock};
        c.knob(caseBus.addHalf());
        caseProgrammer.EnumerateDevices();
        // Only messages are cleared per case, since each case must report exactly its own message.
        messages.clear();
        CheckFirmwareVersion(caseProgrammer, caseClock, caseProgrammer.Paths[0], io);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(caseBus.openConnections(), 0);
    }
}

TEST_F(DeviceFlowTest, SerialLabel) {
    // The label is TD-, the serial, then -R for right or -L for left; an empty serial leaves the
    // two dashes together.
    EXPECT_EQ(SerialLabelText("A17", true), "TD-A17-R");
    EXPECT_EQ(SerialLabelText("", true), "TD--R");
    EXPECT_EQ(SerialLabelText("1000", false), "TD-1000-L");
}

// Block 1 must equal the configuration built from the model name with its side suffix, the serial,
// the fixed arguments shown and the model's key map. Glide inverts X on the left and Y on the
// right, while Crest on the right inverts neither.
TEST_F(DeviceFlowTest, ProvisioningWritesModelSideInversionAndMap) {
    struct Case {
        std::string model;
        bool right;
        std::string name;
        bool invertX;
        bool invertY;
    };
    const Case cases[] = {
        {"Tandemic Glide", false, "Tandemic Glide - Left", true, false},
        {"Tandemic Glide", true, "Tandemic Glide - Right", false, true},
        {"Tandemic Crest", true, "Tandemic Crest - Right", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock caseClock;
        SimulatedHidBus caseBus{caseClock};
        TTandemicProgrammer caseProgrammer{caseBus, caseClock};
        SimulatedHalf& half = caseBus.addHalf("blank");
        caseProgrammer.EnumerateDevices();
        const std::string serial = SerialLabelText("77", c.right);

        EXPECT_TRUE(ProvisionHalf(caseProgrammer, caseClock, caseProgrammer.Paths,
                                  {c.model, c.right, serial}, io));

        const TKeyMap& map = ModelKeyMap(c.model);
        EXPECT_EQ(half.blocks.at(1),
                  BuildDeviceConfig(c.name, serial, true, 800, 0, c.invertX, c.invertY,
                                    std::string(map.begin(), map.end()), {}));
        // After the fake clock moves on, a fresh enumeration must list the half under its
        // provisioned name.
        caseClock.advance(1000);
        caseProgrammer.EnumerateDevices();
        EXPECT_EQ(caseProgrammer.Names, Lines{c.name});
        EXPECT_EQ(caseBus.openConnections(), 0);
    }
    // lines is shared by all three cases, so only the final refresh step is checked.
    EXPECT_EQ(lines.back(), "Refreshing Device List");
}

// Two ticked paths and an empty list each get their own message, and neither reaches an open call.
TEST_F(DeviceFlowTest, ProvisioningNeedsExactlyOneTickedHalf) {
    bus.addHalf();
    bus.addHalf("Tandemic Glide - Right");
    const Lines all = paths();
    EXPECT_FALSE(ProvisionHalf(programmer, clock, all, {"Tandemic Crest", false, "TD-1-L"}, io));
    EXPECT_FALSE(ProvisionHalf(programmer, clock, {}, {"Tandemic Crest", false, "TD-1-L"}, io));
    EXPECT_EQ(messages, (Lines{"Ensure only 1 device is checked in the list.",
                               "Please check a device from the list"}));
    EXPECT_EQ(bus.openCalls, 0);
}

TEST_F(DeviceFlowTest, ProvisioningWhoseBlockIsCutShortIsNotReportedDone) {
    SimulatedHalf& half = bus.addHalf("Tandemic PCB");
    // The second chunk of the block is refused, so the flow must return false, log the write error
    // once, never log Done, and still refresh the list and close the device.
    half.refuseChunkAt = 2;
    EXPECT_FALSE(
        ProvisionHalf(programmer, clock, paths(), {"Tandemic Glide", false, "TD-1-L"}, io));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Done"), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Error Writing Device Configuration"), 1);
    EXPECT_EQ(messages, Lines{"Error Writing Device Configuration"});
    EXPECT_EQ(lines.back(), "Refreshing Device List");
    EXPECT_EQ(bus.openConnections(), 0);
}

// 2000 seeds must land in 1000000 to 8999999 and give more than 1990 distinct values, and the same
// seed must give the same channel.
TEST_F(DeviceFlowTest, RandomChannelStaysInRangeAndRepeatsPerSeed) {
    std::set<uint32_t> seen;
    for (uint64_t seed = 0; seed < 2000; ++seed) {
        const uint32_t channel = RandomChannel(seed);
        ASSERT_GE(channel, 1000000u);
        ASSERT_LE(channel, 8999999u);
        seen.insert(channel);
    }
    EXPECT_GT(seen.size(), 1990u);
    EXPECT_EQ(RandomChannel(42), RandomChannel(42));
}

TEST_F(DeviceFlowTest, SaveChannelChecksRangeAndSelectionBeforeTouchingAHalf) {
    SimulatedHalf& half = bus.addHalf();
    const Lines ticked = paths();
    const std::string range = "Channel Must be Between: 1000000 and 9000000";
    // Both ends, 1000000 and 9000000, are accepted while 999999 and 9000001 are not; empty and
    // non-numeric text get the same range message. Each accepted value is read back from the half.
    const std::pair<std::string, bool> cases[] = {
        {"999999", false}, {"9000001", false}, {"", false},       {"12ab", false},
        {"1000000", true}, {"9000000", true},  {"4444444", true},
    };
    for (const auto& [text, accepted] : cases) {
        SCOPED_TRACE(text);
        messages.clear();
        EXPECT_EQ(SaveRFChannel(programmer, text, ticked, io), accepted);
        if (accepted) {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(half.rfChannel(), std::stoul(text));
        } else {
            EXPECT_EQ(messages, Lines{range});
        }
    }
    // An empty selection gets its own message and the open count must not move, so the selection
    // is checked before any device is opened.
    const int opened = bus.openCalls;
    messages.clear();
    EXPECT_FALSE(SaveRFChannel(programmer, "1000000", {}, io));
    EXPECT_EQ(messages, Lines{"Please select which devices to update RF Channel"});
    EXPECT_EQ(bus.openCalls, opened);
}

TEST_F(DeviceFlowTest, PairingWritesOneChannelToBothAndAFailingHalfDoesNotStopTheOther) {
    SimulatedHalf& left = bus.addHalf("Tandemic Crest - Left");
    SimulatedHalf& right = bus.addHalf("Tandemic Crest - Right");
    // The unseeded channel is saved as decimal text and must read back identically from both
    // halves.
    const std::string channel = std::to_string(RandomChannel());
    EXPECT_TRUE(SaveRFChannel(programmer, channel, paths(), io));
    EXPECT_EQ(left.rfChannel(), right.rfChannel());
    EXPECT_EQ(std::to_string(left.rfChannel()), channel);
    EXPECT_EQ(lines.back(), "Ready");

    // With the left half refusing configuration mode the save reports one failure but still writes
    // the right half and closes both.
    left.refuseConfigMode = true;
    messages.clear();
    EXPECT_FALSE(SaveRFChannel(programmer, "3000000", paths(), io));
    EXPECT_EQ(messages, Lines{"Failed to Enter Upgrade Mode"});
    EXPECT_EQ(right.rfChannel(), 3000000u);
    EXPECT_EQ(bus.openConnections(), 0);
}

TEST_F(DeviceFlowTest, GetChannelReadsTheHighlightedHalf) {
    SimulatedHalf& half = bus.addHalf();
    half.setRfChannel(8123456);
    // A read logs open, enter, read and close steps, ends on Ready and takes the half back out of
    // configuration mode.
    EXPECT_EQ(GetRFChannel(programmer, paths()[0], io), 8123456u);
    EXPECT_EQ(lines, (Lines{"Opening Device", "Entering Upgrade Mode", "Reading RF Channel",
                            "Closing Device", "Ready"}));
    EXPECT_FALSE(half.configMode);

    // A refused open returns nullopt, and the message carries the half's path, Permission denied
    // and the rules hint.
    half.openFails = true;
    EXPECT_EQ(GetRFChannel(programmer, paths()[0], io), std::nullopt);
    EXPECT_EQ(messages, Lines{"Could not open device\nCannot open " + half.path() +
                              ": Permission denied. Install packaging/70-tandemic.rules, then "
                              "replug the halves."});
    EXPECT_EQ(bus.openConnections(), 0);
}

// Only whole images are offered, ordered by version; every other file of the folder is named
// with the reason it was left out.
TEST(FirmwareImagesTest, FolderOffersWholeImagesByVersionAndTellsWhatItLeftOut) {
    // Builds the hex text of a whole image filled with one byte value.
    const auto image = [](char fill) { return BytesToHex(std::string(kFirmwareImageSize, fill)); };
    TempFolder folder;
    folder.write("firmware/1.10.txt", image('\x0A'));
    folder.write("firmware/1.9.txt", image('\x09') + "\r\n");
    folder.write("firmware/1.0.txt", image('\x00'));
    folder.write("firmware/notes.md", "DD");
    folder.write("firmware/2.0.txt", image('\x20').substr(2));
    folder.write("firmware/2.1.txt", image('\x21') + "0");
    folder.write("firmware/2.2.txt", "ZZ" + image('\x22').substr(2));
    folder.write("firmware/2.3.txt", std::string(kMaxFirmwareFileSize + 1, '0'));
    const TFirmwareImageList list = LoadFirmwareImages(FirmwareFolder(folder.path().string()));
    std::vector<std::string> versions;
    for (const TFirmwareImage& offered : list.Images) versions.push_back(offered.Version);
    // Versions sort by their number parts, so 1.9 comes before 1.10, and the trailing CRLF on 1.9
    // does not keep it out. notes.md is in neither list.
    EXPECT_EQ(versions, (std::vector<std::string>{"1.0", "1.9", "1.10"}));
    EXPECT_EQ(list.Images[2].Hex, image('\x0A'));
    std::vector<std::string> leftOut;
    for (const TFirmwareFileLeftOut& file : list.LeftOut) {
        leftOut.push_back(file.FileName + " " + file.Reason);
    }
    // Each reason is specific: 2.0 lacks its first byte, leaving 65535 of 65536, 2.1 has one extra
    // digit, 2.2 starts with ZZ at byte 0, and 2.3 is one character over kMaxFirmwareFileSize.
    EXPECT_EQ(leftOut,
              (std::vector<std::string>{
                  "2.0.txt is not a whole image: it holds 65535 bytes, not 65536",
                  "2.1.txt is not an image: it ends in half a byte",
                  "2.2.txt is not an image: it holds a character that is not a hex digit (at "
                  "byte 0)",
                  "2.3.txt is too large for an image (1024 KiB)"}));
    // A folder that does not exist gives two empty lists rather than an error.
    const TFirmwareImageList none = LoadFirmwareImages(folder.path().string() + "/none/");
    EXPECT_TRUE(none.Images.empty());
    EXPECT_TRUE(none.LeftOut.empty());
}

TEST(FirmwareImagesTest, DecodeAcceptsOnlyAWholeImage) {
    std::string image(65536, '\0');
    // Multiplying by 7 makes neighbouring bytes differ, wrapping every 256, so a decoder that
    // dropped or reordered bytes would not match.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
    const std::string hex = BytesToHex(image);
    EXPECT_EQ(DecodeFirmwareImage(hex), image);
    // Whitespace and line breaks anywhere are skipped and lower-case digits decoded; one byte
    // short or over, a non-hex first digit and empty text are all refused.
    EXPECT_EQ(DecodeFirmwareImage("  " + hex.substr(0, 64) + "\r\n" + hex.substr(64) + "\n"),
              image);
    std::string lower = hex;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(DecodeFirmwareImage(lower), image);
    EXPECT_EQ(DecodeFirmwareImage(hex.substr(2)), std::nullopt);
    EXPECT_EQ(DecodeFirmwareImage(hex + "00"), std::nullopt);
    EXPECT_EQ(DecodeFirmwareImage("Z" + hex.substr(1)), std::nullopt);
    EXPECT_EQ(DecodeFirmwareImage(""), std::nullopt);
}
