#pragma once

// What the user is told when a device node (a half's hidraw or event node, /dev/uinput) cannot
// be opened: the node, the system's reason and, when it is one of rights, the udev rules that
// grant them.

#include <string>

namespace tandemic {

inline constexpr const char* kAccessRulesFile = "packaging/70-tandemic.rules";

enum class TDeviceNodeKind { Half, Uinput };

// True for the errors that the udev rules cure (EACCES, EPERM).
bool IsAccessDenied(int error);

// "Cannot open /dev/hidraw3: Permission denied. Install packaging/70-tandemic.rules, then
// replug the halves." The reason is left out when unknown (0), the fix unless rights are
// missing.
std::string DeviceAccessProblem(const std::string& node, int error,
                                TDeviceNodeKind kind = TDeviceNodeKind::Half);

// A failure line on standard error, where a terminal or the session's journal shows it.
void WriteFailureToStandardError(const std::string& line);

}  // namespace tandemic
