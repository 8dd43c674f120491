#include "DeviceAccess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tandemic {

bool IsAccessDenied(int error) { return error == EACCES || error == EPERM; }

std::string DeviceAccessProblem(const std::string& node, int error, TDeviceNodeKind kind) {
    std::string text = "Cannot open " + node;
    if (error != 0) text += std::string(": ") + std::strerror(error);
    text += '.';
    if (IsAccessDenied(error)) {
        // The uinput node's rights come with the login session, not with the halves.
        text += std::string(" Install ") + kAccessRulesFile +
                (kind == TDeviceNodeKind::Uinput ? ", then log out and in again."
                                                 : ", then replug the halves.");
    }
    return text;
}

void WriteFailureToStandardError(const std::string& line) {
    std::fprintf(stderr, "tandemic: %s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace tandemic
