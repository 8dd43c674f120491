/*
 * Tests the report-descriptor parser that counts top-level application collections, and the reader
 * that fetches a hidraw node's descriptor from a sysfs tree. The table feeds raw item bytes
 * through Bytes, and each case isolates one parsing rule: nesting depth, collection kind, item
 * size, long items, or truncated and unbalanced input. The sysfs test builds a fake tree in a
 * temporary folder and passes its root, so no real device is needed.
 */
#include <gtest/gtest.h>

#include "ByteText.h"
#include "HidApiTransport.h"
#include "HidReportDescriptor.h"
#include "ReportDescriptors.h"
#include "TempFolder.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

TEST(HidReportDescriptor, CountsOnlyTopLevelApplicationCollections) {
    struct Case {
        const char* what;
        std::string descriptor;
        int count;
    };
    // The low two bits of an item's first byte give its data size: 0, 1, 2, or 4 for the value 3.
    // So A0 carries no data, which makes it physical (kind 0), and A3 carries four bytes. FE
    // starts a long item: its next byte is the data size, then comes a tag byte, then the data.
    // For example, in "09 01 A1 00 C0 09 01 A1 01 C0", A1 00 opens a physical collection and A1 01
    // an application one, so only the second counts.
    const Case cases[] = {
        {"one interface of a half", OneInterfaceHalfDescriptor(), 4},
        {"keyboard/mouse interface", KeyboardMouseInterfaceDescriptor(), 2},
        {"configuration interface", ConfigurationInterfaceDescriptor(), 4},
        {"boot loader", BootLoaderDescriptor(), 1},
        {"empty", "", 0},
        // An application collection inside another is not a top-level one.
        {"nested application", Bytes("05 01 09 02 A1 01 09 01 A1 01 C0 A1 01 C0 C0"), 1},
        {"physical at the top", Bytes("09 01 A1 00 C0 09 01 A1 01 C0"), 1},
        {"collection without data is physical", Bytes("A0 C0 A1 01 C0"), 1},
        {"four-byte collection item", Bytes("A3 01 00 00 00 C0 A2 01 00 C0"), 2},
        // The whole value names the kind: 0x0101 and 0x01000001 are not 1.
        {"wide collection values ending in 01", Bytes("A2 01 01 C0 A3 01 00 00 01 C0"), 0},
        // Data bytes that look like items are skipped with their item.
        {"long item holding A1 01", Bytes("FE 04 10 A1 01 A1 01 A1 01 C0"), 1},
        {"long item of no data", Bytes("FE 00 10 A1 01 C0"), 1},
        {"two-byte usage holding A1 01", Bytes("0A A1 01 A1 01 C0"), 1},
        {"push and pop inside", Bytes("A1 01 A4 05 09 B4 C0 A1 01 A4 B4 C0"), 2},
        {"unmatched end first", Bytes("C0 A1 01 C0 A1 01 C0"), 2},
        {"cut inside an item", Bytes("A1 01 C0 26 FF"), 1},
        {"cut inside a long item", Bytes("A1 01 C0 FE 08 10 A1 01"), 1},
        {"cut before the collection's data", Bytes("A1"), 0},
        {"never closed", Bytes("A1 01 A1 01"), 1},
    };
    // A collection counts when it opens at depth zero, so "never closed" still counts its outer
    // one. In "A1 01 C0 26 FF", the 26 announces two data bytes but only FF follows, so parsing
    // stops after the first collection.
    for (const auto& c : cases) {
        EXPECT_EQ(CountTopLevelApplicationCollections(c.descriptor), c.count) << c.what;
    }
}

TEST(HidReportDescriptor, HidrawDescriptorIsReadFromSysfs) {
    TempFolder sys;
    // The file sits where the reader looks under the root: class/hidraw/<node
    // name>/device/report_descriptor, with the node name taken from the /dev path.
    sys.write("class/hidraw/hidraw7/device/report_descriptor", ConfigurationInterfaceDescriptor());
    const std::string root = sys.path().string();

    EXPECT_EQ(ReadHidrawReportDescriptor("/dev/hidraw7", root), ConfigurationInterfaceDescriptor());
    // No sysfs entry and no node to ask: unknown, not an empty descriptor.
    EXPECT_EQ(ReadHidrawReportDescriptor("/dev/hidraw8", root), std::nullopt);
}

}  // namespace
