/*
 * Turns one node's events into per-frame output: relative motion is summed and button flags
 * collected until SYN_REPORT, and EndFrame then reports them. Keys go out as they arrive. Alt and
 * Ctrl presses are counted both in the shared TModifierState and in this node's own share, so
 * ReleaseModifiers can remove exactly this node's part. Between SYN_DROPPED and the next
 * SYN_REPORT, non-SYN events are ignored.
 */
#include "EvdevTranslator.h"

#include <algorithm>
#include <limits>

#include "EvdevKeyTable.h"

namespace tandemic {

bool IsButtonCode(uint16_t code) {
    return (code >= BTN_MISC && code < KEY_OK) ||
           (code >= BTN_TRIGGER_HAPPY && code <= BTN_TRIGGER_HAPPY40);
}

namespace {

// Only these three buttons get raw flags; any other button gives 0, which KeyEvent leaves out of
// buttons_.
uint16_t RawButtonFlag(uint16_t code, bool down) {
    switch (code) {
        case BTN_LEFT:
            return down ? kRawLeftDown : kRawLeftUp;
        case BTN_RIGHT:
            return down ? kRawRightDown : kRawRightUp;
        case BTN_MIDDLE:
            return down ? kRawMiddleDown : kRawMiddleUp;
        default:
            return 0;
    }
}

// A device that sends absurd motion moves the pointer as far as a record can carry, never the
// other way.
int32_t SaturatedMotion(int64_t sum) {
    return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Wheel data is a signed 16-bit amount of 120 per notch: whole notches up to what it holds.
uint16_t SaturatedWheel(int64_t notches) {
    // 32767 / 120 = 273 notches, and 273 * 120 = 32760 fits int16. A negative amount keeps its
    // two's-complement bits in the uint16, so -1 notch gives -120, stored as 65416.
    constexpr int64_t kMaxNotches = std::numeric_limits<int16_t>::max() / 120;
    return static_cast<uint16_t>(std::clamp(notches, -kMaxNotches, kMaxNotches) * 120);
}

// A modifier pressed on this node counts in the shared state until it is released here.
void Track(int& held, int& own, int32_t value) {
    // Auto-repeat (value 2) changes nothing, and a release with no press counted on this node
    // leaves the shared count alone.
    if (value == 1) ++own, ++held;
    if (value == 0 && own > 0) --own, --held;
}

}  // namespace

void TEvdevTranslator::ReleaseModifiers() {
    modifiers_.AltDown -= ownModifiers_.AltDown;
    modifiers_.CtrlDown -= ownModifiers_.CtrlDown;
    ownModifiers_ = {};
}

void TEvdevTranslator::Feed(const input_event& event, Output& out) {
    if (event.type == EV_SYN) {
        if (event.code == SYN_DROPPED) {
            // The frame is incomplete; the kernel resends the state after it.
            dropping_ = true;
            dx_ = dy_ = wheel_ = 0;
            buttons_.clear();
            pointer_.clear();
        } else if (event.code == SYN_REPORT) {
            // The SYN_REPORT that ends a dropped span only clears the flag; no EndFrame runs, so
            // nothing of that frame is reported.
            if (dropping_) {
                dropping_ = false;
            } else {
                // The SYN_REPORT is appended so that a forwarded frame ends with it.
                pointer_.push_back(event);
                EndFrame(out);
            }
        }
        return;
    }
    if (dropping_) return;
    if (event.type == EV_KEY) {
        KeyEvent(event, out);
    } else if (event.type == EV_REL) {
        if (options_.ForwardPointer) pointer_.push_back(event);
        if (event.code == REL_X) dx_ += event.value;
        if (event.code == REL_Y) dy_ += event.value;
        if (event.code == REL_WHEEL) wheel_ += event.value;
    }
}

void TEvdevTranslator::KeyEvent(const input_event& event, Output& out) {
    if (IsButtonCode(event.code)) {
        if (options_.ForwardPointer) pointer_.push_back(event);
        const uint16_t flag = event.value == 2 ? 0 : RawButtonFlag(event.code, event.value == 1);
        if (flag != 0) buttons_.push_back(flag);
        return;
    }
    if (event.code == KEY_LEFTALT || event.code == KEY_RIGHTALT) {
        Track(modifiers_.AltDown, ownModifiers_.AltDown, event.value);
    }
    if (event.code == KEY_LEFTCTRL || event.code == KEY_RIGHTCTRL) {
        Track(modifiers_.CtrlDown, ownModifiers_.CtrlDown, event.value);
    }
    if (!options_.Keys) return;
    TKeyHookEvent key;
    key.VirtualKey = key.SecondCode = EvdevToVk(event.code);
    // Alt's own press already counts here, so it reports as not down; with Ctrl also held
    // (Ctrl+Alt), keys report as down.
    const bool systemKey =
        (modifiers_.AltDown > 0 && modifiers_.CtrlDown == 0) || event.code == KEY_F10;
    key.KeyDown = event.value != 0 && !systemKey;
    out.Key(event.code, event.value, key);
}

void TEvdevTranslator::EndFrame(Output& out) {
    if (options_.Mouse) {
        TRawMouseRecord record;
        record.DeviceHandle = options_.DeviceHandle;
        record.Exclusive = options_.Exclusive;
        if (dx_ != 0 || dy_ != 0) {
            record.LastX = SaturatedMotion(dx_);
            record.LastY = SaturatedMotion(dy_);
            out.Mouse(record);
            // Motion is cleared so that the button and wheel records that follow carry none.
            record.LastX = record.LastY = 0;
        }
        for (uint16_t flag : buttons_) {
            record.ButtonFlags = flag;
            out.Mouse(record);
        }
        if (wheel_ != 0) {
            // This overwrites the last button flag left in the record.
            record.ButtonFlags = kRawWheel;
            record.ButtonData = SaturatedWheel(wheel_);
            out.Mouse(record);
        }
    }
    // A frame without pointer events leaves only its SYN_REPORT here, and size > 1 skips it.
    if (options_.ForwardPointer && pointer_.size() > 1) out.ForwardPointer(pointer_);
    dx_ = dy_ = wheel_ = 0;
    buttons_.clear();
    pointer_.clear();
}

}  // namespace tandemic
