#include "DeviceRuns.h"

#include <algorithm>

#include "ClassTandemic.h"
#include "DeviceAccess.h"
#include "DeviceTables.h"
#include "FirmwareImages.h"
#include "UtilsUnit.h"

namespace tandemic {

namespace {

void showMessage(const TDeviceRunContext& context, const std::string& text) {
    if (context.ShowMessage) context.ShowMessage(text);
}

// Why halves could not be opened during a run, each said once, in the order met.
class TOpenProblems {
public:
    // Logs the programmer's reason for the open that just failed.
    void Note(const TTandemicProgrammer& programmer, IDeviceRunProgress& window, double percent) {
        if (!programmer.LastOpenFailure) return;
        const std::string text = programmer.LastOpenFailure->Text();
        window.Progress(text, percent);
        if (std::find(texts_.begin(), texts_.end(), text) == texts_.end()) texts_.push_back(text);
    }
    // The run's closing label with the reasons under it.
    std::string Label() const {
        std::string label = kRunErrorsLabel;
        for (const std::string& text : texts_) label += "\n" + text;
        return label;
    }

private:
    std::vector<std::string> texts_;
};

// One half of a save run; true when it was written completely.
bool saveToHalf(const TDeviceRunContext& context, const TTandemic& model,
                const TDeviceTarget& target, TOpenProblems& problems) {
    TTandemicProgrammer& programmer = context.Programmer;
    IDeviceRunProgress& window = context.Window;
    // The window stays usable during the run, so the layers may have changed since it started.
    const std::optional<std::string> data =
        BuildDeviceTables(model, HalfOfDeviceName(target.Name), target.Name);
    if (!data) {
        window.Progress(kNoDefaultLayoutMessage, 0);
        return false;
    }

    window.Progress("Connecting to Device", 10);
    if (!programmer.OpenDevicePath(target.Path)) {
        window.Progress("Error connecting to device", 20);
        problems.Note(programmer, window, 20);
        return false;
    }
    window.Progress("Connected", 10);

    window.Progress("Entering upgrade mode", 30);
    if (!programmer.EnterUpgradeMode()) {
        window.Progress("Error Entering Upgrade Mode", 0);
        programmer.CloseDevice();
        return false;
    }
    window.Progress("Upgrade Mode", 40);

    window.Progress("Writing Key Matrix", 50);
    const bool written = programmer.WriteBlock(2, *data);
    if (written) {
        window.Progress("Done Writing Key Matrix", 60);
    } else {
        window.Progress("Error Writing Key Matrix", 50);
    }
    // Leave configuration mode and close in either case, so the half is not left stuck.
    window.Progress("Exiting Upgrade Mode", 80);
    programmer.ExitUpgradeMode();
    window.Progress("Closing Connection", 90);
    programmer.CloseDevice();
    if (!written) return false;

    window.Progress("Finished", 100);
    context.Sleeper.sleep(200);
    return true;
}

}  // namespace

std::string NoHalvesText() { return std::string(kNoHalvesMessage) + "\n" + NoHalvesRulesHint(); }

int HalfOfDeviceName(const std::string& name) {
    return AsciiLower(name).find("left") != std::string::npos ? 0 : 1;
}

TDeviceRunResult SaveToDevices(
    const TDeviceRunContext& context, const TTandemic& model,
    const std::function<std::optional<std::vector<TDeviceTarget>>()>& selectDevices) {
    auto lock = context.Busy.TryLock();
    if (!lock) {
        showMessage(context, kDeviceBusyMessage);
        return TDeviceRunResult::Refused;
    }
    // Refused before any half is touched: there would be nothing to write.
    if (model.LayoutForLayerUserFirst(kLayerDefault) == nullptr) {
        showMessage(context, kNoDefaultLayoutMessage);
        return TDeviceRunResult::Refused;
    }
    if (context.Programmer.EnumerateDevices() < 1) {
        showMessage(context, NoHalvesText());
        return TDeviceRunResult::Refused;
    }
    const std::optional<std::vector<TDeviceTarget>> targets = selectDevices();
    if (!targets) return TDeviceRunResult::Cancelled;

    IDeviceRunProgress& window = context.Window;
    window.BeginRun();
    const size_t total = targets->size();
    TOpenProblems problems;
    std::string notSaved;
    for (size_t k = 0; k < total; ++k) {
        window.SetCurrentDevice("Saving to device " + std::to_string(k + 1) + " of " +
                                std::to_string(total));
        const TDeviceTarget& target = (*targets)[k];
        if (!saveToHalf(context, model, target, problems)) {
            notSaved += (notSaved.empty() ? "" : ", ") + target.Name;
        }
    }
    // A half that failed must not end as "Saving to device 2 of 2", even when another finished.
    if (!notSaved.empty()) {
        window.LogLine(kNotSavedPrefix + notSaved);
        WriteFailureToStandardError(kNotSavedPrefix + notSaved);
    }
    window.EndRun();
    if (!notSaved.empty()) window.SetCurrentDevice(problems.Label());
    return !notSaved.empty() || total == 0 ? TDeviceRunResult::Failed : TDeviceRunResult::Finished;
}

TDeviceRunResult UpdateFirmwareOfDevices(const TDeviceRunContext& context,
                                         const std::vector<TDeviceTarget>& targets,
                                         const std::string& imageHex) {
    auto lock = context.Busy.TryLock();
    if (!lock) {
        showMessage(context, kDeviceBusyMessage);
        return TDeviceRunResult::Refused;
    }
    const std::optional<std::string> image = DecodeFirmwareImage(imageHex);
    if (!image) {
        showMessage(context, "Invalid Firmware Data");
        return TDeviceRunResult::Refused;
    }

    TTandemicProgrammer& programmer = context.Programmer;
    IDeviceRunProgress& window = context.Window;
    const TFirmwareProgressEvent progress = [&window](const std::string& message, double percent) {
        window.Progress(message, percent);
    };
    window.BeginRun();
    TOpenProblems problems;
    bool failed = false;
    const size_t total = targets.size();
    for (size_t k = 0; k < total; ++k) {
        const TDeviceTarget& target = targets[k];
        window.SetCurrentDevice("Updating Firmware - Device " + std::to_string(k + 1) + " of " +
                                std::to_string(total));
        programmer.CloseDevice();
        window.Progress("Connecting to Device", 0);
        const bool opened = programmer.OpenDevicePath(target.Path);
        if (opened) {
            window.Progress("Connected", 0);
        } else {
            // UpdateFirmware then reports that no device is open.
            window.Progress("Error Connecting to Device", 0);
            problems.Note(programmer, window, 0);
        }
        if (!programmer.UpdateFirmware(*image, progress, IsUpgradeName(target.Name))) {
            failed = true;
            // The half restarted as its boot loader on a node of its own, which may be the one
            // that could not be opened.
            if (opened) problems.Note(programmer, window, 100);
        }
        // A failed update may leave the half open; the next one starts from a closed programmer.
        context.Sleeper.sleep(1000);
    }
    programmer.CloseDevice();
    window.EndRun();
    if (failed) window.SetCurrentDevice(problems.Label());
    return failed ? TDeviceRunResult::Failed : TDeviceRunResult::Finished;
}

}  // namespace tandemic
