// The list of halves as the program builds it from the HID library's enumeration records: each
// record's product string arrives as wide characters, its report descriptor is read from the
// node's sysfs folder (here a scratch copy), and the programmer picks the nodes it may open. A
// record is: a flags byte (bit 0: our vendor and product, bit 1: a descriptor is present), the
// node's name, the product as 32-bit characters, the descriptor's bytes.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "ClassTandemicProgrammer.h"
#include "FakeClock.h"
#include "FuzzSupport.h"
#include "HidApiTransport.h"
#include "HidReportDescriptor.h"
#include "ScriptedHid.h"
#include "UtilsUnit.h"
#include "classhiddevices.h"

using namespace tandemic;
namespace fs = std::filesystem;

namespace {

// Well-formed UTF-8 without surrogates or code points past U+10FFFF.
bool IsUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    const fs::path sysfs = fuzz::ScratchFolder() / "sys";
    fs::remove_all(sysfs);

    test::FakeClock clock;
    test::ScriptedHid hid(clock);
    std::map<std::string, std::string> written;  // descriptor files by node
    for (int record = 0; record < 8 && !in.Empty(); ++record) {
        const uint8_t flags = in.Byte();
        std::string node(in.Bytes(24));
        std::replace(node.begin(), node.end(), '/', '_');
        std::replace(node.begin(), node.end(), '\0', '_');
        if (node.empty() || node == "." || node == "..") node = "hidraw" + std::to_string(record);

        const std::string_view wide = in.Bytes(4 * 64);
        std::vector<wchar_t> product(wide.size() / 4 + 1, L'\0');
        // A wide string ends at its first zero, as the library hands it over.
        for (size_t k = 0; k < wide.size() / 4; ++k) {
            uint32_t c;
            std::memcpy(&c, wide.data() + 4 * k, 4);
            product[k] = static_cast<wchar_t>(c);
        }
        const std::string utf8 = WideToUtf8(product.data());
        FUZZ_CHECK(IsUtf8(utf8));

        const std::string descriptor(in.Bytes(255));
        if (flags & 2) {
            written[node] = descriptor;
            const fs::path folder = sysfs / "class" / "hidraw" / node / "device";
            fs::create_directories(folder);
            fuzz::WriteScratchFile(
                (folder / "report_descriptor").lexically_relative(fuzz::ScratchFolder()).string(),
                descriptor);
        }
        THidDeviceInfo info;
        // Never a node of this machine: the descriptor's fallback opens the path.
        info.path = (fuzz::ScratchFolder() / "dev" / node).string();
        info.vendorId = (flags & 1) ? kTandemicVendorId : 0x1234;
        info.productId = (flags & 1) ? kTandemicProductId : 0x5678;
        info.product = utf8;
        info.reportDescriptor = ReadHidrawReportDescriptor(info.path, sysfs.string());
        // The node's file as last written, also by an earlier record of the same node; an empty
        // file counts as none read, and only hidraw nodes are looked up in sysfs.
        const auto file = written.find(node);
        const bool readable =
            node.rfind("hidraw", 0) == 0 && file != written.end() && !file->second.empty();
        FUZZ_CHECK(info.reportDescriptor.has_value() == readable);
        if (readable) FUZZ_CHECK(*info.reportDescriptor == file->second);
        hid.devices.push_back(std::move(info));
    }

    TTandemicProgrammer programmer(hid, clock);
    programmer.EnumerateDevices();
    const THIDDeviceList& list = programmer.HIDList;
    FUZZ_CHECK(list.Count == static_cast<int32_t>(hid.devices.size()));
    FUZZ_CHECK(programmer.Paths.size() == programmer.Names.size());
    for (size_t i = 0; i < programmer.Paths.size(); ++i) {
        FUZZ_CHECK(
            std::count(programmer.Paths.begin(), programmer.Paths.end(), programmer.Paths[i]) == 1);
    }
    // A half's configuration node (a node holding four collections, or one whose descriptor could
    // not be read), or any boot loader, is listed; other nodes are not.
    // Two records of one node list it once, when either qualifies.
    std::set<std::string> expected;
    for (const THidDeviceInfo& info : hid.devices) {
        const int collections = info.reportDescriptor
                                    ? CountTopLevelApplicationCollections(*info.reportDescriptor)
                                    : -1;
        const bool ours = info.vendorId == kTandemicVendorId;
        // A path of one collection ("&colNN") says itself which collection it is.
        const bool configuration = info.path.find("&col") != std::string::npos
                                       ? info.path.find("&col04") != std::string::npos
                                       : collections >= 4 || collections < 0;
        if (AsciiLower(info.product).find("upgrade") != std::string::npos ||
            (ours && configuration)) {
            expected.insert(info.path);
        }
    }
    FUZZ_CHECK(std::set<std::string>(programmer.Paths.begin(), programmer.Paths.end()) == expected);
    return 0;
}
