#pragma once

// The one-time move of layouts an older version kept directly in the layouts root into the
// folder of the product just chosen. No widgets here.

#include <string>
#include <vector>

namespace tandemic {

// The layout files lying directly in root (not in its product folders), sorted.
std::vector<std::string> FindOldLayouts(const std::string& root);

// Of names (files directly in root), those whose layout belongs to product, in their order. A
// file of the old version names no product and belongs to "Tandemic Crest"; a file that cannot
// be read belongs to none.
std::vector<std::string> OldLayoutsOfProduct(const std::string& root,
                                             const std::vector<std::string>& names,
                                             const std::string& product);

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

// What the user is told after the move, including the files that could not be moved and the
// number of old layouts of other products that stay in root (0: not mentioned).
std::string OldLayoutsMoveMessage(const OldLayoutsMoveResult& result, const std::string& root,
                                  const std::string& target, size_t otherProducts = 0);

}  // namespace tandemic
