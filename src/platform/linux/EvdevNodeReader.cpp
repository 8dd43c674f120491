#include "EvdevNodeReader.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace tandemic {

TEvdevNodeReader::~TEvdevNodeReader() {
    if (fd_ >= 0) ::close(fd_);
    if (witness_ >= 0) ::close(witness_);
}

TEventReader::Status TEvdevNodeReader::Next(input_event& event) {
    for (;;) {
        if (synced_ < resync_.size()) {
            event = resync_[synced_++];
            break;
        }
        if (next_ == count_) {
            // A read that did not fill the buffer emptied the node then: that is its end, as
            // far as a reader can know, without another read that only says so.
            if (drained_) {
                drained_ = false;
                return Status::Empty;
            }
            const Status status = Read();
            if (status != Status::Event) return status;
        }
        event = buffer_[next_++];
        if (event.type != EV_SYN || event.code != SYN_DROPPED) break;
        Resync(event);
    }
    if (event.type == EV_KEY && event.code < KEY_CNT && event.value != 2) {
        keys_.set(event.code, event.value != 0);
    }
    return Status::Event;
}

TEventReader::Status TEvdevNodeReader::Read() {
    ssize_t n;
    do {
        n = ::read(fd_, buffer_, sizeof buffer_);
    } while (n < 0 && errno == EINTR);
    next_ = count_ = 0;
    drained_ = false;
    if (n < 0) return errno == EAGAIN ? Status::Empty : Status::Gone;
    if (n == 0) return Status::Gone;
    // A node always delivers whole events.
    count_ = static_cast<size_t>(n) / sizeof(input_event);
    drained_ = count_ < std::size(buffer_);
    return count_ == 0 ? Status::Empty : Status::Event;
}

bool TEvdevNodeReader::QueryKeys(std::bitset<KEY_CNT>& down) const {
    constexpr size_t kBits = 8 * sizeof(unsigned long);
    unsigned long bits[(KEY_CNT + kBits - 1) / kBits] = {};
    if (::ioctl(fd_, EVIOCGKEY(sizeof bits), bits) < 0) return false;
    for (size_t code = 0; code < KEY_CNT; ++code) {
        down[code] = (bits[code / kBits] >> (code % kBits)) & 1;
    }
    return true;
}

void TEvdevNodeReader::Resync(const input_event& dropped) {
    // What the node queued after the loss is dropped too: the state read next covers it.
    next_ = count_ = 0;
    drained_ = false;
    // A flood that never lets up is cut off here; what follows then only repeats the state.
    for (int i = 0; i < 8 && ::read(fd_, buffer_, sizeof buffer_) > 0; ++i) {
    }
    resync_.clear();
    synced_ = 0;
    std::bitset<KEY_CNT> down;
    if (!QueryKeys(down)) return;
    // The keys that changed meanwhile, stamped with the loss, as one frame.
    input_event e = dropped;
    for (size_t code = 0; code < KEY_CNT; ++code) {
        if (down[code] == keys_[code]) continue;
        e.type = EV_KEY;
        e.code = static_cast<uint16_t>(code);
        e.value = down[code] ? 1 : 0;
        resync_.push_back(e);
    }
    if (resync_.empty()) return;
    e.type = EV_SYN;
    e.code = SYN_REPORT;
    e.value = 0;
    resync_.push_back(e);
}

}  // namespace tandemic
