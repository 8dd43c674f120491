#include "ClassRawInput.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "UtilsUnit.h"

namespace tandemic {

void TRawInputCapture::RegisterDevices(IRawMouseSource::Receiver receiver) {
    if (Registered || source_ == nullptr) return;
    Registered = source_->Start(std::move(receiver));
}

std::pair<int32_t, int32_t> TRawInputCapture::ScaleDelta(int32_t dx, int32_t dy, int32_t device) {
    if (Mode == 0) return {dx, dy};
    const bool left = device == 1;
    const int32_t divisor = std::max(left ? LeftDivisor : Divisor, 1);
    TRemainder& r = left ? LeftRemainder : Remainder;
    const double factor = Multiplier / 10.0 / divisor;
    // The remainder is carried in output units, so the speed is the same in every direction.
    const auto scale = [factor](int32_t delta, double& remainder) {
        constexpr double kMin = std::numeric_limits<int32_t>::min();
        constexpr double kMax = std::numeric_limits<int32_t>::max();
        const double a = delta * factor + remainder;
        const double out = std::floor(a);
        // Motion the result cannot hold moves as far as it can, never the other way; nothing
        // is carried from it.
        if (std::isnan(out) || out < kMin || out > kMax) {
            remainder = 0;
            return std::isnan(out) ? 0 : static_cast<int32_t>(out < kMin ? kMin : kMax);
        }
        remainder = a - out;
        return static_cast<int32_t>(out);
    };
    const int32_t x = scale(dx, r.X);
    const int32_t y = scale(dy, r.Y);
    return {x, y};
}

int32_t TRawInputCapture::DeviceIndexOf(int64_t handle) const {
    if (handle == 0) return 0;
    if (handle == RightDevice) return 2;
    if (handle == LeftDevice) return 1;
    return 0;
}

int32_t MouseKindFromButtonFlags(uint16_t flags) {
    switch (flags) {
        case kRawLeftDown:
            return kMouseLeftDown;
        case kRawLeftUp:
            return kMouseLeftUp;
        case kRawRightDown:
            return kMouseRightDown;
        case kRawRightUp:
            return kMouseRightUp;
        case kRawMiddleDown:
            return kMouseMiddleDown;
        case kRawMiddleUp:
            return kMouseMiddleUp;
        case kRawWheel:
            return kMouseWheel;
        default:
            return kMouseMove;
    }
}

void TRawInputPipeline::Identify(int64_t handle) {
    if (capture_.Source() == nullptr) return;
    // Each device is asked once: the name lookup is not free, and a device keeps its name.
    if (std::find(asked_.begin(), asked_.end(), handle) != asked_.end()) return;
    asked_.push_back(handle);
    const int32_t half = HalfFromDeviceName(capture_.Source()->DeviceName(handle));
    if (half == 0) return;
    (half == 1 ? capture_.LeftDevice : capture_.RightDevice) = handle;
    if (OnDeviceIdentified) OnDeviceIdentified(half, handle);
}

void TRawInputPipeline::HandleRawInput(const TRawMouseRecord& record) {
    capture_.LastInputTick = clock_.TickMs();
    // Our own output never comes back through the source, so nothing here is ours to drop.
    const int64_t h = record.DeviceHandle;
    LastRawHandle = h;
    // Any other device may be a half plugged in again, with a handle of its own.
    if (h != capture_.LeftDevice && h != capture_.RightDevice) Identify(h);

    TMouseInputEvent event;
    event.Device = capture_.DeviceIndexOf(h);
    event.DeviceHandle = h;
    event.FromRawInput = true;
    event.Exclusive = record.Exclusive;
    if (OnActiveHandle) OnActiveHandle(h, event.Device);
    event.Kind = MouseKindFromButtonFlags(record.ButtonFlags);
    if (event.Kind == kMouseWheel) event.WheelDelta = record.ButtonData;
    const auto [x, y] = capture_.ScaleDelta(record.LastX, record.LastY, event.Device);
    event.DX = static_cast<float>(x);
    event.DY = static_cast<float>(y);

    if (OnLog) {
        if (event.Kind == kMouseLeftDown) OnLog("mouse down " + std::to_string(h));
        if (event.Kind == kMouseLeftUp) OnLog("mouse up");
    }
    const int32_t consumed = HandleMouseInput ? HandleMouseInput(event) : 0;
    // The system already has what it was not kept from: replayed, it would come twice.
    if (consumed == 0 && event.Exclusive) emitter_.PlayMouseEvent(event);
}

}  // namespace tandemic
