/*
 * Tests firmware updates and flash page commands of TTandemicProgrammer, run against
 * SimulatedHidBus halves and against ScriptedProgrammer, which returns queued replies. An update
 * starting from normal firmware first restarts the half into its boot loader, finds it and
 * connects. Starting from the boot loader skips that. Both then unlock the flash, erase the
 * signature page, write each non-blank 512-byte page in 61-byte chunks, check it by CRC and exit
 * upgrade mode. Progress steps, FakeClock pauses and the exact reports sent are compared, along
 * with which half gets flashed and whether the programmer is still open after a failure.
 */
#include <gtest/gtest.h>

#include <utility>

#include "ByteText.h"
#include "ClassTandemicProgrammer.h"
#include "FakeClock.h"
#include "ScriptedProgrammer.h"
#include "SimulatedHalf.h"
#include "UtilsUnit.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

using Steps = std::vector<std::pair<std::string, double>>;

// 128 pages; the listed pages stay blank (all zero).
std::string makeImage(std::vector<int> blankPages = {}, uint8_t seed = 1) {
    // 128 pages of 512 bytes. Because 31 is odd, i * 31 runs through every byte value over 256
    // consecutive i, so a page that is not listed is never blank; i >> 9 adds the page number, so
    // pages differ.
    std::string image(65536, '\0');
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>((i * 31 + seed * 17 + (i >> 9)) & 0xFF);
    }
    for (int p : blankPages) std::fill_n(image.begin() + p * 512, 512, '\0');
    return image;
}

std::string page(const std::string& image, int p) { return image.substr(p * 512, 512); }

bool blank(const std::string& data) { return data.find_first_not_of('\0') == std::string::npos; }

// These steps come only before an update that starts from normal firmware.
Steps restartSteps() {
    return {{"Entering Upgrade Mode", 0}, {"Rebooting Device in Firmware Upgrade Mode", 5},
            {"Finding Device", 10},       {"Found", 15},
            {"Connecting to Device", 20}, {"Connected ", 25}};
}

Steps writeSteps(const std::string& image) {
    Steps steps{
        {"Writing Flash Keys", 30}, {"Erasing Signature Page", 35}, {"Writing Firmware", 40}};
    int written = 0;
    for (int p = 0; p < 128; ++p) {
        if (blank(page(image, p))) continue;
        ++written;
        // Progress is 40 + 2 per page written, capped at 95; the 27th page gives 94 and the 28th
        // would give 96, so it is reported as 95.
        steps.push_back({"Writing Page " + std::to_string(p), std::min(40 + 2 * written, 95)});
    }
    steps.push_back({"Exiting Firmware Upgrade Mode", 95});
    steps.push_back({"Done", 100});
    return steps;
}

Steps concat(Steps a, const Steps& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct FirmwareUpdateTest : ::testing::Test {
    FakeClock clock;
    SimulatedHidBus bus{clock};
    TTandemicProgrammer programmer{bus, clock};
    Steps steps;
    TFirmwareProgressEvent progress = [this](const std::string& message, double percent) {
        steps.emplace_back(message, percent);
    };

    // Enumerates, then opens the first device listed under exactly this name; a boot loader is
    // listed with the " - UPGRADE" suffix.
    void openIndexNamed(const std::string& name) {
        programmer.EnumerateDevices();
        for (size_t i = 0; i < programmer.Names.size(); ++i) {
            if (programmer.Names[i] == name) {
                ASSERT_TRUE(programmer.OpenDeviceIndex(static_cast<int>(i)));
                return;
            }
        }
        FAIL() << "not listed: " << name;
    }

    void expectFlashed(const SimulatedHalf& half, const std::string& image) {
        for (int p = 0; p < 128; ++p) {
            // Blank pages are not written, so their flash is not compared with the image.
            if (blank(page(image, p))) continue;
            EXPECT_EQ(half.flashPage(p), page(image, p)) << "page " << p;
        }
    }
};

TEST(IsUpgradeNameTest, MarksABootLoaderName) {
    // A name is an upgrade name only when it contains " - upgrade", with a space on each side of
    // the dash, matched without regard to case.
    const std::pair<const char*, bool> cases[] = {
        {"Tandemic Glide - Left - UPGRADE", true},
        {"Tandemic - upgrade", true},
        {"Tandemic - UpGrade mode", true},
        {"Tandemic -UPGRADE", false},
        {"Tandemic UPGRADE", false},
        {"Tandemic Glide - Left", false},
        {"", false},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(IsUpgradeName(name), expected) << name;
}

TEST_F(FirmwareUpdateTest, FromNormalFirmware) {
    auto& half = bus.addHalf("Tandemic Glide - Left");
    // Page 3 will be blank in the image, so the half's current content must survive the update.
    const std::string oldBlankPage = half.flashPage(3);
    const std::string image = makeImage({3, 100});
    openIndexNamed("Tandemic Glide - Left");
    // Drops the pauses from opening, so only the update's own pauses are compared.
    clock.pauses.clear();

    EXPECT_TRUE(programmer.UpdateFirmware(image, progress, false));

    EXPECT_EQ(steps, concat(restartSteps(), writeSteps(image)));
    // Configuration mode, restart, the second for the boot loader to appear, the enumeration,
    // the open; then 5 ms after each of the nine chunks of every written page.
    std::vector<int> pauses{10, 10, 1000, 200, 100, 100, 100, 1000, 100};
    // 126 pages are written (all 128 except 3 and 100), each in nine chunks, since 512 = 8 * 61 +
    // 24.
    pauses.resize(pauses.size() + 126 * 9, 5);
    EXPECT_EQ(clock.pauses, pauses);
    expectFlashed(half, image);
    EXPECT_EQ(half.flashPage(3), oldBlankPage) << "a blank page is left alone";
    EXPECT_EQ(half.mode(), SimulatedHalf::Mode::Firmware);
    EXPECT_EQ(half.restartsIntoBootLoader, 1);
    // One restart into the boot loader and one reset out of it.
    EXPECT_EQ(half.resets, 1);
    EXPECT_FALSE(programmer.IsOpen());
    EXPECT_EQ(bus.openConnections(), 0);
    // After the reboot delay the half is back in normal firmware under its old name.
    clock.advance(half.rebootDelayMs);
    EXPECT_EQ(programmer.EnumerateDevices(), 1);
    EXPECT_EQ(programmer.Names[0], "Tandemic Glide - Left");
}

TEST_F(FirmwareUpdateTest, FromTheBootLoaderWithoutEnumerating) {
    auto& half = bus.addHalf("Tandemic Crest - Right", SimulatedHalf::Mode::BootLoader);
    const std::string image = makeImage({}, 7);
    openIndexNamed("Tandemic Crest - Right - UPGRADE");
    const int enumerations = bus.enumerateCalls;

    // True because the open device is already a boot loader, so the restart is skipped.
    EXPECT_TRUE(programmer.UpdateFirmware(image, progress, IsUpgradeName(programmer.Names[0])));

    EXPECT_EQ(steps, writeSteps(image));
    EXPECT_EQ(steps.front(), std::make_pair(std::string("Writing Flash Keys"), 30.0));
    // No further enumeration happens, since the restart and search steps are skipped.
    EXPECT_EQ(bus.enumerateCalls, enumerations);
    expectFlashed(half, image);
    EXPECT_EQ(half.mode(), SimulatedHalf::Mode::Firmware);
    EXPECT_EQ(bus.openConnections(), 0);
}

// With an erase, a page takes 14 reports: select, erase, select, nine data chunks, select and the
// CRC request "01 07".
std::vector<std::string> pageWriteReports(int p, const std::string& data, bool erase) {
    std::vector<std::string> out;
    const std::string select = Padded(Bytes("01 03 01") + static_cast<char>(p));
    if (erase) {
        out.push_back(select);
        out.push_back(Padded(Bytes("01 05")));
    }
    out.push_back(select);
    for (size_t position = 0; position < data.size(); position += 61) {
        const std::string chunk = data.substr(position, 61);
        // Each data chunk carries its own length, 61 or 24 for the last of a page.
        out.push_back(Padded(Bytes("01 06") + static_cast<char>(chunk.size()) + chunk));
    }
    out.push_back(select);
    out.push_back(Padded(Bytes("01 07")));
    return out;
}

TEST_F(FirmwareUpdateTest, OnlyPagesZeroAndSignatureAreWrittenInTheirExactReports) {
    auto& half = bus.addHalf("Tandemic Glide - Right", SimulatedHalf::Mode::BootLoader);
    std::vector<int> blanks;
    for (int p = 0; p < 128; ++p) {
        // Only page 0 and page 124 (0x7C), the signature page, hold data.
        if (p != 0 && p != 124) blanks.push_back(p);
    }
    const std::string image = makeImage(blanks);
    openIndexNamed("Tandemic Glide - Right - UPGRADE");
    half.reports.clear();
    clock.pauses.clear();

    EXPECT_TRUE(programmer.UpdateFirmware(image, progress, true));
    // Two pages of nine chunks each, with a 5 ms pause after every chunk.
    EXPECT_EQ(clock.pauses, std::vector<int>(2 * 9, 5));

    // The unlock, then the select and erase of page 124, come before any page data.
    std::vector<std::string> expected{Padded(Bytes("70 71 23 F9 D4")), Padded(Bytes("01 03 01 7C")),
                                      Padded(Bytes("01 05"))};
    for (const auto& r : pageWriteReports(0, page(image, 0), true)) expected.push_back(r);
    // Page 124 is written without a second erase, because it was erased at the start.
    for (const auto& r : pageWriteReports(124, page(image, 124), false)) expected.push_back(r);
    // The exit report comes after the last page.
    expected.push_back(Padded(Bytes("01 08")));
    ASSERT_EQ(half.reports.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Spaced(half.reports[i]), Spaced(expected[i])) << "report " << i;
    }
    EXPECT_EQ(steps, (Steps{{"Writing Flash Keys", 30},
                            {"Erasing Signature Page", 35},
                            {"Writing Firmware", 40},
                            {"Writing Page 0", 42},
                            {"Writing Page 124", 44},
                            {"Exiting Firmware Upgrade Mode", 95},
                            {"Done", 100}}));
    expectFlashed(half, image);
}

TEST_F(FirmwareUpdateTest, AnAllZeroImageStillUnlocksAndErasesTheSignaturePage) {
    auto& half = bus.addHalf("Tandemic Glide - Right", SimulatedHalf::Mode::BootLoader);
    openIndexNamed("Tandemic Glide - Right - UPGRADE");
    half.reports.clear();
    EXPECT_TRUE(programmer.UpdateFirmware(std::string(65536, '\0'), progress, true));
    std::vector<std::string> sent;
    for (const auto& r : half.reports) sent.push_back(Spaced(r.substr(0, 5)));
    EXPECT_EQ(sent, (std::vector<std::string>{"70 71 23 F9 D4", "01 03 01 7C 00", "01 05 00 00 00",
                                              "01 08 00 00 00"}));
    // The erase left the signature page at 0xFF, and with nothing to write it stays that way.
    EXPECT_EQ(half.flashPage(124), std::string(512, '\xFF'));
}

TEST_F(FirmwareUpdateTest, TheRestartedHalfIsFlashedNotAnotherStuckInItsBootLoader) {
    auto& stuck = bus.addHalf("Tandemic Glide - Right", SimulatedHalf::Mode::BootLoader);
    auto& half = bus.addHalf("Tandemic Glide - Left");
    // The half already stuck in its boot loader must come out with unchanged flash and mode.
    const std::string stuckFlash = stuck.flash;
    const std::string image = makeImage({}, 9);
    openIndexNamed("Tandemic Glide - Left");

    EXPECT_TRUE(programmer.UpdateFirmware(image, progress, false));
    expectFlashed(half, image);
    EXPECT_EQ(stuck.flash, stuckFlash);
    EXPECT_EQ(stuck.mode(), SimulatedHalf::Mode::BootLoader);
}

TEST_F(FirmwareUpdateTest, ABootLoaderReusingTheHalfsOldPathIsStillTheNewOne) {
    auto& stuck = bus.addHalf("Tandemic Glide - Right", SimulatedHalf::Mode::BootLoader);
    auto& half = bus.addHalf("Tandemic Glide - Left");
    // The boot loader appears under the path the firmware used, and the programmer must still
    // treat it as the half just restarted.
    half.nextBootLoaderPath = half.firmwarePath;
    const std::string stuckFlash = stuck.flash;
    openIndexNamed("Tandemic Glide - Left");

    EXPECT_TRUE(programmer.UpdateFirmware(makeImage(), progress, false));
    expectFlashed(half, makeImage());
    EXPECT_EQ(stuck.flash, stuckFlash);
}

TEST_F(FirmwareUpdateTest, FindUpgradeDeviceFallsBackToTheFirstBootLoader) {
    bus.addHalf("Tandemic Glide - Left");
    bus.addHalf("Tandemic Glide - Right", SimulatedHalf::Mode::BootLoader);
    programmer.EnumerateDevices();
    // Index 1 is the only boot loader listed, and it is found even though the open device is not.
    EXPECT_EQ(programmer.FindUpgradeDevice(), 1);
    EXPECT_EQ(programmer.Names[1], "Tandemic Glide - Right - UPGRADE");
}

TEST_F(FirmwareUpdateTest, FailuresEndWithTheirMessage) {
    struct Case {
        const char* name;
        std::function<void(SimulatedHidBus&, SimulatedHalf&)> knob;
        Steps tail;  // the last steps reported
        bool openAfter;
    };
    const Case cases[] = {
        {"slow reboot",
         [](SimulatedHidBus&, SimulatedHalf& h) { h.rebootDelayMs = 1500; },
         {{"Finding Device", 10}, {"Could not Find Device in Firmware Upgrade Mode", 100}},
         false},
        {"boot loader cannot be opened",
         [](SimulatedHidBus&, SimulatedHalf& h) { h.bootLoaderOpenFails = true; },
         {{"Connecting to Device", 20}, {"Could not Connect to Device", 100}},
         false},
        {"HID library fails to start",
         [](SimulatedHidBus& b, SimulatedHalf&) { b.initFails = true; },
         {{"Finding Device", 10}, {"Could not Find Device in Firmware Upgrade Mode", 100}},
         false},
        {"silent half",
         [](SimulatedHidBus&, SimulatedHalf& h) { h.silent = true; },
         {{"Writing Page 0", 42}, {"Error writing data to device - CRC check failed", 100}},
         true},
        {"corrupted page write",
         [](SimulatedHidBus&, SimulatedHalf& h) { h.corruptPageWrite = 5; },
         {{"Writing Page 5", 52}, {"Error writing data to device - CRC check failed", 100}},
         true},
        {"writes fail in the boot loader",
         // Two commands to restart, three to unlock and erase, 14 for page 0, then half of page 1.
         [](SimulatedHidBus&, SimulatedHalf& h) {
             h.writesBeforeFailure = h.writesAccepted() + 2 + 3 + 14 + 7;
         },
         {{"Writing Page 1", 44}, {"Error writing data to device - CRC check failed", 100}},
         true},
    };
    // Each case gets its own clock, bus and programmer. Failures before a connection leave the
    // programmer closed, while failures while writing leave it open. In the corrupted case, 52 =
    // 40 + 2 * 6 for pages 0 to 5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock caseClock;
        SimulatedHidBus caseBus{caseClock};
        auto& half = caseBus.addHalf("Tandemic Glide - Left");
        TTandemicProgrammer p{caseBus, caseClock};
        ASSERT_EQ(p.EnumerateDevices(), 1);
        ASSERT_TRUE(p.OpenDeviceIndex(0));
        c.knob(caseBus, half);
        Steps caseSteps;
        EXPECT_FALSE(p.UpdateFirmware(
            makeImage(), [&](const std::string& m, double v) { caseSteps.emplace_back(m, v); },
            false));
        ASSERT_GE(caseSteps.size(), c.tail.size());
        // Only the last steps are compared, because the earlier ones are the same as in a
        // successful update.
        EXPECT_EQ(Steps(caseSteps.end() - static_cast<long>(c.tail.size()), caseSteps.end()),
                  c.tail);
        EXPECT_EQ(p.IsOpen(), c.openAfter);
        EXPECT_EQ(caseBus.openConnections(), c.openAfter ? 1 : 0);
    }
}

TEST(FirmwareUpdateScriptTest, ARefusedPageWriteFailsEvenWhenTheCrcMatches) {
    // The half refuses the page's second chunk, yet its CRC answer matches the image (a 16-bit
    // CRC can): the page is not what the image holds, and the update must say so.
    std::string image(65536, '\0');
    const std::string data(512, 'x');
    // Only page 3 holds data, so a single page is written.
    image.replace(3 * 512, 512, data);
    ScriptedProgrammer rig;
    ASSERT_TRUE(rig.OpenAndForget());
    // Replies are read in the order queued. The one with status byte 00 after a good chunk reply
    // is the refused second chunk.
    for (const char* reply : {"02 01", "02 01 03 7C", "02 01 05", "02 01 03 03", "02 01 05",
                              "02 01 03 03", "02 01 06 3D", "02 00 06", "02 01 03 03"}) {
        rig.hid.queueReport(Bytes(reply));
    }
    // The CRC answer carries the CRC of the intended data, so only the refusal can make the update
    // fail.
    rig.hid.queueReport(Bytes("02 01 07 00") + StrCrc16(data));
    rig.hid.queueReport(Bytes("02 01 08"));
    Steps steps;
    EXPECT_FALSE(rig.programmer.UpdateFirmware(
        image, [&](const std::string& m, double v) { steps.emplace_back(m, v); }, true));
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), (std::pair<std::string, double>{
                                "Error writing data to device - CRC check failed", 100}));
}

TEST_F(FirmwareUpdateTest, NoOpenHalf) {
    // Nothing is open, so the only step reported is the failure at 0 percent.
    EXPECT_FALSE(programmer.UpdateFirmware(makeImage(), progress, false));
    EXPECT_EQ(steps, (Steps{{"No valid active device", 0}}));
    // A null progress callback is accepted and no step is reported.
    EXPECT_FALSE(programmer.UpdateFirmware(makeImage(), nullptr, true)) << "no callback is fine";
}

TEST_F(FirmwareUpdateTest, PageCommandsOnTheBootLoader) {
    auto& half = bus.addHalf("Tandemic Glide - Left", SimulatedHalf::Mode::BootLoader);
    openIndexNamed("Tandemic Glide - Left - UPGRADE");
    const std::string data = page(makeImage(), 11);

    // Locked flash takes nothing.
    EXPECT_FALSE(programmer.EraseFlashPage(11) && half.flashPage(11) == std::string(512, '\xFF'));
    ASSERT_TRUE(programmer.SendCommand(Bytes("70 71 23 F9 D4")));
    // Consumes the unlock's reply, so it is not taken as the answer to the next command.
    programmer.ReadChunk();

    // Without an erase the old content shows through, and the CRC says so.
    EXPECT_TRUE(programmer.WriteFlashPage(11, data));
    // The page was not erased, so what ends up in flash differs from the data and the CRC check
    // fails.
    EXPECT_FALSE(programmer.VerifyFlashPageCRC(11, data));

    EXPECT_TRUE(programmer.EraseFlashPage(11));
    EXPECT_EQ(half.flashPage(11), std::string(512, '\xFF'));
    clock.pauses.clear();
    half.reports.clear();
    EXPECT_TRUE(programmer.WriteFlashPage(11, data));
    EXPECT_EQ(clock.pauses, std::vector<int>(9, 5)) << "eight chunks of 61 and one of 24";
    EXPECT_EQ(half.reports.size(), 10u);
    // Byte 2 of the last chunk report is its length, 24.
    EXPECT_EQ(static_cast<uint8_t>(half.reports.back()[2]), 24);
    EXPECT_TRUE(programmer.VerifyFlashPageCRC(11, data));

    half.reports.clear();
    EXPECT_EQ(programmer.ReadFlashPage(11), data);
    std::vector<std::string> requests;
    for (const auto& r : half.reports) requests.push_back(Spaced(r.substr(0, 4)));
    // Selects page 0x0B = 11, then asks for eight parts of 60 (0x3C) bytes and one of 32 (0x20),
    // which sums to 512.
    EXPECT_EQ(requests,
              (std::vector<std::string>{"01 03 01 0B", "01 04 3C 00", "01 04 3C 00", "01 04 3C 00",
                                        "01 04 3C 00", "01 04 3C 00", "01 04 3C 00", "01 04 3C 00",
                                        "01 04 3C 00", "01 04 20 00"}));
}

TEST(VerifyFlashPageCrcTest, StatusAndBothCrcBytesMustMatch) {
    const std::string data = "abc";  // CRC 97 38
    struct Case {
        std::string reply;
        bool ok;
        int failWritesFrom;  // a matching reply counts only when the select and 01 07 went out
    };
    const Case cases[] = {
        {"02 01 00 00 97 38", true, -1},  {"02 00 00 00 97 38", false, -1},
        {"02 01 00 00 38 97", false, -1}, {"=02 01 00 00 97", false, -1},
        {"02 01 00 00 97 38", false, 0},  {"02 01 00 00 97 38", false, 1},
    };
    for (const auto& [reply, ok, failWritesFrom] : cases) {
        SCOPED_TRACE(failWritesFrom);
        ScriptedProgrammer rig;
        ASSERT_TRUE(rig.OpenAndForget());
        rig.hid.failWritesFrom = failWritesFrom;
        rig.hid.queueReport(Bytes("02 01 03"));
        // A reply marked with '=' is queued with the second argument set, as the cut-short reply
        // in the read test is.
        const bool exact = reply[0] == '=';
        rig.hid.queueReport(Bytes(exact ? reply.substr(1) : reply), exact);
        EXPECT_EQ(rig.programmer.VerifyFlashPageCRC(11, data), ok) << reply;
        // Both requests are recorded even when the failing write makes the check fail.
        ASSERT_EQ(rig.hid.writes.size(), 2u);
        EXPECT_EQ(Spaced(rig.hid.writes[0].substr(0, 4)), "01 03 01 0B");
        EXPECT_EQ(Spaced(rig.hid.writes[1].substr(0, 3)), "01 07 00");
    }
}

TEST(ReadFlashPageTest, ReadsOnlyWhatWasAskedForOnTheSelectedPage) {
    // A stale full answer waits behind each request; it must not pass for data of this page.
    struct Case {
        const char* name;
        int failWritesFrom;
        size_t bytes;
    };
    // When the select fails, nothing is read. When the third request fails, only the first two
    // parts are kept: 2 * 60 = 120 bytes.
    const Case cases[] = {
        {"all requests go out", -1, 512},
        {"the select does not go out", 0, 0},
        {"the third request does not go out", 3, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedProgrammer rig;
        ASSERT_TRUE(rig.OpenAndForget());
        rig.hid.failWritesFrom = c.failWritesFrom;
        rig.hid.queueReport(Bytes("02 01 03 0B"));
        for (int i = 0; i < 8; ++i)
            rig.hid.queueReport(Bytes("02 01 04 3C") + std::string(60, 'd'));
        rig.hid.queueReport(Bytes("02 01 04 20") + std::string(32, 'd'));
        EXPECT_EQ(rig.programmer.ReadFlashPage(11).size(), c.bytes);
    }
}

TEST(ReadFlashPageTest, ReplyCutShortEndsTheRead) {
    // The bytes after a cut reply would land at the wrong offsets of the page.
    ScriptedProgrammer rig;
    ASSERT_TRUE(rig.OpenAndForget());
    rig.hid.queueReport(Bytes("02 01 03 0B"));
    for (int i = 0; i < 2; ++i) rig.hid.queueReport(Bytes("02 01 04 3C") + std::string(60, 'd'));
    // The third reply holds 10 data bytes where 60 are announced, so the read ends with the 120
    // bytes from the first two.
    rig.hid.queueReport(Bytes("02 01 04 3C") + std::string(10, 'c'), true);
    for (int i = 0; i < 5; ++i) rig.hid.queueReport(Bytes("02 01 04 3C") + std::string(60, 'd'));
    rig.hid.queueReport(Bytes("02 01 04 20") + std::string(32, 'd'));
    EXPECT_EQ(rig.programmer.ReadFlashPage(11), std::string(120, 'd'));
}

}  // namespace
