#pragma once

#include <linux/input.h>

#include <bitset>
#include <vector>

#include "InputPump.h"

namespace tandemic {

// Reads an input node straight into a buffer of its own, so a frame costs the one read that
// brings it. Knows which keys are held as far as read; after the node's queue ran over, it
// resynchronises them from the device. Owns the descriptors.
class TEvdevNodeReader : public TEventReader {
public:
    // keysDown: the keys down when the node was opened; the events queued since follow on.
    TEvdevNodeReader(int fd, const std::bitset<KEY_CNT>& keysDown, int witness = -1)
        : fd_(fd), witness_(witness), keys_(keysDown) {}
    ~TEvdevNodeReader() override;
    int Fd() const override { return fd_; }
    int WitnessFd() const override { return witness_; }
    Status Next(input_event& event) override;
    bool KeysHeld() const override { return keys_.any(); }

protected:
    // The keys down on the device now; false when it cannot tell.
    virtual bool QueryKeys(std::bitset<KEY_CNT>& down) const;

private:
    Status Read();
    void Resync(const input_event& dropped);

    int fd_;
    int witness_;
    input_event buffer_[64];
    size_t next_ = 0;
    size_t count_ = 0;
    bool drained_ = false;             // the events in buffer_ were all the node had when read
    std::vector<input_event> resync_;  // after a loss, handed out before what follows it
    size_t synced_ = 0;
    std::bitset<KEY_CNT> keys_;  // held, as far as read
};

}  // namespace tandemic
