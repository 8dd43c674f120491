/*
 * Finds input event nodes by what libevdev reports about their device. A generic scan of
 * /dev/input backs finders for the virtual keyboard and pointer by exact name. It also backs
 * finders for a simulated half's keyboard or mouse node by ids, name prefix and event code. Each
 * finder returns an empty path when nothing matches.
 */
#include "EvdevNodes.h"

#include <filesystem>

namespace tandemic::system {

std::string FindEventNode(const std::function<bool(libevdev*)>& matches) {
    for (const auto& entry : std::filesystem::directory_iterator("/dev/input")) {
        const std::string path = entry.path().string();
        // Only event nodes are considered; any that cannot be opened, for example for lack of
        // permission, are skipped.
        if (path.find("/event") == std::string::npos) continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        libevdev* dev = nullptr;
        bool found = false;
        // libevdev returns 0 on success; the device is freed before its fd is closed.
        if (libevdev_new_from_fd(fd, &dev) == 0) {
            found = matches(dev);
            libevdev_free(dev);
        }
        ::close(fd);
        // The first match in directory iteration order wins, and that order is unspecified.
        if (found) return path;
    }
    return {};
}

namespace {

// The node of a simulated half of `product` that has this event code.
std::string HalfNode(const std::string& product, unsigned int type, unsigned int code) {
    // rfind(product, 0) == 0 checks that the name starts with product. The event code tells the
    // keyboard and mouse nodes of one half apart.
    return FindEventNode([&](libevdev* dev) {
        return libevdev_get_id_vendor(dev) == 0x10C4 && libevdev_get_id_product(dev) == 0x8D33 &&
               std::string(libevdev_get_name(dev)).rfind(product, 0) == 0 &&
               libevdev_has_event_code(dev, type, code);
    });
}

}  // namespace

std::string VirtualKeyboardNode() {
    return FindEventNode([](libevdev* dev) {
        return std::string(libevdev_get_name(dev)) == "Tandemic virtual keyboard";
    });
}

std::string HalfKeyboardNode(const std::string& product) {
    return HalfNode(product, EV_KEY, KEY_A);
}

std::string VirtualPointerNode() {
    return FindEventNode([](libevdev* dev) {
        return std::string(libevdev_get_name(dev)) == "Tandemic virtual pointer";
    });
}

std::string HalfMouseNode(const std::string& product) {
    return HalfNode(product, EV_REL, REL_X);
}

}  // namespace tandemic::system
