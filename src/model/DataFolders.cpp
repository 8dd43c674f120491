/*
 * Works out the folders holding the program's data from the executable's folder.
 * DataFolderCandidates makes two absolute, lexically normalized candidates; FindDataFolder and
 * MissingDataMessage both walk that same list, so the message names exactly the folders that were
 * searched. IconThemeFolder separately checks for a hicolor folder beside or one level above a
 * given data folder.
 */
#include "DataFolders.h"

#include <filesystem>
#include <system_error>

#include "UtilsUnit.h"

namespace tandemic {

namespace fs = std::filesystem;

namespace {

std::string FolderText(const fs::path& folder) {
    return WithTrailingSlash(folder.lexically_normal().string());
}

bool IsFolder(const fs::path& path) {
    // The error_code overload makes a missing or inaccessible path count as "not a folder" instead
    // of throwing.
    std::error_code ec;
    return fs::is_directory(path, ec);
}

}  // namespace

std::vector<std::string> DataFolderCandidates(const std::string& programFolder) {
    const fs::path program = fs::absolute(fs::path(programFolder));
    // lexically_normal folds the "..": a program folder "/opt/t/bin" gives "/opt/t/bin/" and then
    // "/opt/t/share/tandemic/".
    return {FolderText(program), FolderText(program / ".." / "share" / "tandemic")};
}

std::optional<std::string> FindDataFolder(const std::string& programFolder) {
    for (const std::string& folder : DataFolderCandidates(programFolder)) {
        if (IsFolder(fs::path(folder) / "devices") && IsFolder(fs::path(folder) / "layouts")) {
            return folder;
        }
    }
    return std::nullopt;
}

std::string MissingDataMessage(const std::string& programFolder) {
    std::string text =
        "Tandemic Software cannot find its data (the folders \"devices\" and \"layouts\"). "
        "It looked in:\n";
    for (const std::string& folder : DataFolderCandidates(programFolder)) {
        text += "  " + folder + "\n";
    }
    text += "Install the program again, or start it from the folder it was built in.";
    return text;
}

std::string IconThemeFolder(const std::string& dataFolder) {
    for (const fs::path& folder : {fs::path(dataFolder) / "icons" / "hicolor",
                                   fs::path(dataFolder) / ".." / "icons" / "hicolor"}) {
        if (IsFolder(folder)) return FolderText(folder);
    }
    return {};
}

}  // namespace tandemic
