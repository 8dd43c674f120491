#pragma once

// The update server's version record and what it means for the running program.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "LogEvent.h"

namespace tandemic {

inline constexpr const char* TandemicVersion = "3.08";
// Compared with instead of TandemicVersion by the developer switch "Force Update Check".
inline constexpr const char* ForcedRunningVersion = "0.01";

// The maker's update host. The record and the package come from it over TLS: the package is
// something the user installs, so it must not be open to tampering on the way.
inline constexpr const char* UpdateServer = "https://www.tandemic.com";
// This system's release record and packages; the other systems' records name installers that
// cannot run here.
inline constexpr const char* VersionListPath = "/downloads/linux/versions.txt";
inline constexpr const char* DownloadFolderPath = "/downloads/linux/";
// Where a user finds the packages when the record names none for this system.
inline constexpr const char* DownloadPagePath = "/downloads/";

struct TTandemicUpdateInfo {
    bool Available = false;
    std::string Version;
    std::string Date;  // the record carries none
    std::string FileName;
    int32_t Size = 0;  // the record carries none
    std::string History;
};

enum class TUpdateRecord {
    None,        // no JSON document (empty or malformed text): the info is left unchanged
    BadVersion,  // "version" is not a number: the check ends here
    BadFile,     // "file" is no plain file name: the check ends here
    Read,
};

class TTandemicUpdater {
public:
    std::string RunningVersion = TandemicVersion;

    // Fills Info from the record text.
    TUpdateRecord ParseUpdateInfo(const std::string& Text, TTandemicUpdateInfo& Info) const;
};

// A version text as a number. The record is written with a decimal point whatever the
// user's locale, so the point is the only separator accepted; surrounding blanks are allowed.
std::optional<double> VersionNumber(std::string_view Text);

// A name that stays one file in the download folder, in an address and on disk: no folder
// part, no leading dot, nothing that an address reads as more than a name.
bool IsPlainFileName(std::string_view Name);

// Whether a file named by the record is something this system can install (a distribution
// package or an archive), rather than an installer for another system.
bool IsLinuxPackage(std::string_view FileName);

}  // namespace tandemic
