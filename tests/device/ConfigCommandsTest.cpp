/*
 * Checks TTandemicProgrammer's configuration commands in two ways. ConfigCommandsTest combines a
 * gtest fixture with ScriptedProgrammer: it queues replies on hid, then compares the reports
 * written, the clock pauses, the connection state and the lines sent to the address-write log. The
 * table-driven tests build a fresh ScriptedProgrammer rig per case, so no case sees another's
 * queued replies or writes. SimulatedConfigTest puts a SimulatedHalf on a SimulatedHidBus and runs
 * whole flows while toggling its failure knobs. Hex text goes through Bytes, Padded and Spaced, so
 * reports compare as spaced hex.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ByteText.h"
#include "ClassTandemicProgrammer.h"
#include "FakeClock.h"
#include "RFChannelCodec.h"
#include "ScriptedProgrammer.h"
#include "SimulatedHalf.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

// Inheriting ScriptedProgrammer makes hid, clock and programmer direct members. The log hook
// captures this, so TearDown removes it before the fixture and its log vector are gone.
struct ConfigCommandsTest : ::testing::Test, ScriptedProgrammer {
    std::vector<std::string> log;

    void SetUp() override {
        SetAddressWriteLog([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override { SetAddressWriteLog(nullptr); }

    // An ASSERT inside a helper only leaves the helper, so a failed open does not stop the calling
    // test.
    void open() { ASSERT_TRUE(OpenAndForget()); }
    // Every written report as spaced hex, in the order it was sent.
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (const auto& w : hid.writes) out.push_back(Spaced(w));
        return out;
    }
};

// One row of the command table. With an empty reply nothing is queued. With a leading "=" the rest
// is queued with exact set to true; otherwise it is queued without exact. The command is compared
// after Padded. closedAfter expects both the programmer and the hid connection closed. pauses is
// the exact list of clock pauses.
struct CommandCase {
    const char* name;
    std::function<std::string(TTandemicProgrammer&)> run;  // the result as text
    std::string reply;                                     // hex; "" no reply; "=" prefix exact
    std::string command;                                   // hex, before zero fill
    std::string result;
    bool closedAfter;
    std::vector<int> pauses;
};

// Turns a bool into text, so every row's result compares as a string, including the "-" of the
// void reads and the version text.
std::string b(bool value) { return value ? "true" : "false"; }

TEST_F(ConfigCommandsTest, EachCommandSendsItsBytesAndChecksItsReply) {
    const auto enter = [](TTandemicProgrammer& p) { return b(p.EnterUpgradeMode()); };
    const auto restart = [](TTandemicProgrammer& p) { return b(p.EnterFirmwareUpgradeMode()); };
    const auto exitMode = [](TTandemicProgrammer& p) { return b(p.ExitUpgradeMode()); };
    const auto reset = [](TTandemicProgrammer& p) { return b(p.ResetDevice()); };
    const auto leave = [](TTandemicProgrammer& p) { return b(p.ExitFirmwareUpgradeMode()); };
    const auto info = [](TTandemicProgrammer& p) {
        p.ReadDeviceInfo();
        return std::string("-");
    };
    const auto version = [](TTandemicProgrammer& p) { return p.ReadFirmwareVersion(); };
    const auto information = [](TTandemicProgrammer& p) {
        p.ReadDeviceInformation();
        return std::string("-");
    };
    // E.g. "enter, short reply" queues exactly the two bytes 02 01. The call must then return
    // "false", yet still send 01 02, stay open and pause 10 once.
    const CommandCase cases[] = {
        {"enter, accepted", enter, "02 01 02", "01 02", "true", false, {10}},
        {"enter, already in mode", enter, "02 02 02", "01 02", "true", false, {10}},
        {"enter, refused", enter, "02 01 03", "01 02", "false", false, {10}},
        {"enter, no reply", enter, "", "01 02", "false", false, {10}},
        {"enter, short reply", enter, "=02 01", "01 02", "false", false, {10}},
        {"restart into boot loader", restart, "02 01 02", "01 03", "true", true, {10}},
        {"restart refused", restart, "02 00 00", "01 03", "false", true, {10}},
        {"exit, answered", exitMode, "02 01 01", "01 01", "true", false, {10}},
        {"exit, no reply", exitMode, "", "01 01", "false", false, {10}},
        {"reset", reset, "02 01 08", "01 08", "true", true, {}},
        {"reset, no reply", reset, "", "01 08", "true", true, {}},
        {"leave boot loader", leave, "02 01 08", "01 08", "true", true, {}},
        {"device info", info, "02 01 01", "01 01", "-", true, {}},
        {"version", version, "02 01 04 01 02 01 0A", "01 04 01", "1.10", false, {}},
        {"version, wrong byte 4", version, "02 01 04 01 03 01 0A", "01 04 01", "", false, {}},
        {"version, too short", version, "=02 01 04 01 02 01", "01 04 01", "", false, {}},
        {"device information", information, "02 01 05", "01 05 01 37", "-", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig per row, already open, with nothing carried over from earlier rows.
        ScriptedProgrammer rig;
        ASSERT_TRUE(rig.OpenAndForget());
        if (!c.reply.empty()) {
            const bool exact = c.reply[0] == '=';
            rig.hid.queueReport(Bytes(exact ? c.reply.substr(1) : c.reply), exact);
        }
        // Exit calls are counted from this point, so the ones made while opening don't count.
        const int exitsBefore = rig.hid.exitCalls;
        EXPECT_EQ(c.run(rig.programmer), c.result);
        // Each command is a single report, whatever reply does or doesn't come.
        ASSERT_EQ(rig.hid.writes.size(), 1u);
        EXPECT_EQ(Spaced(rig.hid.writes[0]), Spaced(Padded(Bytes(c.command))));
        EXPECT_EQ(rig.programmer.IsOpen(), !c.closedAfter);
        EXPECT_EQ(rig.hid.connectionOpen, !c.closedAfter);
        EXPECT_EQ(rig.clock.pauses, c.pauses);
        if (c.closedAfter && c.command == "01 08") {
            EXPECT_EQ(rig.hid.exitCalls - exitsBefore, 2) << "the reset closes twice";
        }
    }
}

// The fixture's programmer is never opened here, so every command must fail or give an empty or
// zero result without writing a report or waiting on a read.
TEST_F(ConfigCommandsTest, NoCommandGoesOutWhileClosed) {
    EXPECT_FALSE(programmer.EnterUpgradeMode());
    EXPECT_FALSE(programmer.EnterFirmwareUpgradeMode());
    EXPECT_FALSE(programmer.ExitUpgradeMode());
    EXPECT_FALSE(programmer.ResetDevice());
    EXPECT_FALSE(programmer.ExitFirmwareUpgradeMode());
    programmer.ReadDeviceInfo();
    EXPECT_EQ(programmer.ReadFirmwareVersion(), "");
    programmer.ReadDeviceInformation();
    EXPECT_FALSE(programmer.WriteBlock(2, "abc"));
    EXPECT_EQ(programmer.ReadFromAddress(kRFChannelAddress, 3), "");
    EXPECT_EQ(programmer.ReadRFChannel(), 0u);
    EXPECT_TRUE(hid.writes.empty());
    EXPECT_TRUE(hid.readTimeouts.empty());
}

// Byte i is the low eight bits of i*13+1, e.g. byte 20 is 261, which wraps to 5, so a slice taken
// from the wrong offset shows up in the comparison.
std::string blockData(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 13 + 1);
    return data;
}

TEST_F(ConfigCommandsTest, WriteBlockChunksBy60AndAcknowledgesEveryChunk) {
    struct Case {
        size_t size;
        std::vector<size_t> chunks;
    };
    // E.g. 226 is 3×60+46, 831 is 13×60+51 and 1065 is 17×60+45. A size of 0 sends only the
    // opening report and still succeeds.
    const Case cases[] = {
        {0, {}},
        {1, {1}},
        {60, {60}},
        {61, {60, 1}},
        {226, {60, 60, 60, 46}},
        {831, {60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 51}},
        {1065, {60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 45}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        ScriptedProgrammer rig;
        ASSERT_TRUE(rig.OpenAndForget());
        // One acknowledgement for the opening report plus one per chunk, hence the loop runs to
        // chunks.size() inclusive.
        for (size_t i = 0; i <= c.chunks.size(); ++i) rig.hid.queueReport(Bytes("02 01 07"));

        const std::string data = blockData(c.size);
        EXPECT_TRUE(rig.programmer.WriteBlock(2, data));

        // The opening report comes first. Each chunk follows as a three-byte header, then one
        // length byte, then its slice of the data, padded.
        std::vector<std::string> expected{Padded(Bytes("01 06 02"))};
        size_t position = 0;
        for (size_t n : c.chunks) {
            expected.push_back(
                Padded(Bytes("01 07 02") + static_cast<char>(n) + data.substr(position, n)));
            position += n;
        }
        ASSERT_EQ(rig.hid.writes.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(Spaced(rig.hid.writes[i]), Spaced(expected[i])) << "report " << i;
        }
        // One pause of 5 after each chunk and none after the opening report; e.g. 226 bytes give
        // four pauses.
        EXPECT_EQ(rig.clock.pauses, std::vector<int>(c.chunks.size(), 5));
    }
}

// One programmer serves every scenario. hid.writes is cleared between them while the connection
// stays open, so each count covers only its own scenario.
TEST_F(ConfigCommandsTest, WriteBlockCutShortReportsFailure) {
    // The second chunk is refused: the third never goes out.
    open();
    hid.queueReport(Bytes("02 01 06"));
    hid.queueReport(Bytes("02 01 07"));
    // This third reply carries 00 where the others carry 01: it answers the second chunk, so the
    // writes stop at three: opening, chunk one, chunk two.
    hid.queueReport(Bytes("02 00 07"));
    EXPECT_FALSE(programmer.WriteBlock(1, blockData(226)));
    EXPECT_EQ(hid.writes.size(), 3u);

    // No reply to a chunk.
    hid.writes.clear();
    // Only the opening is acknowledged, so chunk one goes out unanswered: two writes and a
    // failure.
    hid.queueReport(Bytes("02 01 06"));
    EXPECT_FALSE(programmer.WriteBlock(1, blockData(10)));
    EXPECT_EQ(hid.writes.size(), 2u);

    // A one-byte reply cannot carry the status.
    hid.writes.clear();
    hid.queueReport(Bytes("02 01 06"));
    hid.queueReport(Bytes("02"), /*exact=*/true);
    EXPECT_FALSE(programmer.WriteBlock(1, blockData(10)));

    // A chunk that does not go out, though a stale acknowledgement waits.
    hid.writes.clear();
    hid.failWritesFrom = 1;
    hid.queueReport(Bytes("02 01 06"));
    hid.queueReport(Bytes("02 01 07"));
    EXPECT_FALSE(programmer.WriteBlock(1, blockData(10)));

    // The opening command does not go out.
    hid.writes.clear();
    hid.failWritesFrom = 0;
    // An empty block, which succeeds with one report when that report goes out, fails here because
    // its opening write fails.
    EXPECT_FALSE(programmer.WriteBlock(1, ""));
}

TEST_F(ConfigCommandsTest, WriteToAddressSendsAnHciPacketAndWantsTheExactConfirmation) {
    open();
    // The log line expected below is the address in upper-case hex, then this reply from its third
    // byte on.
    hid.queueReport(Bytes("03 07 04 0E 04 01 4C FC 00"));
    EXPECT_TRUE(programmer.WriteToAddress(0xFF00731C, Bytes("0F 42 40"), true));
    ASSERT_EQ(hid.writes.size(), 1u);
    EXPECT_EQ(Spaced(hid.writes[0]),
              Spaced(Padded(Bytes("01 01 00 0B 01 4C FC 07 1C 73 00 FF 0F 42 40"))));
    // A pause of 35, then one of 5, around the confirmed write.
    EXPECT_EQ(clock.pauses, (std::vector<int>{35, 5}));
    EXPECT_EQ(log, (std::vector<std::string>{"Write Confirmation: FF00731C 040E04014CFC00"}));

    struct Case {
        std::vector<std::string> replies;
        const char* line;
    };
    // A nonzero last byte, one extra byte, or no reply at all each count as unconfirmed and log
    // the same line.
    const Case refused[] = {
        {{"03 07 04 0E 04 01 4C FC 01"}, "Write Failed - No Confirmation"},
        {{"03 08 04 0E 04 01 4C FC 00 00"}, "Write Failed - No Confirmation"},
        {{}, "Write Failed - No Confirmation"},
    };
    for (const auto& c : refused) {
        log.clear();
        for (const auto& r : c.replies) hid.queueReport(Bytes(r));
        EXPECT_FALSE(programmer.WriteToAddress(0xFF00731C, Bytes("0F 42 40"), true));
        EXPECT_EQ(log, (std::vector<std::string>{c.line}));
    }

    // Without confirmation nothing is read.
    hid.readTimeouts.clear();
    EXPECT_TRUE(programmer.WriteToAddress(0x12345678, Bytes("AA"), false));
    EXPECT_TRUE(hid.readTimeouts.empty());

    // 52 data bytes fit; 53 would overrun the report and go nowhere.
    hid.writes.clear();
    EXPECT_TRUE(programmer.WriteToAddress(1, std::string(52, 'x'), false));
    // Only the first eight bytes are compared; the 52 data bytes follow the address.
    EXPECT_EQ(Spaced(hid.writes.at(0).substr(0, 8)), "01 01 00 3C 01 4C FC 38");
    hid.writes.clear();
    log.clear();
    EXPECT_FALSE(programmer.WriteToAddress(1, std::string(53, 'x'), false));
    EXPECT_TRUE(hid.writes.empty());
    EXPECT_EQ(log, (std::vector<std::string>{"Write Failed"})) << "the refusal shows in the log";

    log.clear();
    // The very first write fails, so the call fails before any confirmation is read and logs only
    // the plain failure line.
    hid.failWritesFrom = 0;
    EXPECT_FALSE(programmer.WriteToAddress(1, "x", true));
    EXPECT_EQ(log, (std::vector<std::string>{"Write Failed"}));
}

// Unlike the other commands, the closed programmer still writes a failure line to the address log.
TEST_F(ConfigCommandsTest, WriteToAddressOnAClosedProgrammerLogsTheFailure) {
    EXPECT_FALSE(programmer.WriteToAddress(0xFF00731C, "abc", true));
    EXPECT_EQ(log, (std::vector<std::string>{"Write Failed"}));
    EXPECT_TRUE(hid.writes.empty());
}

TEST_F(ConfigCommandsTest, ReadFromAddressSkipsTheEventHeader) {
    open();
    // The reply carries nine bytes before the data, so three data bytes come back.
    hid.queueReport(Bytes("03 0A 04 0E 07 01 4D FC 00 0F 42 40"));
    EXPECT_EQ(Spaced(programmer.ReadFromAddress(0xFF00731C, 3)), "0F 42 40");
    EXPECT_EQ(Spaced(hid.writes.at(0)),
              Spaced(Padded(Bytes("01 01 00 09 01 4D FC 05 1C 73 00 FF 03"))));
    EXPECT_EQ(clock.pauses, (std::vector<int>{3}));

    // One byte short, so only the two bytes present come back.
    hid.queueReport(Bytes("03 09 04 0E 07 01 4D FC 00 0F 42"));
    EXPECT_EQ(Spaced(programmer.ReadFromAddress(0xFF00731C, 3)), "0F 42");
    // The reply ends at a nonzero status byte, with no data, and the read gives an empty string.
    hid.queueReport(Bytes("03 07 04 0E 04 01 4D FC 0C"));
    EXPECT_EQ(programmer.ReadFromAddress(0xFF00731C, 3), "");
}

// Each row's reports arrive in the order listed. Only a reply whose bytes read 4D FC with status
// 00 counts for the read; one with 4C FC is skipped, whether it comes in its own report or ahead
// in the same one. When nothing fitting arrives, the read gives 0.
TEST_F(ConfigCommandsTest, AnAddressedReadTakesOnlyTheReplyToTheRead) {
    open();
    struct Case {
        const char* name;
        std::vector<std::string> reports;  // hex, in the order they come
        uint32_t channel;                  // 0: no channel read
    };
    const Case cases[] = {
        {"its own reply", {"03 0A 04 0E 07 01 4D FC 00 5B 8D 80"}, 6000000},
        {"a late write confirmation first",
         {"03 07 04 0E 04 01 4C FC 00", "03 0A 04 0E 07 01 4D FC 00 5B 8D 80"},
         6000000},
        {"both in one report",
         {"03 11 04 0E 04 01 4C FC 00 04 0E 07 01 4D FC 00 5B 8D 80"},
         6000000},
        {"a longer late reply first",
         {"03 0C 04 0E 09 01 4C FC 00 11 22 33 44 55", "03 0A 04 0E 07 01 4D FC 00 5B 8D 80"},
         6000000},
        {"only a late reply", {"03 0A 04 0E 07 01 4C FC 00 5B 8D 80"}, 0},
        {"the read failed", {"03 0A 04 0E 07 01 4D FC 12 5B 8D 80"}, 0},
        {"another event", {"03 0A 04 0F 07 01 4D FC 00 5B 8D 80"}, 0},
        {"no event", {"03 0A 05 0E 07 01 4D FC 00 5B 8D 80"}, 0},
    };
    for (const Case& c : cases) {
        for (const std::string& report : c.reports) hid.queueReport(Bytes(report));
        EXPECT_EQ(programmer.ReadRFChannel(), c.channel) << c.name;
        // Whatever was not taken is not left for the next exchange.
        hid.queueReport(Bytes("03 0A 04 0E 07 01 4D FC 00 0F 42 40"));
        // 0F 42 40 is 1000000 in the codec's byte order.
        EXPECT_EQ(programmer.ReadRFChannel(), 1000000u) << c.name << ", then a clean read";
    }
}

TEST_F(ConfigCommandsTest, RadioChannelRangeAndReadBack) {
    open();
    struct Case {
        uint32_t channel;
        std::string bytes;  // "" when nothing may be sent
    };
    // Only 1000000 through 9000000 inclusive may be sent; both ends, values just outside them, 0
    // and the largest uint32_t are all checked.
    const Case cases[] = {
        {999999, ""},     {9000001, ""},         {0, ""},
        {0xFFFFFFFF, ""}, {1000000, "0F 42 40"}, {9000000, "89 54 40"},
    };
    for (const auto& c : cases) {
        hid.writes.clear();
        if (!c.bytes.empty()) hid.queueReport(Bytes("03 07 04 0E 04 01 4C FC 00"));
        EXPECT_EQ(programmer.WriteRFChannel(c.channel), !c.bytes.empty()) << c.channel;
        if (c.bytes.empty()) {
            EXPECT_TRUE(hid.writes.empty());
        } else {
            ASSERT_EQ(hid.writes.size(), 1u);
            // The channel bytes sit after the eight-byte header and the four address bytes, at
            // offsets 12 to 14.
            EXPECT_EQ(Spaced(hid.writes[0].substr(12, 3)), c.bytes);
        }
    }

    hid.queueReport(Bytes("03 0A 04 0E 07 01 4D FC 00 89 54 40"));
    EXPECT_EQ(programmer.ReadRFChannel(), 9000000u);
    hid.queueReport(Bytes("03 09 04 0E 07 01 4D FC 00 89 54"));
    EXPECT_EQ(programmer.ReadRFChannel(), 0u) << "fewer than 10 bytes";
}

// BytesToChannel takes exactly three bytes, so two or four bytes, or none, give 0.
TEST(RFChannelCodecTest, ThreeBytesMostSignificantFirst) {
    EXPECT_EQ(Spaced(ChannelToBytes(1000000)), "0F 42 40");
    EXPECT_EQ(Spaced(ChannelToBytes(9000000)), "89 54 40");
    EXPECT_EQ(Spaced(ChannelToBytes(0x12345678)), "34 56 78") << "bits 24-31 are dropped";
    EXPECT_EQ(BytesToChannel(Bytes("0F 42 40")), 1000000u);
    EXPECT_EQ(BytesToChannel(Bytes("FF FF FF")), 0xFFFFFFu);
    EXPECT_EQ(BytesToChannel(Bytes("0F 42")), 0u);
    EXPECT_EQ(BytesToChannel(Bytes("00 0F 42 40")), 0u);
    EXPECT_EQ(BytesToChannel(""), 0u);
}

// ---- Against the simulated half ---------------------------------------------------------------

struct SimulatedConfigTest : ::testing::Test {
    // Members initialize in the order they are declared: the bus uses the clock, the half comes
    // from the bus, and the programmer uses both, so this order must hold.
    FakeClock clock;
    SimulatedHidBus bus{clock};
    SimulatedHalf& half = bus.addHalf("Tandemic Glide - Left");
    TTandemicProgrammer programmer{bus, clock};

    // With a single half on the bus, enumeration must find exactly one device and index 0 opens
    // it.
    void openHalf() {
        ASSERT_EQ(programmer.EnumerateDevices(), 1);
        ASSERT_TRUE(programmer.OpenDeviceIndex(0));
    }
};

TEST_F(SimulatedConfigTest, SaveFlowStoresTheBlockAndTheChannel) {
    openHalf();
    ASSERT_TRUE(programmer.EnterUpgradeMode());
    EXPECT_TRUE(half.configMode);
    EXPECT_EQ(programmer.ReadFirmwareVersion(), "1.10");
    const std::string tables = blockData(1065);
    EXPECT_TRUE(programmer.WriteBlock(2, tables));
    EXPECT_EQ(half.blocks[2], tables);
    EXPECT_TRUE(programmer.WriteRFChannel(7654321));
    EXPECT_EQ(half.rfChannel(), 7654321u);
    EXPECT_EQ(programmer.ReadRFChannel(), 7654321u);
    EXPECT_TRUE(programmer.ExitUpgradeMode());
    EXPECT_FALSE(half.configMode);
    programmer.CloseDevice();
    EXPECT_EQ(bus.openConnections(), 0);
    // The first report the half received is the enter command 01 02.
    EXPECT_EQ(Spaced(half.reports.front()), Spaced(Padded(Bytes("01 02"))));
}

TEST_F(SimulatedConfigTest, KeyboardNoiseAndStrayRepliesDoNotDisturbTheExchange) {
    half.noiseBeforeReply = {Padded(Bytes("01 00 00 04")), Padded(Bytes("02 01 99"))};
    openHalf();
    // The stray 02 report is what EnterUpgradeMode reads first, so it is refused ...
    EXPECT_FALSE(programmer.EnterUpgradeMode());
    // ... while data reports are found behind both kinds of noise.
    half.noiseBeforeReply.clear();
    programmer.ReadChunk();
    ASSERT_TRUE(half.configMode);
    // The noise comes back before the channel read, which must still find its reply.
    half.noiseBeforeReply = {Padded(Bytes("01 00 00 04")), Padded(Bytes("02 01 99"))};
    EXPECT_EQ(programmer.ReadRFChannel(), 2345678u);
}

// Each block sets one knob, runs, closes the device and clears the knob, so the next block starts
// clean. The check at the end is that no connection was left open.
TEST_F(SimulatedConfigTest, FailureKnobs) {
    {
        SCOPED_TRACE("refused configuration mode");
        half.refuseConfigMode = true;
        openHalf();
        EXPECT_FALSE(programmer.EnterUpgradeMode());
        EXPECT_FALSE(programmer.WriteBlock(2, blockData(100))) << "the half refuses the block";
        programmer.CloseDevice();
        half.refuseConfigMode = false;
    }
    {
        SCOPED_TRACE("silent half");
        half.silent = true;
        openHalf();
        EXPECT_FALSE(programmer.EnterUpgradeMode());
        EXPECT_FALSE(programmer.ExitUpgradeMode());
        EXPECT_EQ(programmer.ReadFirmwareVersion(), "");
        EXPECT_FALSE(programmer.WriteRFChannel(1000000));
        programmer.CloseDevice();
        half.silent = false;
    }
    {
        SCOPED_TRACE("chunk refused");
        // Opening, two chunks taken and then the refused one make four reports, so the refused
        // chunk is index 2, counted from 0.
        half.refuseChunkAt = 2;
        openHalf();
        ASSERT_TRUE(programmer.EnterUpgradeMode());
        half.reports.clear();
        EXPECT_FALSE(programmer.WriteBlock(2, blockData(1065)));
        EXPECT_EQ(half.reports.size(), 4u) << "opening, two chunks taken, the refused one";
        programmer.CloseDevice();
        half.refuseChunkAt = -1;
    }
    {
        SCOPED_TRACE("writes fail");
        // Counted from the writes the half has already accepted, so the failure falls five writes
        // later, inside the block, and the exit that follows fails too.
        half.writesBeforeFailure = half.writesAccepted() + 5;
        openHalf();
        ASSERT_TRUE(programmer.EnterUpgradeMode());
        EXPECT_FALSE(programmer.WriteBlock(2, blockData(1065)));
        EXPECT_FALSE(programmer.ExitUpgradeMode());
        programmer.CloseDevice();
        half.writesBeforeFailure = -1;
    }
    {
        SCOPED_TRACE("open fails");
        half.openFails = true;
        ASSERT_EQ(programmer.EnumerateDevices(), 1);
        EXPECT_FALSE(programmer.OpenDeviceIndex(0));
        half.openFails = false;
        // A failed bus init gives no devices and marks HIDList as failed.
        bus.initFails = true;
        EXPECT_EQ(programmer.EnumerateDevices(), 0);
        EXPECT_TRUE(programmer.HIDList.Failed);
        bus.initFails = false;
    }
    EXPECT_EQ(bus.openConnections(), 0);
}

TEST_F(SimulatedConfigTest, AResetTakesTheHalfOffTheBusForAWhile) {
    openHalf();
    EXPECT_TRUE(programmer.ResetDevice());
    EXPECT_FALSE(programmer.IsOpen());
    EXPECT_EQ(half.resets, 1);
    EXPECT_EQ(programmer.EnumerateDevices(), 0) << "still restarting 200 ms later";
    // The second enumeration finds the half again, now under its firmware path.
    EXPECT_EQ(programmer.EnumerateDevices(), 1);
    EXPECT_EQ(programmer.Paths[0], half.firmwarePath);
}

}  // namespace
