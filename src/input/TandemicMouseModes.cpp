// The mouse modes of the model object: the raw-input filter, then arrow keys, actions or
// scrolling driven by the motion of the chosen half.

#include <charconv>
#include <cmath>
#include <cstdio>

#include "ClassRawInput.h"
#include "ClassTandemic.h"
#include "IClock.h"
#include "classeventemitter.h"

namespace tandemic {

namespace {

constexpr uint16_t kVkLeft = 0x25;
constexpr uint16_t kVkUp = 0x26;
constexpr uint16_t kVkRight = 0x27;
constexpr uint16_t kVkDown = 0x28;
constexpr int32_t kWheelNotch = 120;
// Filter mode 4 takes a non-raw move as the echo of raw motion this recent.
constexpr int64_t kRecentRawInputMs = 100;

// At most two decimals, without trailing zeros.
std::string FormatDelta(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

// The shortest text that reads back as the same value.
std::string FormatPlain(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

bool IsButton(int32_t kind) { return kind >= kMouseLeftDown && kind <= kMouseMiddleUp; }

bool Drives(int32_t modeDevice, int32_t eventDevice) {
    return modeDevice == 0 || modeDevice == eventDevice;
}

}  // namespace

int32_t TTandemic::HandleMouseInput(const TMouseInputEvent& event) {
    const bool raw = event.FromRawInput;
    if (MouseFilterEnabled) {
        const bool visible = MainWindowVisible;
        switch (MouseFilterMode) {
            case 1:
                if (!raw) return 0;
                break;
            case 2:
                if (raw && IsButton(event.Kind)) return 1;
                break;
            case 3:
                if (raw ? visible : !visible) return 1;
                break;
            case 4:
                if (raw) {
                    if (visible && IsButton(event.Kind)) return 1;
                } else if (!visible) {
                    return 1;
                } else if (event.Kind == kMouseMove && RawInput != nullptr && Clock != nullptr &&
                           Clock->TickMs() - RawInput->LastInputTick < kRecentRawInputMs) {
                    return 1;
                }
                break;
            default:
                break;
        }
    } else if (raw) {
        return 0;
    }

    const auto accumulate = [&] {
        MoveAccumX += event.DX - LastDX;
        MoveAccumY += event.DY - LastDY;
    };
    // With the filter on every event is one step's worth of motion; otherwise the accumulated
    // motion is measured against the mode's sensitivity.
    struct TDecision {
        float T, AX, AY;
    };
    const auto decide = [&]() -> TDecision {
        if (MouseFilterEnabled) return {1.0f, event.DX, event.DY};
        return {static_cast<float>(Threshold), MoveAccumX, MoveAccumY};
    };
    const auto resetAccumulators = [&] {
        MoveAccumX = 0.0f;
        MoveAccumY = 0.0f;
    };

    if (ArrowMode && Drives(ArrowDevice, event.Device)) {
        Log("mouse " + FormatDelta(event.DX) + " " + FormatDelta(event.DY));
        accumulate();
        const TDecision d = decide();
        uint16_t arrow = 0;
        if (std::fabs(d.AY) > d.T) {
            arrow = d.AY > 0 ? kVkDown : kVkUp;
        } else if (std::fabs(d.AX) > d.T) {
            arrow = d.AX > 0 ? kVkRight : kVkLeft;
        }
        if (arrow != 0) {
            // Down and up together: a key-down left alone repeats until another key comes.
            if (Emitter != nullptr) {
                TKeyHookEvent key;
                key.VirtualKey = arrow;
                key.KeyDown = true;
                Emitter->AddKey(key);
                key.KeyDown = false;
                Emitter->AddKey(key);
                Emitter->Flush();
            }
            resetAccumulators();
        }
        // Mode 2 leaves the pointer moving natively; move it back so it stays where it was.
        if (MouseFilterEnabled && MouseFilterMode == 2 && (event.DX != 0 || event.DY != 0) &&
            Emitter != nullptr) {
            TMouseInputEvent back;
            back.Kind = kMouseMove;
            back.DX = -event.DX;
            back.DY = -event.DY;
            Emitter->PlayMouseEvent(back);
        }
        return 1;
    }

    if (ActionsMode && Drives(ActionsDevice, event.Device)) {
        accumulate();
        const TDecision d = decide();
        const std::string* text = nullptr;
        if (std::fabs(d.AY) > d.T) {
            text = &MouseActions[d.AY > 0 ? 1 : 0];
        } else if (std::fabs(d.AX) > d.T) {
            text = &MouseActions[d.AX > 0 ? 3 : 2];
        }
        if (text != nullptr) {
            QueueAction(*text);
            resetAccumulators();
        }
        return 1;
    }

    if (ScrollMode && Drives(ScrollDevice, event.Device)) {
        if (event.Kind != kMouseMove) return 0;
        accumulate();
        const TDecision d = decide();
        Log("mouse " + FormatDelta(event.DX) + " " + FormatDelta(event.DY) + " " +
            FormatPlain(MoveAccumY));
        if (std::fabs(d.AY) > static_cast<float>(Threshold)) {
            if (ScrollAmount < 1) ScrollAmount = kWheelNotch;
            const int32_t amount = d.AY > 0 ? -ScrollAmount : ScrollAmount;
            if (Emitter != nullptr) Emitter->SendWheel(amount);
            Log("scroll amount " + std::to_string(amount));
            resetAccumulators();
        }
        return 1;
    }

    LastDX = event.DX;
    LastDY = event.DY;
    return 0;
}

}  // namespace tandemic
