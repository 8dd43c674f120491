#pragma once

// The answers to --help and --version, given before the program starts anything: they need no
// display, no settings and no running copy.

#include <optional>
#include <string>

namespace tandemic {

// The usage: the program's start options, one a line.
std::string StartUsage();

// What to print before ending at once when the command line asks for the usage (--help, -h)
// or the version (--version); the first such argument counts, and the file after -i or
// --install is never one. None for every other command line: the program starts.
std::optional<std::string> StartInformation(int argc, const char* const* argv);

}  // namespace tandemic
