/*
 * Binds the HID interfaces to the hidapi library on Linux. enumerate turns each hidapi record into
 * THidDeviceInfo, converts the wide product string to UTF-8 and attaches the report descriptor.
 * The descriptor is read from sysfs for hidraw paths, with the node's ioctls as the fallback.
 * openPath wraps a handle in a connection that closes it on destruction; when opening fails, it
 * reports an errno it gets by opening the node itself. SystemHidApi returns a single
 * function-local transport.
 */
#include "HidApiTransport.h"

#include <fcntl.h>
#include <hidapi.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

namespace tandemic {

namespace {

class THidApiConnection : public IHidConnection {
public:
    explicit THidApiConnection(hid_device* device) : device_(device) {}
    // The connection owns the handle alone, and copying is deleted, so hid_close runs once per
    // handle.
    ~THidApiConnection() override { hid_close(device_); }
    THidApiConnection(const THidApiConnection&) = delete;
    THidApiConnection& operator=(const THidApiConnection&) = delete;

    int write(const uint8_t* data, size_t length) override {
        return hid_write(device_, data, length);
    }
    int readTimeout(uint8_t* data, size_t length, int milliseconds) override {
        // hidapi blocks without end for a negative time-out; a read here is always bounded.
        return hid_read_timeout(device_, data, length, std::max(milliseconds, 0));
    }

private:
    hid_device* device_;
};

void appendUtf8(std::string& out, char32_t c) {
    // Values beyond Unicode and surrogate halves become U+FFFD.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    // For example, U+00E9 takes the two-byte branch: 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | (0xE9
    // & 0x3F) = 0xA9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// HIDIOCGRDESC needs the node open, which only works with the access rights.
std::optional<std::string> descriptorThroughNode(const std::string& path) {
    // O_NONBLOCK keeps open from waiting, and O_CLOEXEC keeps the descriptor out of child
    // processes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> result;
    int size = 0;
    // The size is checked against the kernel's maximum before HIDIOCGRDESC fills the fixed-size
    // buffer.
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size >= 0 && size <= HID_MAX_DESCRIPTOR_SIZE) {
        hidraw_report_descriptor descriptor{};
        descriptor.size = static_cast<__u32>(size);
        if (::ioctl(fd, HIDIOCGRDESC, &descriptor) == 0) {
            // A size of zero yields an empty string rather than nullopt.
            result.emplace(reinterpret_cast<const char*>(descriptor.value), descriptor.size);
        }
    }
    ::close(fd);
    return result;
}

}  // namespace

std::optional<std::string> ReadHidrawReportDescriptor(const std::string& path,
                                                      const std::string& sysfsRoot) {
    const size_t slash = path.rfind('/');
    // For example, "/dev/hidraw3" gives node "hidraw3".
    const std::string node = slash == std::string::npos ? path : path.substr(slash + 1);
    // rfind with position 0 tests for the "hidraw" prefix.
    if (node.rfind("hidraw", 0) == 0) {
        std::ifstream file(sysfsRoot + "/class/hidraw/" + node + "/device/report_descriptor",
                           std::ios::binary);
        if (file) {
            std::string bytes((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
            // A failed or empty read falls through to the ioctl route.
            if (!file.bad() && !bytes.empty()) return bytes;
        }
    }
    // Paths that do not name a hidraw node also try the ioctl route.
    return descriptorThroughNode(path);
}

std::string WideToUtf8(const wchar_t* text) {
    std::string out;
    if (!text) return out;
    // wchar_t is 32 bits on Linux, so each element is treated as one code point.
    for (; *text; ++text) appendUtf8(out, static_cast<char32_t>(*text));
    return out;
}

IHidApi& SystemHidApi() {
    // The local static is constructed once, on the first call, and every caller shares it.
    static THidApiTransport transport;
    return transport;
}

bool THidApiTransport::init() { return hid_init() == 0; }

void THidApiTransport::exit() { hid_exit(); }

std::vector<THidDeviceInfo> THidApiTransport::enumerate(uint16_t vendorId, uint16_t productId) {
    std::vector<THidDeviceInfo> result;
    hid_device_info* list = hid_enumerate(vendorId, productId);
    for (const hid_device_info* node = list; node; node = node->next) {
        THidDeviceInfo info;
        // A null path becomes empty text, and the descriptor lookup then fails at open and gives
        // nullopt.
        info.path = node->path ? node->path : "";
        info.vendorId = node->vendor_id;
        info.productId = node->product_id;
        info.product = WideToUtf8(node->product_string);
        info.usagePage = node->usage_page;
        info.usage = node->usage;
        info.interfaceNumber = node->interface_number;
        // The second argument is omitted, so the sysfs root is the default from the declaration.
        info.reportDescriptor = ReadHidrawReportDescriptor(info.path);
        result.push_back(std::move(info));
    }
    // Every field has been copied out by this point, so freeing the list leaves no dangling data.
    hid_free_enumeration(list);
    return result;
}

std::unique_ptr<IHidConnection> THidApiTransport::openPath(const std::string& path, int& error) {
    error = 0;
    hid_device* device = hid_open_path(path.c_str());
    if (device) return std::make_unique<THidApiConnection>(device);
    // The library keeps no errno of its own; opening the node as it does tells the reason.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
    } else {
        ::close(fd);
        // If the node opens for us, the real reason stays unknown, and EIO stands in as a general
        // I/O error.
        error = EIO;
    }
    return nullptr;
}

}  // namespace tandemic
