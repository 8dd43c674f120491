#pragma once

#include <string>
#include <string_view>

namespace tandemic {

// Replaces the file at path with content: written to a temporary file in the same folder and
// renamed over it, so a crash or a full disk never leaves a half-written file behind. The
// folder is not created. An existing file keeps its permissions; a symbolic link stays a link and
// the file it leads to is replaced. False on any failure.
bool WriteFileAtomically(const std::string& path, std::string_view content);

// Reads a whole regular file; false when it is missing, not a file, or unreadable.
bool ReadWholeFile(const std::string& path, std::string& content);

}  // namespace tandemic
