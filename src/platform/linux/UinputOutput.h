#pragma once

#include <linux/input.h>

#include <atomic>
#include <mutex>
#include <span>
#include <vector>

#include "IInputSink.h"

namespace tandemic {

// Writes input events to a file descriptor: a uinput device, or a pipe in tests. Each call is
// one write, so a batch reaches the device as a unit.
class TEventWriter {
public:
    explicit TEventWriter(int fd = -1) : fd_(fd) {}

    bool Valid() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // False when the events could not all be written.
    bool Write(std::span<const input_event> events) const;

private:
    int fd_;
};

// Our synthetic keyboard and pointer. Keys passed on from the halves, forwarded pointer
// events and the emitters' output all go through here, one writer at a time.
class TUinputOutput : public IInputSink {
public:
    TUinputOutput(TEventWriter keyboard, TEventWriter pointer)
        : keyboard_(keyboard), pointer_(pointer) {}

    void SetWriters(TEventWriter keyboard, TEventWriter pointer);

    void SendKeys(std::span<const TKeyInput> keys) override;
    void MoveMouse(int32_t dx, int32_t dy) override;
    void PressMouseButton(TMouseButton button, bool down) override;
    void TurnWheel(int32_t amount) override;
    TKeyLocks Locks() const override;

    // The LEDs the system set on our keyboard: what it applies to the keys we send.
    void NoteLeds(std::span<const input_event> written);

    // A key of a half that the hook let pass, as it was read.
    void PassKey(uint16_t code, int32_t value);
    // Keys of a half that the hook let pass, in frames each ending in its SYN_REPORT, as one
    // write.
    void PassKeys(std::span<const input_event> frames);
    // Pointer events of a grabbed half, unchanged.
    void ForwardPointer(std::span<const input_event> frame);

private:
    void WritePointer(std::span<const input_event> events);

    std::mutex mutex_;
    TEventWriter keyboard_;
    TEventWriter pointer_;
    int32_t wheelRemainder_ = 0;  // in 1/120 notches, until a whole notch is reached
    std::vector<input_event> buffer_;
    std::atomic<bool> capsLock_{false};
    std::atomic<bool> numLock_{false};
};

input_event MakeEvent(uint16_t type, uint16_t code, int32_t value);

// The LED settings among events the system wrote to our keyboard, as one frame to write to
// a grabbed half (whose LEDs the system no longer reaches); empty when there are none.
std::vector<input_event> LedFrame(std::span<const input_event> written);

}  // namespace tandemic
