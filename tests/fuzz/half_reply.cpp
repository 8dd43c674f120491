// Replies of a half (and of its boot loader) as the device link reads them: the product names
// the enumeration lists, then one report per read, each a length byte and the bytes. The
// reads of every command the program sends run against them, the firmware update last.

#include "ClassTandemicProgrammer.h"
#include "FakeClock.h"
#include "FuzzSupport.h"
#include "ScriptedHid.h"
#include "classhiddevices.h"

using namespace tandemic;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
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
