#pragma once

#include <cstdint>
#include <functional>

namespace tandemic {

// One keyboard event as the hook reports it. Virtual keys are the Windows codes, so the key
// tables and the stored layouts mean the same on every platform.
struct TKeyHookEvent {
    int32_t VirtualKey = 0;
    int32_t SecondCode = 0;
    bool KeyDown = false;
    int32_t Handled = 0;
    bool Generated = false;
};

// One mouse event of a half (or of any other mouse).
struct TMouseInputEvent {
    int32_t Kind = 0;    // 0 move, 1..6 left/right/middle down and up, 7 wheel
    int32_t Device = 0;  // 0 other, 1 left half, 2 right half
    float DX = 0;
    float DY = 0;
    int32_t WheelDelta = 0;  // 16-bit wheel data, stored without sign
    bool FromRawInput = false;
    int64_t DeviceHandle = 0;
    // The system has not seen it (its device is taken for a mouse mode): what no mode consumes
    // must be passed on, once. Otherwise the system already has it and nothing is replayed.
    bool Exclusive = false;
};

enum TMouseInputKind : int32_t {
    kMouseMove = 0,
    kMouseLeftDown = 1,
    kMouseLeftUp = 2,
    kMouseRightDown = 3,
    kMouseRightUp = 4,
    kMouseMiddleDown = 5,
    kMouseMiddleUp = 6,
    kMouseWheel = 7,
};

// Hook verdicts: 0 pass the key on, 1 swallow it, 2 swallow it and paste the clipboard.
enum TKeyVerdict : int32_t {
    kKeyPass = 0,
    kKeySwallow = 1,
    kKeySwallowAndPaste = 2,
};

using TKeyHookFunc = std::function<int32_t(const TKeyHookEvent&)>;
// Told of a key that has already gone on.
using TKeySeenFunc = std::function<void(const TKeyHookEvent&)>;
// Non-zero when the event was consumed.
using TMouseInputFunc = std::function<int32_t(const TMouseInputEvent&)>;
// The event is passed by reference: a Handled of 1 swallows the key.
using TKeyEventProc = std::function<void(TKeyHookEvent&)>;

// One raw mouse record of a device, shaped like the raw-input mouse record: relative motion
// and at most one button transition or wheel turn in ButtonFlags.
struct TRawMouseRecord {
    int64_t DeviceHandle = 0;  // per-device identity, never 0 for a real device
    uint16_t ButtonFlags = 0;
    uint16_t ButtonData = 0;  // wheel: 120 per notch, positive away from the user
    int32_t LastX = 0;
    int32_t LastY = 0;
    bool Exclusive = false;  // as TMouseInputEvent::Exclusive
};

enum TRawMouseButtonFlag : uint16_t {
    kRawLeftDown = 0x0001,
    kRawLeftUp = 0x0002,
    kRawRightDown = 0x0004,
    kRawRightUp = 0x0008,
    kRawMiddleDown = 0x0010,
    kRawMiddleUp = 0x0020,
    kRawWheel = 0x0400,
};

// One synthetic keyboard record: a virtual key and the flags below.
struct TKeyInput {
    uint16_t VirtualKey = 0;
    uint32_t Flags = 0;

    friend bool operator==(const TKeyInput&, const TKeyInput&) = default;
};

constexpr uint32_t kKeyEventExtendedKey = 1;
constexpr uint32_t kKeyEventKeyUp = 2;

enum class TMouseButton { Left, Right, Middle };

}  // namespace tandemic
