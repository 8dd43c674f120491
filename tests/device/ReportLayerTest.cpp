/*
 * Checks the programmer's report layer through a ScriptedProgrammer, whose hid fake records each
 * write, each read's time-out and the library's init, open and exit calls, and whose clock fake
 * counts waited milliseconds and pauses. Writes become one 64-byte report: a command as it is, a
 * packet behind a four-byte header ending in its length. Reads skip keyboard and mouse reports and
 * wait 250 ms for a chunk. Data reports are picked by id 03 and a length byte and joined into
 * packets. Opening, closing and the choice of one configuration node per half are checked last.
 */
#include <gtest/gtest.h>

#include "ByteText.h"
#include "ReportDescriptors.h"
#include "ScriptedProgrammer.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

struct ReportLayerTest : ::testing::Test, ScriptedProgrammer {
    void open() { ASSERT_TRUE(OpenAndForget()); }
};

TEST_F(ReportLayerTest, CommandsAndPacketsBecomeOneZeroFilled64ByteReport) {
    open();
    const std::string longest(64, '\x01');
    struct Case {
        bool packet;
        std::string input;
        bool sent;
        std::string report;  // empty: nothing written
    };
    // A command of up to 64 bytes is zero-filled to 64, and 65 are refused with nothing written. A
    // packet gets 01 01 00 and its length in front, so 11 bytes give length 0B, at most 60 (0x3C)
    // fit, and 61 are refused.
    const Case cases[] = {
        {false, Bytes("01 02"), true, Padded(Bytes("01 02"))},
        {false, "", true, Padded("")},
        {false, longest, true, longest},
        {false, longest + "x", false, ""},
        {true, Bytes("0A 0B 0C 0D 0E 0F 10 11 12 13 14"), true,
         Padded(Bytes("01 01 00 0B 0A 0B 0C 0D 0E 0F 10 11 12 13 14"))},
        {true, "", true, Padded(Bytes("01 01 00 00"))},
        {true, std::string(60, '\x7F'), true, Bytes("01 01 00 3C") + std::string(60, '\x7F')},
        {true, std::string(61, '\x7F'), false, ""},
    };
    for (const auto& c : cases) {
        // The fixture's fake serves every case, so its writes are cleared before each.
        hid.writes.clear();
        const bool sent =
            c.packet ? programmer.SendPacket(c.input) : programmer.SendCommand(c.input);
        EXPECT_EQ(sent, c.sent) << Spaced(c.input);
        if (c.report.empty()) {
            EXPECT_TRUE(hid.writes.empty()) << Spaced(c.input);
        } else {
            ASSERT_EQ(hid.writes.size(), 1u);
            EXPECT_EQ(Spaced(hid.writes[0]), Spaced(c.report));
        }
    }
}

TEST_F(ReportLayerTest, FailedWriteIsReportedAsFailure) {
    open();
    // Every write from the first one on fails.
    hid.failWritesFrom = 0;
    EXPECT_FALSE(programmer.SendCommand(Bytes("01 02")));
    EXPECT_FALSE(programmer.SendPacket(Bytes("01")));
}

TEST_F(ReportLayerTest, NothingTalksToTheDeviceWhileClosed) {
    EXPECT_FALSE(programmer.SendCommand(Bytes("01 02")));
    EXPECT_FALSE(programmer.SendPacket(Bytes("01")));
    EXPECT_EQ(programmer.ReadChunk(), "");
    EXPECT_EQ(programmer.ReadDataReport(), "");
    EXPECT_EQ(programmer.ReadPacket(0), "");
    EXPECT_TRUE(hid.writes.empty());
    EXPECT_TRUE(hid.readTimeouts.empty());
    // The clock is still at 0, so no read waited either.
    EXPECT_EQ(clock.nowMs(), 0);
}

TEST_F(ReportLayerTest, ReadChunkReturnsTheReportOrNothingAfter250ms) {
    open();
    // Queued with exact, the chunk comes back at its own four bytes instead of zero-filled to 64.
    hid.queueReport(Bytes("02 01 02 03"), /*exact=*/true);
    EXPECT_EQ(programmer.ReadChunk(), Bytes("02 01 02 03"));

    const auto before = clock.nowMs();
    EXPECT_EQ(programmer.ReadChunk(), "");
    // With nothing queued, the read waits its whole 250 ms time-out and gives an empty chunk.
    EXPECT_EQ(clock.nowMs() - before, 250);

    // A -1 result, a read error, also gives an empty chunk.
    hid.queueResult(-1);
    EXPECT_EQ(programmer.ReadChunk(), "");
}

TEST_F(ReportLayerTest, KeyboardAndMouseReportsAreDroppedWithinTheSameRead) {
    open();
    hid.queueReport(Bytes("01 00 00 04"));  // a key report on the same node
    hid.queueReport(Bytes("05 01 02"));     // a mouse report
    hid.queueReport(Bytes("02 01 02"));
    // The id 01 and id 05 reports are skipped inside one ReadChunk call, and the id 02 report
    // after them is returned.
    EXPECT_EQ(programmer.ReadChunk(), Padded(Bytes("02 01 02")));

    // Nothing but noise, then silence: still a single 250 ms wait.
    hid.queueReport(Bytes("01 00 00 05"));
    const auto before = clock.nowMs();
    EXPECT_EQ(programmer.ReadChunk(), "");
    EXPECT_EQ(clock.nowMs() - before, 250);
}

struct DataReportCase {
    const char* name;
    std::vector<std::string> script;  // "T" a time-out, "E" an error, else a report in hex
    std::string payload;              // in hex
    // The number of read calls, counted by the time-outs the fake recorded.
    size_t reads;
};

TEST_F(ReportLayerTest, ReadDataReportBounds) {
    std::vector<std::string> wrongIds(150, "02 01 06");
    std::vector<std::string> wrongThenData(100, "02 01 06");
    wrongThenData.push_back("03 01 AB");
    std::vector<std::string> zeroLengths(150, "03 00");

    // ReadDataReport returns the bytes after the length byte of the first id 03 report with a
    // non-zero length. A time-out ends it at once with nothing, an error only costs a read, and
    // after 101 reads without data it gives up; 100 wrong ids and then data still succeed at read
    // 101.
    const DataReportCase cases[] = {
        {"data report", {"03 05 0A 0B 0C 0D 0E"}, "0A 0B 0C 0D 0E", 1},
        {"reply then data", {"02 01 02", "03 02 11 22"}, "11 22", 2},
        {"zero length then data", {"03 00", "03 01 33"}, "33", 2},
        {"time-out ends at once", {"T", "03 01 33"}, "", 1},
        {"wrong id then time-out", {"02 01 02", "T"}, "", 2},
        {"error is counted, reading goes on", {"E", "03 01 44"}, "44", 2},
        {"wrong ids stop after 101 reads", wrongIds, "", 101},
        {"data at the 101st read", wrongThenData, "AB", 101},
        {"zero lengths stop after 101 reads", zeroLengths, "", 101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A rig of its own for each case, so script steps left unread cannot reach the next case.
        ScriptedProgrammer rig;
        ASSERT_TRUE(rig.OpenAndForget());
        for (const auto& step : c.script) {
            if (step == "T") {
                rig.hid.queueResult(0);
            } else if (step == "E") {
                rig.hid.queueResult(-1);
            } else {
                rig.hid.queueReport(Bytes(step));
            }
        }
        EXPECT_EQ(Spaced(rig.programmer.ReadDataReport()), c.payload);
        EXPECT_EQ(rig.hid.readTimeouts.size(), c.reads);
    }
}

TEST_F(ReportLayerTest, ReadDataReportCutsAtTheBufferAndNeverReturnsStaleBytes) {
    open();
    hid.queueReport(Bytes("03 FF") + std::string(62, '\x55'));
    // Length FF is cut to the 62 bytes a 64-byte report holds after its id and length.
    EXPECT_EQ(programmer.ReadDataReport(), std::string(62, '\x55'));

    // A short report after a full one: the bytes it does not carry read as zero.
    hid.queueReport(Bytes("02") + std::string(63, '\xAA'));
    // Length 04 but only two bytes carried: the other two read as 00, not as the AA bytes of the
    // full report read just before.
    hid.queueReport(Bytes("03 04 01 02"), /*exact=*/true);
    EXPECT_EQ(Spaced(programmer.ReadDataReport()), "01 02 00 00");
}

TEST_F(ReportLayerTest, ReadPacketJoinsDataReportsUntilEnough) {
    open();
    hid.queueReport(Bytes("03 04 04 0E 04 01"));
    hid.queueReport(Bytes("03 03 4C FC 00"));
    hid.queueReport(Bytes("03 01 99"));  // not needed
    // The two parts give 4 + 3 = 7 bytes in two reads, and the third report is left queued for the
    // next call.
    EXPECT_EQ(Spaced(programmer.ReadPacket(0)), "04 0E 04 01 4C FC 00");
    EXPECT_EQ(hid.readTimeouts.size(), 2u);

    // Stops at an empty part.
    hid.queueResult(0);
    // Expecting 3, the call takes the leftover 99, and then the time-out gives an empty part that
    // ends it at one byte.
    EXPECT_EQ(Spaced(programmer.ReadPacket(3)), "99");

    // Stops once more than 64 bytes came, whatever was expected.
    for (int i = 0; i < 3; ++i) hid.queueReport(Bytes("03 3E") + std::string(62, '\x01'));
    // Two parts of 62 bytes make 124, more than 64, so the call stops with the third report still
    // queued although 200 were expected.
    EXPECT_EQ(programmer.ReadPacket(200).size(), 124u);
}

TEST_F(ReportLayerTest, OpenPausesDrainsAndRefusesASecondOpen) {
    hid.queueReport(Bytes("02 09"));
    ASSERT_TRUE(programmer.OpenDevicePath("/dev/hidraw0"));
    EXPECT_TRUE(programmer.IsOpen());
    // Opening pauses 1000 ms and then 100 ms, and the queued 02 09 is taken by one of the three
    // drain reads.
    EXPECT_EQ(clock.pauses, (std::vector<int>{1000, 100}));
    EXPECT_EQ(hid.readTimeouts.size(), 3u) << "three drain reads";
    EXPECT_EQ(hid.initCalls, 1);

    clock.pauses.clear();
    // A second open is refused before the library opens anything or pauses, and the first
    // connection stays open.
    EXPECT_FALSE(programmer.OpenDevicePath("/dev/hidraw1"));
    EXPECT_EQ(hid.openCalls, 1);
    EXPECT_TRUE(clock.pauses.empty());
    EXPECT_TRUE(programmer.IsOpen());

    programmer.CloseDevice();
    EXPECT_FALSE(programmer.IsOpen());
    EXPECT_FALSE(hid.connectionOpen);
    programmer.CloseDevice();
    EXPECT_EQ(hid.exitCalls, 2) << "closing twice shuts the library down twice";
}

TEST_F(ReportLayerTest, OpenFailures) {
    hid.openFails = true;
    EXPECT_FALSE(programmer.OpenDevicePath("/dev/hidraw0"));
    EXPECT_FALSE(programmer.IsOpen());
    // init ran even though the open failed.
    EXPECT_EQ(hid.initCalls, 1);

    hid.openFails = false;
    hid.initFails = true;
    EXPECT_FALSE(programmer.OpenDevicePath("/dev/hidraw0"));
    // openCalls is still 1 from the first attempt: with init failing, no open is tried.
    EXPECT_EQ(hid.openCalls, 1) << "no open without the library";

    // No enumeration has run, so Paths is empty and index 0 is out of range, as is -1.
    EXPECT_FALSE(programmer.OpenDeviceIndex(0)) << "no paths listed";
    EXPECT_FALSE(programmer.OpenDeviceIndex(-1));
}

// Every listing gets product id 0x8D33; the vendor id defaults to 0x10C4, and 0x1234 marks another
// vendor's device. A missing descriptor models one that could not be read.
THidDeviceInfo entry(std::string path, std::string product,
                     std::optional<std::string> descriptor = std::nullopt, uint16_t vid = 0x10C4) {
    THidDeviceInfo info;
    info.path = std::move(path);
    info.vendorId = vid;
    info.productId = 0x8D33;
    info.product = std::move(product);
    info.reportDescriptor = std::move(descriptor);
    return info;
}

// Each half is listed once, by the node that takes the configuration reports: the one whose
// report descriptor has a fourth top-level collection, whichever way the half splits its
// interfaces; a boot loader on any node.
TEST_F(ReportLayerTest, EnumerateSelectsTheConfigurationNodeOfEachHalfOnce) {
    const std::string split = KeyboardMouseInterfaceDescriptor();
    const std::string config = ConfigurationInterfaceDescriptor();
    const std::string whole = OneInterfaceHalfDescriptor();
    hid.devices = {
        // Two halves with a keyboard/mouse interface and a configuration interface; hidapi lists
        // a node once per collection.
        entry("/dev/hidraw0", "Tandemic Crest - Left", split),
        entry("/dev/hidraw0", "Tandemic Crest - Left", split),
        entry("/dev/hidraw1", "Tandemic Crest - Left", config),
        entry("/dev/hidraw1", "Tandemic Crest - Left", config),
        entry("/dev/hidraw2", "Tandemic Crest - Right", split),
        entry("/dev/hidraw3", "Tandemic Crest - Right", config),
        // A half with one interface of four collections.
        entry("/dev/hidraw4", "Tandemic Glide - Left", whole),
        entry("/dev/hidraw4", "Tandemic Glide - Left", whole),
        // A half in its boot loader, and another vendor's.
        entry("/dev/hidraw5", "Tandemic Glide - Right - UPGRADE", BootLoaderDescriptor()),
        entry("/dev/hidraw6", "Tandemic Crest - Left", whole, 0x1234),
        entry("/dev/hidraw7", "Other - Upgrade", BootLoaderDescriptor(), 0x1234),
        // Windows lists one path per collection; the fourth takes the reports.
        entry(R"(\\?\hid#vid_10c4&pid_8d33&col01#1{a})", "Tandemic Glide - Left"),
        entry(R"(\\?\hid#vid_10c4&pid_8d33&col04#1{a})", "Tandemic Glide - Left"),
        // A node whose descriptor could not be read is offered rather than hidden.
        entry("/dev/hidraw9", "Tandemic Crest - Right"),
    };
    // Seven nodes: hidraw1 and hidraw3 by their configuration descriptors, hidraw4 by its four
    // collections, hidraw5 and hidraw7 as boot loaders, the col04 path and hidraw9 with no
    // descriptor. Repeated listings of one node count once, and hidraw6, another vendor's node
    // that is no boot loader, is left out.
    EXPECT_EQ(programmer.EnumerateDevices(), 7);
    EXPECT_EQ(programmer.Paths,
              (std::vector<std::string>{
                  "/dev/hidraw1", "/dev/hidraw3", "/dev/hidraw4", "/dev/hidraw5", "/dev/hidraw7",
                  R"(\\?\hid#vid_10c4&pid_8d33&col04#1{a})", "/dev/hidraw9"}));
    // Names line up with Paths, index for index.
    EXPECT_EQ(programmer.Names,
              (std::vector<std::string>{"Tandemic Crest - Left", "Tandemic Crest - Right",
                                        "Tandemic Glide - Left", "Tandemic Glide - Right - UPGRADE",
                                        "Other - Upgrade", "Tandemic Glide - Left",
                                        "Tandemic Crest - Right"}));

    hid.devices.clear();
    // An empty listing also clears the Paths and Names of the earlier call.
    EXPECT_EQ(programmer.EnumerateDevices(), 0);
    EXPECT_TRUE(programmer.Paths.empty());
    EXPECT_TRUE(programmer.Names.empty());
}

}  // namespace
