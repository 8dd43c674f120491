/*
 * Runs the dialog commands that talk to halves through a TTandemicProgrammer, in the order
 * OpenDevicePath, EnterUpgradeMode, the read or write, ExitUpgradeMode, CloseDevice. Status lines
 * go to io.Log and user-facing text to io.Message, and either callback may be empty. The
 * programmer carries the state between steps: a failed open leaves LastOpenFailure set, which
 * withOpenReason appends to the shown message. Input checks come before any half is opened.
 * Channel text is parsed and range-checked first, and provisioning needs exactly one ticked path.
 */
#include "DeviceDialogFlows.h"

#include <chrono>
#include <random>

#include "DeviceTables.h"
#include "RFChannelCodec.h"

namespace tandemic {

namespace {

// An empty Log callback simply drops the line, so a flow can run with no status display attached.
void log(const TDeviceFlowIO& io, const std::string& text) {
    if (io.Log) io.Log(text);
}

void message(const TDeviceFlowIO& io, const std::string& text) {
    if (io.Message) io.Message(text);
}

// The message of a failed open with the system's reason and its fix under it, when known.
std::string withOpenReason(const std::string& text, const TTandemicProgrammer& programmer) {
    // With no recorded failure the message is shown unchanged.
    if (!programmer.LastOpenFailure) return text;
    return text + "\n" + programmer.LastOpenFailure->Text();
}

// Opens the half and enters configuration mode; on failure shows "Error opening device" and
// leaves nothing open.
bool openForConfiguration(TTandemicProgrammer& programmer, const std::string& path,
                          const TDeviceFlowIO& io) {
    log(io, "Opening Device");
    if (!programmer.OpenDevicePath(path)) {
        message(io, withOpenReason("Error opening device", programmer));
        return false;
    }
    log(io, "Opening Device Completed");
    log(io, "Entering Upgrade Mode");
    // The half was opened, so a failure here must close it before returning. The message has no
    // open reason because the open itself succeeded.
    if (!programmer.EnterUpgradeMode()) {
        programmer.CloseDevice();
        message(io, "Error opening device");
        return false;
    }
    log(io, "Entering Upgrade Mode Completed");
    return true;
}

}  // namespace

bool CheckFirmwareVersion(TTandemicProgrammer& programmer, ISleeper& sleeper,
                          const std::string& path, const TDeviceFlowIO& io) {
    if (!openForConfiguration(programmer, path, io)) return false;
    std::string version = programmer.ReadFirmwareVersion();
    // An empty read is shown as "Firmware Version: Error" rather than a bare prefix.
    if (version.empty()) version = kFirmwareVersionUnknown;
    sleeper.sleep(500);
    log(io, "Exiting - Almost Done");
    programmer.ExitUpgradeMode();
    programmer.CloseDevice();
    log(io, "Done");
    message(io, kFirmwareVersionPrefix + version);
    return true;
}

// For example, serial "0042" on the right hand gives "TD-0042-R".
std::string SerialLabelText(const std::string& serial, bool rightHand) {
    return "TD-" + serial + (rightHand ? "-R" : "-L");
}

bool ProvisionHalf(TTandemicProgrammer& programmer, ISleeper& sleeper,
                   const std::vector<std::string>& tickedPaths, const TProvisioning& request,
                   const TDeviceFlowIO& io) {
    // Both selection checks run before openForConfiguration, so a refused request touches no half.
    if (tickedPaths.size() > 1) {
        message(io, "Ensure only 1 device is checked in the list.");
        return false;
    }
    if (tickedPaths.empty()) {
        message(io, "Please check a device from the list");
        return false;
    }
    if (!openForConfiguration(programmer, tickedPaths.front(), io)) return false;

    // Any model text other than exactly "Tandemic Glide" is provisioned with the Crest key map and
    // no axis inversion.
    const bool glide = request.Model == "Tandemic Glide";
    const TKeyMap& map = ModelKeyMap(glide ? "Glide" : "Crest");
    std::string name;
    bool invertX = false;
    bool invertY = false;
    // Only Glide halves invert an axis: the right half inverts Y and the left inverts X. For Crest
    // both stay false.
    if (request.RightHand) {
        name = request.Model + " - Right";
        log(io, "Programming Right Hand");
        invertY = glide;
    } else {
        name = request.Model + " - Left";
        log(io, "Programming Left Hand");
        invertX = glide;
    }
    // The map's 84 entries are passed as raw bytes, kNoKey entries included.
    const std::string mapBytes(map.begin(), map.end());
    const bool written = programmer.WriteDeviceConfig(name, request.Serial, true, 800, 0, invertX,
                                                      invertY, mapBytes, {});
    log(io, "Exiting - Almost Done");
    // Upgrade mode is left and the half closed whether or not the write succeeded.
    programmer.ExitUpgradeMode();
    programmer.CloseDevice();
    if (written) {
        log(io, "Done");
    } else {
        // A block cut short must not end as "Done": the half keeps its old identity.
        log(io, kProvisioningFailedMessage);
        message(io, kProvisioningFailedMessage);
    }
    // The pause and the refresh line follow both outcomes.
    sleeper.sleep(1000);
    log(io, "Refreshing Device List");
    return written;
}

// The 64-bit Mersenne Twister is deterministic, so a given seed always yields the same channel.
// The result lies in kRFChannelMin through kRFChannelMin + 7,999,999.
uint32_t RandomChannel(uint64_t seed) {
    std::mt19937_64 engine(seed);
    std::uniform_int_distribution<uint32_t> draw(0, 7999999);
    return kRFChannelMin + draw(engine);
}

// Two calls within the same millisecond get the same seed and so the same channel.
uint32_t RandomChannel() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    return RandomChannel(static_cast<uint64_t>(ms));
}

std::optional<uint32_t> ParseChannelText(const std::string& text) {
    // At most nine digits keeps the value below 1,000,000,000, so the accumulation cannot overflow
    // uint32_t. A sign, a space or a tenth digit gives none. For example, "1234567" yields
    // 1234567.
    if (text.empty() || text.size() > 9) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
}

std::optional<uint32_t> GetRFChannel(TTandemicProgrammer& programmer, const std::string& path,
                                     const TDeviceFlowIO& io) {
    std::optional<uint32_t> result;
    log(io, "Opening Device");
    if (!programmer.OpenDevicePath(path)) {
        message(io, withOpenReason("Could not open device", programmer));
        log(io, "Ready");
        return result;
    }
    log(io, "Entering Upgrade Mode");
    // If upgrade mode cannot be entered, no message is shown; the half is closed and none is
    // returned.
    if (programmer.EnterUpgradeMode()) {
        log(io, "Reading RF Channel");
        const uint32_t channel = programmer.ReadRFChannel();
        // A read of zero is treated as a failed read.
        if (channel == 0) {
            message(io, "Error reading Channel");
            programmer.CloseDevice();
            log(io, "Ready");
            return result;
        }
        result = channel;
        programmer.ExitUpgradeMode();
    }
    log(io, "Closing Device");
    programmer.CloseDevice();
    log(io, "Ready");
    return result;
}

bool SaveRFChannel(TTandemicProgrammer& programmer, const std::string& channelText,
                   const std::vector<std::string>& tickedPaths, const TDeviceFlowIO& io) {
    const std::optional<uint32_t> channel = ParseChannelText(channelText);
    // Both bounds are inclusive. A parse failure and an out-of-range value get the same message.
    if (!channel || *channel < kRFChannelMin || *channel > kRFChannelMax) {
        message(io, "Channel Must be Between: " + std::to_string(kRFChannelMin) + " and " +
                        std::to_string(kRFChannelMax));
        return false;
    }
    if (tickedPaths.empty()) {
        message(io, "Please select which devices to update RF Channel");
        return false;
    }
    bool allWritten = true;
    // A failure on one half does not stop the loop: every remaining path is still tried, and
    // allWritten records any failure.
    for (const std::string& path : tickedPaths) {
        log(io, "Opening Device");
        if (!programmer.OpenDevicePath(path)) {
            message(io, withOpenReason("Failed to Open Device", programmer));
            allWritten = false;
        } else {
            log(io, "Entering Upgrade Mode");
            if (!programmer.EnterUpgradeMode()) {
                message(io, "Failed to Enter Upgrade Mode");
                allWritten = false;
            } else {
                log(io, "Writing RF Channel");
                if (!programmer.WriteRFChannel(*channel)) {
                    message(io, "Failed to Write RF Channel");
                    allWritten = false;
                } else {
                    log(io, "Exiting Upgrade Mode");
                    if (!programmer.ExitUpgradeMode()) message(io, "Failed to Exit Upgrade Mode");
                    log(io, "Closing Device");
                }
            }
        }
        // CloseDevice runs for every path, including one whose open failed.
        programmer.CloseDevice();
    }
    log(io, "Ready");
    return allWritten;
}

}  // namespace tandemic
