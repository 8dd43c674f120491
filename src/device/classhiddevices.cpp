/*
 * Takes a snapshot of the HID interfaces with the halves' vendor and product IDs. RefreshDevices
 * starts the HID library, enumerates, and records for each interface its path, the part of the
 * path before "{", its product text and its count of top-level application collections. It then
 * shuts the library down again. ProductByPath finds the product for any path with the same prefix.
 */
#include "classhiddevices.h"

#include "HidReportDescriptor.h"

namespace tandemic {

std::string HidPathPrefix(const std::string& path) {
    const auto brace = path.find('{');
    return brace == std::string::npos ? std::string() : path.substr(0, brace);
}

THIDDeviceList::THIDDeviceList(IHidApi& hid, ISleeper& sleeper) : hid_(hid), sleeper_(sleeper) {}

void THIDDeviceList::RefreshDevices() {
    // Cleared first, so a failed start leaves an empty list with Failed set.
    Items.clear();
    Count = 0;
    Failed = false;
    if (!hid_.init()) {
        Failed = true;
        return;
    }
    // The pauses give a half that has just restarted time to settle on the bus.
    sleeper_.sleep(200);
    const auto infos = hid_.enumerate(kTandemicVendorId, kTandemicProductId);
    sleeper_.sleep(100);
    Items.reserve(infos.size());
    for (const auto& info : infos) {
        // The collection count is -1 when the report descriptor could not be read.
        Items.push_back(THIDDeviceRec{
            info.path, HidPathPrefix(info.path), info.vendorId, info.productId, info.product,
            info.reportDescriptor ? CountTopLevelApplicationCollections(*info.reportDescriptor)
                                  : -1});
    }
    Count = static_cast<int32_t>(Items.size());
    sleeper_.sleep(100);
    // Each exit follows the successful init above; the list holds no open handle afterwards.
    hid_.exit();
    sleeper_.sleep(100);
}

std::string THIDDeviceList::ProductByPath(const std::string& path) const {
    const std::string prefix = HidPathPrefix(path);
    for (const auto& item : Items) {
        // The first match wins. A path without "{" has an empty prefix and matches the first entry
        // whose path also lacks one.
        if (item.PathPrefix == prefix) return item.Product;
    }
    return {};
}

}  // namespace tandemic
