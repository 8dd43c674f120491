/*
 * Turns key, pointer, button and wheel requests into Linux input_event batches, each report closed
 * by SYN_REPORT, and writes each batch to the keyboard or pointer writer in one call. One mutex
 * guards both writers, the shared buffer_ and the wheel remainder, so concurrent callers never
 * interleave writes. NoteLeds records the LEDs the system sets, which Locks then returns without
 * locking, and LedFrame copies those LED events into a frame for a grabbed half.
 */
#include "UinputOutput.h"

#include "EvdevKeyTable.h"
#include "WriteAll.h"

namespace tandemic {

input_event MakeEvent(uint16_t type, uint16_t code, int32_t value) {
    input_event e{};
    e.type = type;
    e.code = code;
    e.value = value;
    return e;
}

// Only EV_LED events are copied, and the SYN_REPORT is added only after at least one, so an empty
// result means there is nothing to write.
std::vector<input_event> LedFrame(std::span<const input_event> written) {
    std::vector<input_event> frame;
    for (const input_event& e : written) {
        if (e.type == EV_LED) frame.push_back(MakeEvent(EV_LED, e.code, e.value));
    }
    if (!frame.empty()) frame.push_back(MakeEvent(EV_SYN, SYN_REPORT, 0));
    return frame;
}

bool TEventWriter::Write(std::span<const input_event> events) const {
    // A writer built without a descriptor (the default -1) writes nothing and reports failure.
    if (fd_ < 0) return false;
    return WriteAll(fd_, events.data(), events.size_bytes());
}

void TUinputOutput::SetWriters(TEventWriter keyboard, TEventWriter pointer) {
    std::lock_guard lock(mutex_);
    keyboard_ = keyboard;
    pointer_ = pointer;
}

void TUinputOutput::SendKeys(std::span<const TKeyInput> keys) {
    std::lock_guard lock(mutex_);
    buffer_.clear();
    for (const TKeyInput& key : keys) {
        const uint16_t code = VkToEvdev(key.VirtualKey);
        // Keys with no evdev code (0) are dropped; each remaining key is its own report, value 1
        // for down and 0 for up.
        if (code == 0) continue;
        buffer_.push_back(MakeEvent(EV_KEY, code, (key.Flags & kKeyEventKeyUp) ? 0 : 1));
        buffer_.push_back(MakeEvent(EV_SYN, SYN_REPORT, 0));
    }
    // All keys go out in one write; a failed write is not reported to the caller.
    if (!buffer_.empty()) keyboard_.Write(buffer_);
}

// The lock flags are atomics, so they are read without taking the mutex.
TKeyLocks TUinputOutput::Locks() const { return {capsLock_, numLock_}; }

// Runs without the mutex, relying on the atomic flags; LEDs other than Caps Lock and Num Lock are
// ignored.
void TUinputOutput::NoteLeds(std::span<const input_event> written) {
    for (const input_event& e : written) {
        if (e.type != EV_LED) continue;
        if (e.code == LED_CAPSL) capsLock_ = e.value != 0;
        if (e.code == LED_NUML) numLock_ = e.value != 0;
    }
}

void TUinputOutput::PassKey(uint16_t code, int32_t value) {
    const input_event events[] = {MakeEvent(EV_KEY, code, value), MakeEvent(EV_SYN, SYN_REPORT, 0)};
    std::lock_guard lock(mutex_);
    keyboard_.Write(events);
}

void TUinputOutput::PassKeys(std::span<const input_event> frames) {
    std::lock_guard lock(mutex_);
    keyboard_.Write(frames);
}

void TUinputOutput::MoveMouse(int32_t dx, int32_t dy) {
    std::lock_guard lock(mutex_);
    buffer_.clear();
    if (dx != 0) buffer_.push_back(MakeEvent(EV_REL, REL_X, dx));
    if (dy != 0) buffer_.push_back(MakeEvent(EV_REL, REL_Y, dy));
    // No motion in either axis writes nothing, not even a bare SYN_REPORT.
    if (buffer_.empty()) return;
    buffer_.push_back(MakeEvent(EV_SYN, SYN_REPORT, 0));
    pointer_.Write(buffer_);
}

void TUinputOutput::PressMouseButton(TMouseButton button, bool down) {
    // Any button other than Left or Right becomes BTN_MIDDLE.
    const uint16_t code = button == TMouseButton::Left    ? BTN_LEFT
                          : button == TMouseButton::Right ? BTN_RIGHT
                                                          : BTN_MIDDLE;
    const input_event events[] = {MakeEvent(EV_KEY, code, down ? 1 : 0),
                                  MakeEvent(EV_SYN, SYN_REPORT, 0)};
    std::lock_guard lock(mutex_);
    pointer_.Write(events);
}

void TUinputOutput::TurnWheel(int32_t amount) {
    if (amount == 0) return;
    std::lock_guard lock(mutex_);
    // High-resolution readers take the exact amount; the others get whole notches, the
    // fraction kept for the next turn in the same direction.
    if ((wheelRemainder_ < 0) != (amount < 0)) wheelRemainder_ = 0;
    // Two turns of 60 give notches 0 then 1 with remainder 0; after a remainder of 60, a turn of
    // -200 resets it to 0, giving -1 notch (division truncates toward zero) and a remainder of
    // -80.
    wheelRemainder_ += amount;
    const int32_t notches = wheelRemainder_ / 120;
    wheelRemainder_ -= notches * 120;
    buffer_.clear();
    // The high-resolution event always carries the full amount, even when no whole notch is sent.
    buffer_.push_back(MakeEvent(EV_REL, REL_WHEEL_HI_RES, amount));
    if (notches != 0) buffer_.push_back(MakeEvent(EV_REL, REL_WHEEL, notches));
    buffer_.push_back(MakeEvent(EV_SYN, SYN_REPORT, 0));
    pointer_.Write(buffer_);
}

void TUinputOutput::ForwardPointer(std::span<const input_event> frame) {
    std::lock_guard lock(mutex_);
    pointer_.Write(frame);
}

}  // namespace tandemic
