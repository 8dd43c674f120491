#pragma once

// The device commands of the firmware and radio-channel dialogs, over a programmer and two
// callbacks: a log or status line, and a message the user must close. Every command leaves no
// connection open behind.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ClassTandemicProgrammer.h"

namespace tandemic {

struct TDeviceFlowIO {
    std::function<void(const std::string&)> Log;      // a log line or the status text
    std::function<void(const std::string&)> Message;  // a message box
};

// "Check Version on Device": reads the firmware version of the half at path and shows it
// ("Firmware Version: 1.1", or "Firmware Version: Error" when the half gave none). False when
// the half could not be opened in configuration mode.
bool CheckFirmwareVersion(TTandemicProgrammer& programmer, ISleeper& sleeper,
                          const std::string& path, const TDeviceFlowIO& io);
inline constexpr const char* kFirmwareVersionPrefix = "Firmware Version: ";
inline constexpr const char* kFirmwareVersionUnknown = "Error";

// The serial text of a provisioned half: "TD-" + serial + "-L" or "-R".
std::string SerialLabelText(const std::string& serial, bool rightHand);

inline constexpr const char* kProvisioningFailedMessage = "Error Writing Device Configuration";

struct TProvisioning {
    std::string Model;  // "Tandemic Crest" or "Tandemic Glide"
    bool RightHand = false;
    std::string Serial;  // as SerialLabelText gives it
};

// "Save to Device": writes the configuration block that makes the one ticked half the given
// model and side. Refuses (touching nothing) unless exactly one path is given. True when the
// block was written; otherwise the log and a message say so.
bool ProvisionHalf(TTandemicProgrammer& programmer, ISleeper& sleeper,
                   const std::vector<std::string>& tickedPaths, const TProvisioning& request,
                   const TDeviceFlowIO& io);

// 1,000,000 + a uniform draw of 0..7,999,999. The same seed gives the same channel.
uint32_t RandomChannel(uint64_t seed);
// Seeded from the millisecond clock.
uint32_t RandomChannel();

// The decimal text of a channel field; none when it is empty or not a number.
std::optional<uint32_t> ParseChannelText(const std::string& text);

// "Get RF Channel" on the half at path; the channel when it was read.
std::optional<uint32_t> GetRFChannel(TTandemicProgrammer& programmer, const std::string& path,
                                     const TDeviceFlowIO& io);

// "Save RF Channel": writes the channel of the decimal text to every ticked half. An empty,
// non-numeric or out-of-range text and an empty selection are refused before any half is
// touched. True when every half took the channel.
bool SaveRFChannel(TTandemicProgrammer& programmer, const std::string& channelText,
                   const std::vector<std::string>& tickedPaths, const TDeviceFlowIO& io);

}  // namespace tandemic
