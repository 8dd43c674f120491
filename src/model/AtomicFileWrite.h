#pragma once

#include <string>
#include <string_view>

namespace tandemic {

// Replaces the file at path with content: written to a temporary file in the same folder and
// renamed over it, so a crash or a full disk never leaves a half-written file behind. The
// folder is not created. An existing file keeps its permissions; a symbolic link stays a link and
// the file it leads to is replaced. False on any failure, with errno telling why (ENOSPC,
// EROFS, EACCES...).
bool WriteFileAtomically(const std::string& path, std::string_view content);

// Creates a folder with its missing parents; false with errno telling why.
bool CreateFolders(const std::string& folder);

// The system's words for an errno value ("No space left on device"); empty for 0.
std::string SystemReason(int error);

// `text` ended by the system's reason: "<text>: <reason>." or, without one, "<text>.".
std::string WithSystemReason(const std::string& text, int error);

// Reads a whole regular file; false when it is missing, not a file, or unreadable.
bool ReadWholeFile(const std::string& path, std::string& content);

}  // namespace tandemic
