#pragma once

// Pipes standing in for input nodes and uinput devices.

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include <vector>

#include "UinputOutput.h"

namespace tandemic::test {

struct TPipe {
    int read = -1;
    int write = -1;

    explicit TPipe(bool nonBlockingRead = false) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read = fds[0];
            write = fds[1];
            if (nonBlockingRead) ::fcntl(read, F_SETFL, O_NONBLOCK);
        }
    }
    ~TPipe() {
        CloseRead();
        CloseWrite();
    }
    TPipe(const TPipe&) = delete;
    TPipe& operator=(const TPipe&) = delete;

    // Hands the read end to an owner that closes it.
    int TakeRead() {
        const int fd = read;
        read = -1;
        return fd;
    }
    void CloseRead() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void CloseWrite() {
        if (write >= 0) ::close(write);
        write = -1;
    }

    void Send(const std::vector<input_event>& events) const { TEventWriter(write).Write(events); }

    // Blocks until n events have been read; fewer when none come for 5 s (a failing test
    // then fails instead of hanging).
    std::vector<input_event> Receive(size_t n) const {
        std::vector<input_event> events(n);
        auto* data = reinterpret_cast<char*>(events.data());
        size_t left = n * sizeof(input_event);
        while (left > 0) {
            pollfd ready{read, POLLIN, 0};
            if (::poll(&ready, 1, 5000) <= 0) break;
            const ssize_t got = ::read(read, data, left);
            if (got <= 0) break;
            data += got;
            left -= static_cast<size_t>(got);
        }
        events.resize(n - left / sizeof(input_event));
        return events;
    }

    // What is there now, without waiting (the read end must be non-blocking).
    std::vector<input_event> Available() const {
        std::vector<input_event> events(256);
        const ssize_t got = ::read(read, events.data(), events.size() * sizeof(input_event));
        events.resize(got > 0 ? static_cast<size_t>(got) / sizeof(input_event) : 0);
        return events;
    }
};

inline input_event Ev(uint16_t type, uint16_t code, int32_t value) {
    return MakeEvent(type, code, value);
}
inline input_event Syn() { return MakeEvent(EV_SYN, SYN_REPORT, 0); }

// Type, code and value, ignoring the time stamp.
struct TEv {
    uint16_t type, code;
    int32_t value;
    friend bool operator==(const TEv&, const TEv&) = default;
};

inline std::vector<TEv> Strip(const std::vector<input_event>& events) {
    std::vector<TEv> out;
    for (const input_event& e : events) out.push_back({e.type, e.code, e.value});
    return out;
}

}  // namespace tandemic::test
