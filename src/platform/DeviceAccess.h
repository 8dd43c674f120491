#pragma once

// What the user is told when a device node (a half's hidraw or event node, /dev/uinput) cannot
// be opened: the node, the system's reason and the step that cures it: the udev rules that
// grant the rights (named where this program's own copy lies), or only what is left to do when
// udev has them already; the module to load when there is no uinput node at all.

#include <string>

namespace tandemic {

inline constexpr const char* kAccessRulesName = "70-tandemic.rules";

// This program's udev rules: the file to name, and whether udev reads rules of that name.
struct TAccessRules {
    std::string File = "packaging/70-tandemic.rules";
    bool Installed = false;
};

// Where the rules of a program in `programFolder` are: beside an installation
// (<prefix>/lib/udev/rules.d/), else the tree the program was built from. Installed when one
// of udev's rules folders below `root` holds a file of that name.
TAccessRules FindAccessRules(const std::string& programFolder, const std::string& root = "/");

// The rules the messages name; the program sets them once at start.
void SetAccessRules(TAccessRules rules);
const TAccessRules& AccessRules();

enum class TDeviceNodeKind { Half, Uinput };

// True for the errors that the udev rules cure (EACCES, EPERM).
bool IsAccessDenied(int error);

// "Cannot open /dev/hidraw3: Permission denied. Install /usr/local/lib/udev/rules.d/70-
// tandemic.rules, then replug the halves." The reason is left out when unknown (0), the fix
// unless rights are missing or the uinput node does not exist.
std::string DeviceAccessProblem(const std::string& node, int error,
                                TDeviceNodeKind kind = TDeviceNodeKind::Half);
std::string DeviceAccessProblem(const std::string& node, int error, TDeviceNodeKind kind,
                                const TAccessRules& rules);

// Said where no half was found: missing rules are one cause the program cannot see.
std::string NoHalvesRulesHint(const TAccessRules& rules = AccessRules());

// A failure line on standard error, where a terminal or the session's journal shows it.
void WriteFailureToStandardError(const std::string& line);

}  // namespace tandemic
