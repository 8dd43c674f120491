/*
 * Moving old layouts runs in a fixed order: FindOldLayouts lists the layout files lying directly
 * in root, and OldLayoutsOfProduct loads each one to keep those of the chosen product.
 * OldLayoutsQuestion builds the prompt, and MoveOldLayouts moves the files into target.
 * OldLayoutsMoveMessage reports the result. Files are compared by an ASCII case-folded name, so a
 * move never puts two layouts whose names differ only in letter case into one folder, and no
 * rename ever replaces a file already in target.
 */
#include "OldLayoutsMove.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "ClassTandemicLayout.h"
#include "UtilsUnit.h"

namespace tandemic {

namespace fs = std::filesystem;

namespace {

// Folds ASCII only: each byte from 'a' to 'z' is moved down by 32 to its capital, and every other
// byte is left as it is. So "Work.tandemiclayout" and "WORK.TANDEMICLAYOUT" fold to the same text.
std::string FoldCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return text;
}

// Renames without ever replacing an existing file.
bool MoveWithoutReplacing(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE makes the existence check and the rename one step; the call fails with
    // EEXIST when to is taken.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // Only EINVAL and ENOSYS mean the no-replace flag is not supported; every other error, EEXIST
    // included, is a plain failure.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: check, then rename.
    std::error_code ec;
    // symlink_status does not follow links, so a link at to (even a dangling one) counts as taken.
    const fs::file_status status = fs::symlink_status(to, ec);
    // Any error from the status call other than "not found", such as a permission error, also
    // refuses the move.
    if (fs::exists(status) || (ec && status.type() != fs::file_type::not_found)) return false;
    fs::rename(from, to, ec);
    return !ec;
}

}  // namespace

std::vector<std::string> FindOldLayouts(const std::string& root) {
    std::vector<std::string> names;
    // An empty root gives no names instead of searching for the pattern on its own; root is joined
    // to the pattern without a separator, so it must already end in '/'.
    if (!root.empty()) FindFiles(root + "*.tandemiclayout", names);
    return names;
}

std::vector<std::string> OldLayoutsOfProduct(const std::string& root,
                                             const std::vector<std::string>& names,
                                             const std::string& product) {
    std::vector<std::string> own;
    for (const std::string& name : names) {
        TTandemicLayout layout;
        // Every file is fully loaded. A file newer than this version still counts, and every other
        // load result leaves the file out.
        const LayoutLoadResult read = layout.LoadFromFile(root + name);
        const bool known =
            read == LayoutLoadResult::Loaded || read == LayoutLoadResult::NewerVersion;
        if (known && layout.deviceType == product) own.push_back(name);
    }
    return own;
}

std::string OldLayoutsQuestion(const std::vector<std::string>& names) {
    std::string text =
        "Existing user layouts have been detected from a previous software version.  Would you "
        "like to import them now?\n\n";
    for (const std::string& name : names) text += name + "\n";
    return text;
}

OldLayoutsMoveResult MoveOldLayouts(const std::string& root, const std::string& target,
                                    const std::vector<std::string>& names) {
    OldLayoutsMoveResult result;
    std::error_code ec;
    // A failure here is not reported; every rename into a missing folder then fails and lands in
    // Failed.
    fs::create_directories(target, ec);

    std::vector<std::string> present;
    // Everything already in target is collected so that a name differing only in case is caught
    // before any rename is tried.
    FindFiles(target + "*", present);
    std::vector<std::string> taken;
    for (const std::string& name : present) taken.push_back(FoldCase(name));

    for (const std::string& name : names) {
        const std::string folded = FoldCase(name);
        bool clash = false;
        // A linear scan; once clash is true it stays true. Example: target holds
        // "work.tandemiclayout", so "Work.tandemiclayout" is not moved and goes to Failed.
        for (const std::string& t : taken) clash = clash || t == folded;
        if (!clash && MoveWithoutReplacing(root + name, target + name)) {
            result.Moved.push_back(name);
            // The moved name joins taken, so when two names in the list differ only in case, the
            // second one fails.
            taken.push_back(folded);
        } else {
            result.Failed.push_back(name);
        }
    }
    return result;
}

std::string OldLayoutsMoveMessage(const OldLayoutsMoveResult& result, const std::string& root,
                                  const std::string& target, size_t otherProducts) {
    std::string text;
    // The paragraphs (moved, failed, other products) are joined by a blank line, and each one is
    // left out when it has nothing to say.
    if (!result.Moved.empty()) {
        text =
            "Import complete!\nYou will need to re-assign the layer colors due to the new file "
            "formats.  Now the software supports multiple types of Tandemic products.";
    }
    if (!result.Failed.empty()) {
        if (!text.empty()) text += "\n\n";
        text += "These layouts stay in \"" + root + "\", because \"" + target +
                "\" already holds a layout of the same name or cannot be written:\n";
        for (const std::string& name : result.Failed) text += name + "\n";
    }
    if (otherProducts > 0) {
        if (!text.empty()) text += "\n\n";
        // Exactly one layout gets the singular sentence; for example, 3 gives "3 layouts of other
        // products stay in ...".
        text += otherProducts == 1
                    ? "1 layout of another product stays in \"" + root +
                          "\"; it moves when its product is chosen."
                    : std::to_string(otherProducts) + " layouts of other products stay in \"" +
                          root + "\"; each moves when its product is chosen.";
    }
    return text;
}

}  // namespace tandemic
