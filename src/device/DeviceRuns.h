#pragma once

// The long device runs of the main window, "Save to Tandemic Devices" and the firmware update,
// over a programmer, the model and a progress window. They run on the GUI thread: the progress
// window's Progress keeps the windows alive by processing pending events, so a busy flag refuses
// a second device run that the user starts meanwhile.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ClassTandemicProgrammer.h"

namespace tandemic {

class TTandemic;

// Shown when a device run is started while another is going.
inline constexpr const char* kDeviceBusyMessage =
    "Another device operation is still running. Please wait until it has finished.";
inline constexpr const char* kNoDefaultLayoutMessage =
    "No layout is assigned to the Default layer.";
inline constexpr const char* kRunErrorsLabel =
    "There were errors writing to the device.  Please see the log";
inline constexpr const char* kNoHalvesMessage =
    "No Tandemic Devices Detected.\n"
    "Please ensure they are plugged in by USB while programming.";
// kNoHalvesMessage with the hint on the access rules under it: halves that are plugged in but
// cannot be opened are not found either.
std::string NoHalvesText();
// The last log line of a save run that did not write every half, before their names.
inline constexpr const char* kNotSavedPrefix = "Not saved: ";

// One device run at a time across every window that uses a programmer.
class TDeviceBusy {
public:
    bool Busy() const { return busy_; }

    class Lock {
    public:
        explicit Lock(TDeviceBusy& owner) : owner_(&owner) { owner.busy_ = true; }
        ~Lock() {
            if (owner_) owner_->busy_ = false;
        }
        Lock(Lock&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        Lock& operator=(Lock&&) = delete;

    private:
        TDeviceBusy* owner_;
    };

    // None while a run holds the lock.
    std::optional<Lock> TryLock() {
        if (busy_) return std::nullopt;
        return std::optional<Lock>(std::in_place, *this);
    }

private:
    bool busy_ = false;
};

// The progress window of a device run.
class IDeviceRunProgress {
public:
    virtual ~IDeviceRunProgress() = default;
    // Hides "Close", empties the log, sets the bar to 0 and shows the window.
    virtual void BeginRun() = 0;
    virtual void SetCurrentDevice(const std::string& text) = 0;
    // The bar to percent; a non-empty message becomes a log line. Processes pending events.
    virtual void Progress(const std::string& message, double percent) = 0;
    // A log line that leaves the bar as it is.
    virtual void LogLine(const std::string& line) = 0;
    // Shows "Close" again; the window stays until the user closes it.
    virtual void EndRun() = 0;
};

// A half chosen for a run: its path and its product string.
struct TDeviceTarget {
    std::string Path;
    std::string Name;
};

struct TDeviceRunContext {
    TTandemicProgrammer& Programmer;
    ISleeper& Sleeper;
    TDeviceBusy& Busy;
    IDeviceRunProgress& Window;
    std::function<void(const std::string&)> ShowMessage;
};

enum class TDeviceRunResult {
    Refused,    // busy, nothing to write, or no halves: nothing touched
    Cancelled,  // the user closed the selection
    Finished,   // every selected half was written
    Failed,     // at least one half failed
};

// 0 (left) when the lower-cased product string contains "left", otherwise 1 (right).
int HalfOfDeviceName(const std::string& name);

// "Save to Tandemic Devices": enumerates the halves, lets the user choose (selectDevices shows the
// selection dialog and returns the checked rows, or none when it was cancelled; it may enumerate
// again) and writes each chosen half's key tables as block type 2.
TDeviceRunResult SaveToDevices(
    const TDeviceRunContext& context, const TTandemic& model,
    const std::function<std::optional<std::vector<TDeviceTarget>>()>& selectDevices);

// Flashes the image (hex text as the firmware table holds it) into each target in turn.
TDeviceRunResult UpdateFirmwareOfDevices(const TDeviceRunContext& context,
                                         const std::vector<TDeviceTarget>& targets,
                                         const std::string& imageHex);

}  // namespace tandemic
