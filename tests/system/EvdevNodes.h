#pragma once

// Evdev nodes as a desktop sees them: found by their device's name and ids, read without a grab.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tandemic::system {

// One evdev node, read without a grab, its events stamped on the monotonic clock.
class EventNode {
public:
    explicit EventNode(const std::string& path) : path_(path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0) {
            int clock = CLOCK_MONOTONIC;
            ::ioctl(fd_, EVIOCSCLOCKID, &clock);
        }
    }
    ~EventNode() {
        if (fd_ >= 0) ::close(fd_);
    }
    EventNode(const EventNode&) = delete;
    EventNode& operator=(const EventNode&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    // The next key event (EV_KEY), none when nothing comes in time.
    std::optional<input_event> NextKey(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            input_event event;
            const ssize_t n = ::read(fd_, &event, sizeof event);
            if (n == static_cast<ssize_t>(sizeof event)) {
                if (event.type == EV_KEY) return event;
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd fds{fd_, POLLIN, 0};
            ::poll(&fds, 1, static_cast<int>(left.count()));
        }
    }

    // Every key the node reports as down now.
    std::vector<int> KeysDown() const {
        unsigned char bits[KEY_MAX / 8 + 1] = {};
        std::vector<int> down;
        if (::ioctl(fd_, EVIOCGKEY(sizeof bits), bits) < 0) return down;
        for (int code = 0; code <= KEY_MAX; ++code) {
            if (bits[code / 8] & (1 << (code % 8))) down.push_back(code);
        }
        return down;
    }

    // Whether another reader holds the node's grab.
    bool GrabbedElsewhere() const {
        if (::ioctl(fd_, EVIOCGRAB, 1) == 0) {
            ::ioctl(fd_, EVIOCGRAB, 0);
            return false;
        }
        return errno == EBUSY;
    }

    void Write(uint16_t type, uint16_t code, int32_t value) {
        input_event frame[2] = {};
        frame[0].type = type;
        frame[0].code = code;
        frame[0].value = value;
        frame[1].type = EV_SYN;
        frame[1].code = SYN_REPORT;
        ASSERT_EQ(::write(fd_, frame, sizeof frame), static_cast<ssize_t>(sizeof frame));
    }

private:
    std::string path_;
    int fd_ = -1;
};

// The event node whose device matches; empty when there is none.
std::string FindEventNode(const std::function<bool(libevdev*)>& matches);
std::string VirtualKeyboardNode();
// The keyboard node of the half with that product string.
std::string HalfKeyboardNode(const std::string& product);
std::string VirtualPointerNode();
// The mouse node of the half with that product string.
std::string HalfMouseNode(const std::string& product);

}  // namespace tandemic::system
