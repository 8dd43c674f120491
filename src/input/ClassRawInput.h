#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "IClock.h"
#include "IRawMouseSource.h"
#include "InputEvents.h"
#include "classeventemitter.h"

namespace tandemic {

struct TRemainder {
    double X = 0;
    double Y = 0;
};

// Raw mouse input of the halves: which device is the left and which the right half, and the
// per-half speed scaling.
class TRawInputCapture {
public:
    explicit TRawInputCapture(IRawMouseSource* source = nullptr) : source_(source) {}

    int32_t Mode = 1;  // 1 scale the motion, 0 pass it unchanged
    bool Registered = false;
    TRemainder Remainder;      // every mouse but the left one
    TRemainder LeftRemainder;  // the left mouse
    int32_t Divisor = 1;
    int32_t LeftDivisor = 1;
    double Multiplier = 1.0;  // in tenths: 10 is factor 1.0
    int64_t LeftDevice = 0;
    int64_t RightDevice = 0;
    int64_t LastInputTick = 0;

    // Starts the raw mouse source once; records then go to the receiver on the GUI thread.
    void RegisterDevices(IRawMouseSource::Receiver receiver);
    std::pair<int32_t, int32_t> ScaleDelta(int32_t dx, int32_t dy, int32_t device);
    int32_t DeviceIndexOf(int64_t handle) const;

    IRawMouseSource* Source() const { return source_; }

private:
    IRawMouseSource* source_;
};

// Kind of a mouse event from the raw record's button flags; a combination of flags is a move.
int32_t MouseKindFromButtonFlags(uint16_t flags);

// What the main window does with each raw mouse record: identify the half, build the event,
// scale it, offer it to the mouse modes and replay what they leave.
class TRawInputPipeline {
public:
    TRawInputPipeline(TRawInputCapture& capture, TEventEmitter& emitter, const IClock& clock)
        : capture_(capture), emitter_(emitter), clock_(clock) {}

    void HandleRawInput(const TRawMouseRecord& record);

    // The mouse modes; an event they do not consume (result 0) is replayed.
    TMouseInputFunc HandleMouseInput;
    std::function<void(const std::string&)> OnLog;
    // A half was recognised by its name (device 1 left, 2 right).
    std::function<void(int32_t device, int64_t handle)> OnDeviceIdentified;
    // Every record: its device handle and device index.
    std::function<void(int64_t handle, int32_t device)> OnActiveHandle;

    int64_t LastRawHandle = 0;

private:
    void Identify(int64_t handle);

    std::vector<int64_t> asked_;  // devices whose name was looked up
    TRawInputCapture& capture_;
    TEventEmitter& emitter_;
    const IClock& clock_;
};

}  // namespace tandemic
