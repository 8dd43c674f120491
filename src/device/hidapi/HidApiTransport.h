#pragma once

#include "HidTransport.h"

namespace tandemic {

// The HID transport over hidapi's hidraw backend.
class THidApiTransport : public IHidApi {
public:
    bool init() override;
    void exit() override;
    std::vector<THidDeviceInfo> enumerate(uint16_t vendorId, uint16_t productId) override;
    std::unique_ptr<IHidConnection> openPath(const std::string& path, int& error) override;
};

// The report descriptor of a hidraw node ("/dev/hidrawN"): from sysfs, which any user may read,
// else through HIDIOCGRDESC on the node. None when neither works.
std::optional<std::string> ReadHidrawReportDescriptor(const std::string& path,
                                                      const std::string& sysfsRoot = "/sys");

// The program's one hidapi transport.
IHidApi& SystemHidApi();

// Wide text (UTF-32 on Linux) as UTF-8; a null pointer gives empty text.
std::string WideToUtf8(const wchar_t* text);

}  // namespace tandemic
