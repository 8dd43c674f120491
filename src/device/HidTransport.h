#pragma once

// The seam between the device link and the USB HID library: production code uses the hidapi
// transport (src/device/hidapi), tests a simulated bus of halves on virtual time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandemic {

// One enumerated HID interface (one per top-level collection the system reports).
struct THidDeviceInfo {
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string product;  // UTF-8; empty when the device gives none
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    int interfaceNumber = -1;
    // The node's HID report descriptor; none when it could not be read.
    std::optional<std::string> reportDescriptor;
};

// An open device; closed on destruction.
class IHidConnection {
public:
    virtual ~IHidConnection() = default;
    // Sends one output report (byte 0 is the report ID). Returns the bytes written, -1 on error.
    virtual int write(const uint8_t* data, size_t length) = 0;
    // Waits at most `milliseconds` for one input report. Returns its length, 0 on time-out,
    // -1 on error.
    virtual int readTimeout(uint8_t* data, size_t length, int milliseconds) = 0;
};

class IHidApi {
public:
    virtual ~IHidApi() = default;
    virtual bool init() = 0;  // false when the library cannot start
    virtual void exit() = 0;
    // Interfaces of that vendor and product (0 matches any), in the library's order.
    virtual std::vector<THidDeviceInfo> enumerate(uint16_t vendorId, uint16_t productId) = 0;
    // None when the device cannot be opened; `error` then holds the system's reason (an errno
    // value such as EACCES), 0 when it is unknown.
    virtual std::unique_ptr<IHidConnection> openPath(const std::string& path, int& error) = 0;
};

// Every pause of the device link goes through this, so tests can run on virtual time.
class ISleeper {
public:
    virtual ~ISleeper() = default;
    virtual void sleep(int milliseconds) = 0;
    // Monotonic milliseconds; bounds a read that skips unwanted reports.
    virtual int64_t nowMs() const = 0;
};

}  // namespace tandemic
