// Replies of a half (and of its boot loader) as the device link reads them: the product names
// the enumeration lists, then one report per read, each a length byte and the bytes. The
// reads of every command the program sends run against them, the firmware update last.
//
// An input that starts with byte 01 instead is a list of single commands, each with its own
// replies (a command byte, a reply count, the replies as above), and what the programmer made
// of each reply is checked against the replies it was given.

#include <deque>
#include <optional>

#include "ClassTandemicProgrammer.h"
#include "FakeClock.h"
#include "FuzzSupport.h"
#include "ScriptedHid.h"
#include "UtilsUnit.h"
#include "classhiddevices.h"

using namespace tandemic;

namespace {

// The replies of one command as the half sends them; none stands for a read that times out or
// fails.
using Replies = std::deque<std::optional<std::string>>;

// The reply the next read delivers: reports other than replies (02) and data reports (03) are
// passed over; a time-out, an error or an empty report ends the read with nothing.
std::string NextReply(Replies& replies) {
    while (!replies.empty()) {
        const std::optional<std::string> reply = std::move(replies.front());
        replies.pop_front();
        if (!reply || reply->empty()) return {};
        if ((*reply)[0] == 0x02 || (*reply)[0] == 0x03) return *reply;
    }
    return {};
}

bool StartsWith(const std::string& reply, std::string_view prefix) {
    return reply.compare(0, prefix.size(), prefix) == 0;
}

bool StatusOk(const std::string& reply) { return reply.size() > 1 && reply[1] == 0x01; }

void CheckedCommands(fuzz::InputReader& in) {
    while (!in.Empty()) {
        const uint8_t command = in.Byte();
        const int count = in.Byte() % 12;
        test::FakeClock clock;
        test::ScriptedHid hid(clock);
        THidDeviceInfo device;
        device.path = "/dev/hidraw1";
        device.vendorId = kTandemicVendorId;
        device.productId = kTandemicProductId;
        device.product = "Tandemic Crest - Left";
        hid.devices.push_back(device);
        TTandemicProgrammer programmer(hid, clock);
        programmer.EnumerateDevices();
        FUZZ_CHECK(programmer.OpenDeviceIndex(0));

        Replies replies;
        for (int i = 0; i < count; ++i) {
            const uint8_t mark = in.Byte();
            if (mark == 0) {
                hid.queueResult(0);
                replies.emplace_back();
            } else if (mark == 0xFF) {
                hid.queueResult(-1);
                replies.emplace_back();
            } else {
                const std::string report(in.Bytes(kReportSize));
                hid.queueReport(report, true);
                replies.emplace_back(report);
            }
        }

        const uint8_t page = in.Byte() % kFlashPageCount;
        switch (command % 6) {
            case 0: {
                const std::string reply = NextReply(replies);
                const std::string version = programmer.ReadFirmwareVersion();
                if (reply.size() >= 7 && StartsWith(reply, "\x02\x01\x04\x01\x02")) {
                    FUZZ_CHECK(version == std::to_string(uint8_t(reply[5])) + "." +
                                              std::to_string(uint8_t(reply[6])));
                } else {
                    FUZZ_CHECK(version.empty());
                }
                break;
            }
            case 1: {
                const std::string reply = NextReply(replies);
                FUZZ_CHECK(programmer.EnterUpgradeMode() == (StartsWith(reply, "\x02\x01\x02") ||
                                                             StartsWith(reply, "\x02\x02\x02")));
                break;
            }
            case 2:
                FUZZ_CHECK(programmer.ExitUpgradeMode() == !NextReply(replies).empty());
                break;
            case 3: {
                const std::string data(kFlashPageSize, static_cast<char>(page));
                NextReply(replies);  // the page's selection
                const std::string reply = NextReply(replies);
                const std::string crc = StrCrc16(data);
                FUZZ_CHECK(programmer.VerifyFlashPageCRC(page, data) ==
                           (reply.size() >= 6 && StatusOk(reply) && reply[4] == crc[0] &&
                            reply[5] == crc[1]));
                break;
            }
            case 4: {
                // A block of three chunks: taken only when the opening and every chunk are.
                const std::string block(150, 'B');
                NextReply(replies);  // the opening
                bool taken = true;
                for (int chunk = 0; chunk < 3 && taken; ++chunk) {
                    taken = StatusOk(NextReply(replies));
                }
                FUZZ_CHECK(programmer.WriteBlock(2, block) == taken);
                break;
            }
            case 5: {
                // Eight chunks of 60 bytes and one of 32; each reply must carry its whole chunk.
                NextReply(replies);  // the page's selection
                std::string expected;
                for (size_t position = 0; position < kFlashPageSize; position += 60) {
                    const size_t n = std::min<size_t>(60, kFlashPageSize - position);
                    const std::string reply = NextReply(replies);
                    if (!StatusOk(reply) || reply.size() < 4 + n || uint8_t(reply[3]) != n) break;
                    expected += reply.substr(4, n);
                }
                FUZZ_CHECK(programmer.ReadFlashPage(page) == expected);
                break;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    if (size > 0 && data[0] == 0x01) {
        in.Byte();
        CheckedCommands(in);
        return 0;
    }
    test::FakeClock clock;
    test::ScriptedHid hid(clock);
    for (const char* path : {"/dev/hidraw1", "/dev/hidraw2"}) {
        THidDeviceInfo device;
        device.path = path;
        device.vendorId = kTandemicVendorId;
        device.productId = kTandemicProductId;
        device.product = in.Field();
        hid.devices.push_back(device);
    }
    const uint8_t length = in.Byte();
    const uint32_t address = static_cast<uint32_t>(in.I32());
    const bool update = in.Bool();
    while (!in.Empty()) {
        const uint8_t mark = in.Byte();
        if (mark == 0) {
            hid.queueResult(0);
        } else if (mark == 0xFF) {
            hid.queueResult(-1);
        } else {
            hid.queueReport(std::string(in.Bytes(kReportSize)), true);
        }
    }

    TTandemicProgrammer programmer(hid, clock);
    programmer.EnumerateDevices();
    FUZZ_CHECK(programmer.Paths.size() == programmer.Names.size());
    if (!programmer.OpenDeviceIndex(0)) return 0;

    FUZZ_CHECK(programmer.ReadFromAddress(address, length).size() <= length);
    programmer.ReadFirmwareVersion();
    programmer.ReadDeviceInformation();
    const uint32_t channel = programmer.ReadRFChannel();
    FUZZ_CHECK(channel <= 0xFFFFFF);
    programmer.WriteToAddress(address, "\x01\x02", true);
    programmer.WriteBlock(2, std::string(130, '\x5A'));
    programmer.ReadPacket(length);
    programmer.VerifyFlashPageCRC(3, std::string(kFlashPageSize, '\x11'));
    FUZZ_CHECK(programmer.ReadFlashPage(4).size() <= kFlashPageSize);
    programmer.EnterUpgradeMode();
    programmer.ExitUpgradeMode();
    const int upgrade = programmer.FindUpgradeDevice();
    FUZZ_CHECK(upgrade >= -1 && upgrade < static_cast<int>(programmer.Paths.size()));
    if (update) {
        // Two pages that are not blank, so the update writes and checks pages.
        std::string image(kFlashPageSize * kFlashPageCount, '\0');
        image[0] = 0x02;
        image[kSignaturePage * kFlashPageSize] = 0x7E;
        programmer.UpdateFirmware(image, {}, false);
    }
    if (programmer.IsOpen()) programmer.ReadDeviceInfo();
    return 0;
}
