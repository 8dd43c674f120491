/*
 * Decides which udev rules file to name to the user and whether such rules are already installed,
 * keeps that in one process-wide value, and builds the messages shown when a device node cannot be
 * opened. FindAccessRules computes the rules, SetAccessRules stores them, and the
 * DeviceAccessProblem overload without rules reads the stored value.
 */
#include "DeviceAccess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tandemic {

namespace fs = std::filesystem;

namespace {

TAccessRules& CurrentRules() {
    // A function-local static is built on first use, so it exists before anything reads it.
    static TAccessRules rules;
    return rules;
}

bool IsFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

TAccessRules FindAccessRules(const std::string& programFolder, const std::string& root) {
    TAccessRules rules;
    const fs::path installed =
        fs::path(programFolder) / ".." / "lib" / "udev" / "rules.d" / kAccessRulesName;
    const fs::path tree = fs::path(TANDEMIC_SOURCE_DIR) / "packaging" / kAccessRulesName;
    std::error_code ec;
    // Preference goes to the file beside the installed program, then the source tree's copy, then
    // the bare file name; weakly_canonical resolves the "..", and the raw path is kept when that
    // fails.
    if (IsFile(installed)) {
        const fs::path plain = fs::weakly_canonical(installed, ec);
        rules.File = (ec ? installed : plain).string();
    } else if (IsFile(tree)) {
        rules.File = tree.string();
    } else {
        rules.File = kAccessRulesName;
    }
    // The folders udev reads its rules from.
    for (const char* folder : {"etc/udev/rules.d", "run/udev/rules.d", "usr/local/lib/udev/rules.d",
                               "usr/lib/udev/rules.d", "lib/udev/rules.d"}) {
        // Any one of these folders under root holding the file marks the rules as installed.
        if (IsFile(fs::path(root) / folder / kAccessRulesName)) rules.Installed = true;
    }
    return rules;
}

void SetAccessRules(TAccessRules rules) { CurrentRules() = std::move(rules); }

const TAccessRules& AccessRules() { return CurrentRules(); }

bool IsAccessDenied(int error) { return error == EACCES || error == EPERM; }

std::string DeviceAccessProblem(const std::string& node, int error, TDeviceNodeKind kind) {
    return DeviceAccessProblem(node, error, kind, AccessRules());
}

std::string DeviceAccessProblem(const std::string& node, int error, TDeviceNodeKind kind,
                                const TAccessRules& rules) {
    std::string text = "Cannot open " + node;
    if (error != 0) text += std::string(": ") + std::strerror(error);
    text += '.';
    // The uinput node's rights come with the login session, not with the halves.
    const char* step =
        kind == TDeviceNodeKind::Uinput ? "log out and in again." : "replug the halves.";
    // Example: EACCES with no rules installed ends "Install <File>, then replug the halves.";
    // errors other than access denial, or ENOENT for uinput, get no advice.
    if (IsAccessDenied(error)) {
        text += rules.Installed ? std::string(" The access rules are installed: ") + step
                                : " Install " + rules.File + ", then " + step;
    } else if (kind == TDeviceNodeKind::Uinput && error == ENOENT) {
        text += " The uinput module is not loaded: load it with \"sudo modprobe uinput\".";
    }
    return text;
}

std::string NoHalvesRulesHint(const TAccessRules& rules) {
    if (rules.Installed) return "If they are, replug them.";
    return "If they are, " + rules.File + " may be missing: install it, then replug the halves.";
}

void WriteFailureToStandardError(const std::string& line) {
    std::fprintf(stderr, "tandemic: %s\n", line.c_str());
    // Flushed at once so the line is out before whatever follows.
    std::fflush(stderr);
}

}  // namespace tandemic
