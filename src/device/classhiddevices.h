#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HidTransport.h"

namespace tandemic {

inline constexpr uint16_t kTandemicVendorId = 0x10C4;
inline constexpr uint16_t kTandemicProductId = 0x8D33;

struct THIDDeviceRec {
    std::string Path;
    std::string PathPrefix;  // Path up to its first "{"; empty when it has none
    int32_t VendorID = 0;
    int32_t ProductID = 0;
    std::string Product;
    // Top-level application collections in the node's report descriptor; -1 when unknown.
    int32_t TopLevelCollections = -1;
};

// The text before the first "{", or empty text when there is none.
std::string HidPathPrefix(const std::string& path);

// A snapshot of the attached halves' HID interfaces; it only enumerates.
class THIDDeviceList {
public:
    THIDDeviceList(IHidApi& hid, ISleeper& sleeper);

    std::vector<THIDDeviceRec> Items;
    int32_t Count = 0;
    bool Failed = false;  // the last refresh could not initialise the HID library

    void RefreshDevices();
    // The product of the first entry whose path prefix equals that of `path`; empty if none.
    std::string ProductByPath(const std::string& path) const;

private:
    IHidApi& hid_;
    ISleeper& sleeper_;
};

}  // namespace tandemic
