#pragma once

// Where the program finds the data folders it reads (devices, layouts, keysets, specialkeys,
// pictures, icons): beside its executable, as the build puts them, or in ../share/tandemic of
// it, as an installation does.

#include <optional>
#include <string>
#include <vector>

namespace tandemic {

// The folders looked in, in order, each ending in '/'. `programFolder` is the executable's folder.
std::vector<std::string> DataFolderCandidates(const std::string& programFolder);

// The first candidate that holds the device descriptions and the preset layouts.
std::optional<std::string> FindDataFolder(const std::string& programFolder);

// What the user is told when no candidate holds the data.
std::string MissingDataMessage(const std::string& programFolder);

// The program's icon in the icon theme's folder layout ("<folder>/<size>/apps/tandemic.png"):
// beside the data in the build, the desktop's share/icons/hicolor when installed. Empty when
// neither exists.
std::string IconThemeFolder(const std::string& dataFolder);

}  // namespace tandemic
