#pragma once

// The one-time move of layouts an older version kept directly in the layouts root into the
// folder of the product just chosen. No widgets here.

#include <string>
#include <vector>

namespace tandemic {

// The layout files lying directly in root (not in its product folders), sorted.
std::vector<std::string> FindOldLayouts(const std::string& root);

inline constexpr const char* kImportLayoutsCaption = "Import Layouts?";
// The question listing the files found.
std::string OldLayoutsQuestion(const std::vector<std::string>& names);

struct OldLayoutsMoveResult {
    std::vector<std::string> Moved;
    std::vector<std::string> Failed;  // left where they were
};

// Moves each file from root to target (both ending in '/'), creating target first. A file is
// never moved over another one, nor beside a layout whose name differs only in letter case.
OldLayoutsMoveResult MoveOldLayouts(const std::string& root, const std::string& target,
                                    const std::vector<std::string>& names);

// What the user is told after the move, including the files that could not be moved.
std::string OldLayoutsMoveMessage(const OldLayoutsMoveResult& result, const std::string& root,
                                  const std::string& target);

}  // namespace tandemic
