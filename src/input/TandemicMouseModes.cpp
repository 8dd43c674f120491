// The mouse modes of the model object: the raw-input filter, then arrow keys, actions or
// scrolling driven by the motion of the chosen half.

#include <algorithm>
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
// Motion of one step of a mode per unit of sensitivity, in the half's own counts: sensitivity
// 10 is 100 counts (about 2.5 mm at 1000 counts per inch), whatever the mouse's report rate.
constexpr float kCountsPerSensitivity = 10.0f;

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
    // The filter keeps the system's own copy of an event from being doubled; an event the
    // system never saw (its half is taken for a mode) has no such copy, and filtering it would
    // lose a click or stop the mode.
    if (MouseFilterEnabled && !event.Exclusive) {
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
    } else if (!MouseFilterEnabled && raw) {
        return 0;
    }

    // Motion the system already has moved the pointer: it never also drives a mode. A half is
    // taken for its mode from its key's press on, and what is kept from the system counts.
    if (raw && !event.Exclusive) {
        LastDX = event.DX;
        LastDY = event.DY;
        return 0;
    }

    // The modes turn motion only: clicks and wheel turns of the half stay what they are.
    const bool move = event.Kind == kMouseMove;
    // Each half's motion adds up on its own: modes on both halves at once never mix them.
    const size_t half =
        event.Device == 1 || event.Device == 2 ? static_cast<size_t>(event.Device) : 0;
    float& accumX = MoveAccumX[half];
    float& accumY = MoveAccumY[half];
    const auto accumulate = [&] {
        accumX += event.DX;
        accumY += event.DY;
    };
    // A step takes the sensitivity's amount of the accumulated motion and keeps the rest (at
    // most one step a report; more than a step's worth left over is dropped). Vertical motion
    // wins over horizontal; a step clears the other axis.
    enum class TStep { None, Up, Down, Left, Right };
    // Up 0, down 1, left 2, right 3.
    const auto StepIndex = [](TStep step) { return static_cast<size_t>(step) - 1; };
    // Each mode steps at its own key's sensitivity, also while another mode is on.
    const auto takeStep = [&](size_t mode, bool vertical, bool horizontal) {
        const int32_t sensitivity = ModeThreshold[mode] > 0 ? ModeThreshold[mode] : Threshold;
        const float amount = static_cast<float>(std::max(sensitivity, 1)) * kCountsPerSensitivity;
        if (vertical && std::fabs(accumY) >= amount) {
            const bool down = accumY > 0;
            accumY = std::fmod(accumY - (down ? amount : -amount), amount);
            accumX = 0.0f;
            return down ? TStep::Down : TStep::Up;
        }
        if (horizontal && std::fabs(accumX) >= amount) {
            const bool right = accumX > 0;
            accumX = std::fmod(accumX - (right ? amount : -amount), amount);
            accumY = 0.0f;
            return right ? TStep::Right : TStep::Left;
        }
        return TStep::None;
    };

    if (ArrowMode && Drives(ArrowDevice, event.Device)) {
        if (!move) return 0;
        Log("mouse " + FormatDelta(event.DX) + " " + FormatDelta(event.DY));
        accumulate();
        constexpr uint16_t kArrows[] = {kVkUp, kVkDown, kVkLeft, kVkRight};
        const TStep step = takeStep(kArrowModeIndex, true, true);
        const uint16_t arrow = step == TStep::None ? 0 : kArrows[StepIndex(step)];
        // Down and up together: a key-down left alone repeats until another key comes.
        if (arrow != 0 && Emitter != nullptr) {
            TKeyHookEvent key;
            key.VirtualKey = arrow;
            key.KeyDown = true;
            Emitter->AddKey(key);
            key.KeyDown = false;
            Emitter->AddKey(key);
            Emitter->Flush();
        }
        // Mode 2 leaves the pointer moving natively; move it back so it stays where it was.
        if (MouseFilterEnabled && MouseFilterMode == 2 && !event.Exclusive &&
            (event.DX != 0 || event.DY != 0) && Emitter != nullptr) {
            TMouseInputEvent back;
            back.Kind = kMouseMove;
            back.DX = -event.DX;
            back.DY = -event.DY;
            Emitter->PlayMouseEvent(back);
        }
        return 1;
    }

    if (ActionsMode && Drives(ActionsDevice, event.Device)) {
        if (!move) return 0;
        accumulate();
        // The actions are kept up, down, left, right, as the steps are numbered.
        if (const TStep step = takeStep(kActionsModeIndex, true, true); step != TStep::None) {
            QueueAction(MouseActions[StepIndex(step)]);
        }
        return 1;
    }

    if (ScrollMode && Drives(ScrollDevice, event.Device)) {
        if (!move) return 0;
        accumulate();
        Log("mouse " + FormatDelta(event.DX) + " " + FormatDelta(event.DY) + " " +
            FormatPlain(accumY));
        // Horizontal motion never scrolls.
        const TStep step = takeStep(kScrollModeIndex, true, false);
        accumX = 0.0f;
        if (step != TStep::None) {
            if (ScrollAmount < 1) ScrollAmount = kWheelNotch;
            const int32_t amount = step == TStep::Down ? -ScrollAmount : ScrollAmount;
            if (Emitter != nullptr) Emitter->SendWheel(amount);
            Log("scroll amount " + std::to_string(amount));
        }
        return 1;
    }

    LastDX = event.DX;
    LastDY = event.DY;
    return 0;
}

}  // namespace tandemic
