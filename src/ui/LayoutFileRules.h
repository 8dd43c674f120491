#pragma once

// The rules behind New, Edit and Import of layouts: name proposals, the checks of the two name
// dialogs and the copy of a layout file into the product folder. No widgets here.

#include <cstddef>
#include <string>

namespace tandemic {

class TTandemic;

inline constexpr const char* kDefaultNewLayoutBase = "My Custom Layout";
inline constexpr const char* kStandardKeySet = "Standard";

// Blanks and control characters removed at both ends, as the name boxes are read.
std::string TrimName(const std::string& text);

// base + " - Custom", or the first of base + " - Custom (2)" to " - Custom (100)" that names no
// loaded layout (letter case ignored); base + " - Custom" again when all are taken.
std::string ProposeNewLayoutName(const TTandemic& tandemic, const std::string& base);

// The longest name whose file name ("<name>.tandemiclayout") fits a file system's 255 bytes,
// counted in UTF-8.
inline constexpr size_t kMaxLayoutNameBytes = 255 - 15;

// Why a name cannot be a layout's file name; empty when it can.
std::string LayoutNameProblem(const std::string& name);

// The check of the new-layout dialog on the trimmed name; empty when it may close.
std::string CheckNewLayoutName(const TTandemic* tandemic, const std::string& name);
// The check of the edit dialog on the trimmed name; a name equal to originalName always passes.
std::string CheckEditedLayoutName(const TTandemic* tandemic, const std::string& name,
                                  const std::string& originalName);

// The messages of the import.
inline constexpr const char* kImportWrongVersion =
    "This layout cannot be installed because it is not the correct file version.";
inline constexpr const char* kImportNoFreeName =
    "cannot install this file.  Please rename the file and try again";
inline constexpr const char* kImportSucceeded = "Layout Successfully Installed!";

struct LayoutImportResult {
    bool Installed = false;
    std::string Message;     // the text to show when not installed
    std::string LayoutName;  // the installed layout's name (its file name without extension)
    std::string FileName;    // full path of the installed file
};

// The name a file is installed under: its file name without folder and extension, when no file of
// that name is in folder and no loaded layout has it (letter case ignored); else the first free
// "<name> - Copy (n)", n = 1 to 100. Empty when none is free or the name cannot be a layout's.
std::string ChooseImportName(const TTandemic& tandemic, const std::string& folder,
                             const std::string& fileName);

// Copies a layout file unchanged into folder (the current product's layouts folder, ending in
// '/') under the name ChooseImportName gives. Refuses what would not show up as a layout of
// deviceType afterwards; never overwrites a file, never leaves a partial one.
LayoutImportResult CopyLayoutFileIntoFolder(const TTandemic& tandemic, const std::string& fileName,
                                            const std::string& folder,
                                            const std::string& deviceType);

}  // namespace tandemic
