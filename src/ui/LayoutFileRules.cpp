/*
 * Checks layout names and installs layout files into a product folder. The name helpers trim the
 * dialog text, propose names that no loaded layout uses, and explain refusals, testing length
 * before IsValidLayoutName. CopyLayoutFileIntoFolder runs the import in order: read the file,
 * require a JSON version of 2 or 3, load it as a layout and compare its device type, create the
 * folder, pick a name with ChooseImportName, then write the unchanged text as a new file. Each
 * failure returns a result that carries only a message.
 */
#include "LayoutFileRules.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "ClassTandemic.h"

namespace tandemic {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLayoutExtension = ".tandemiclayout";

// The unsigned compare keeps UTF-8 bytes of 0x80 and above; NUL, tab and every other byte up to
// space count as blank.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The file's text, or the system's reason it could not be read.
bool ReadFileText(const std::string& path, std::string& text, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    text.clear();
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    if (failed) error = std::strerror(errno);
    std::fclose(file);
    return !failed;
}

// Creates path with content; an existing file is never replaced, and a failed write leaves no file.
bool WriteNewFile(const std::string& path, const std::string& content, std::string& error) {
    // O_EXCL makes the open fail when the path already exists, even if it was created after the
    // name was chosen.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    size_t written = 0;
    bool ok = true;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0) {
            // An interrupted write is retried, and a partial write advances by the bytes actually
            // written.
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        written += static_cast<size_t>(n);
    }
    // Success is reported only after fsync has flushed the data.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (!ok) error = std::strerror(errno);
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = std::strerror(errno);
    }
    // The unlink only removes the file this call created, since O_EXCL guaranteed it was new.
    if (!ok) ::unlink(path.c_str());
    return ok;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling symbolic link still counts as a taken
    // name.
    const fs::file_status status = fs::symlink_status(path, ec);
    // Anything we cannot rule out counts as taken.
    return fs::exists(status) || (ec && status.type() != fs::file_type::not_found);
}

}  // namespace

std::string TrimName(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlankOrControl(text[begin])) ++begin;
    while (end > begin && IsBlankOrControl(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string ProposeNewLayoutName(const TTandemic& tandemic, const std::string& base) {
    const std::string first = base + " - Custom";
    if (!tandemic.LayoutExists(first)) return first;
    for (int n = 2; n <= 100; ++n) {
        std::string name = base + " - Custom (" + std::to_string(n) + ")";
        if (!tandemic.LayoutExists(name)) return name;
    }
    // If the base name and all 99 numbered names are taken, the taken base name is returned, so
    // the dialog's own check refuses it.
    return first;
}

std::string LayoutNameProblem(const std::string& name) {
    // A file name holds at most 255 bytes, the extension included.
    if (name.size() > kMaxLayoutNameBytes) {
        return "The name is too long for a file name: at most " +
               std::to_string(kMaxLayoutNameBytes) +
               " bytes (a letter outside A to Z can take 2 to 4)";
    }
    if (IsValidLayoutName(name)) return {};
    // Every other name that IsValidLayoutName refuses gets the message about characters.
    if (name == "." || name == "..") return "\"" + name + "\" cannot be the name of a layout";
    return "A layout name cannot contain \"/\", \"\\\" or control characters";
}

std::string CheckNewLayoutName(const TTandemic* tandemic, const std::string& name) {
    if (name.empty()) return "A name for the layout is required";
    // The checks run in order: empty, then a duplicate, then file-name rules; a null tandemic
    // skips the duplicate test.
    if (tandemic && tandemic->LayoutExists(name)) return "A layout with this name already exists";
    return LayoutNameProblem(name);
}

std::string CheckEditedLayoutName(const TTandemic* tandemic, const std::string& name,
                                  const std::string& originalName) {
    if (name.empty()) return "Please enter a name for this layout";
    // An unchanged name passes even though a layout by that name, this one, exists.
    if (name == originalName) return {};
    if (tandemic && tandemic->LayoutExists(name)) return "A layout by this name already exists";
    return LayoutNameProblem(name);
}

std::string ChooseImportName(const TTandemic& tandemic, const std::string& folder,
                             const std::string& fileName) {
    std::string stem = fs::path(fileName).filename().string();
    // Only the last extension is cut off: "a.b.tandemiclayout" gives "a.b".
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos) stem.resize(dot);
    // A layout is found by its name with letter case ignored, so a second file whose name
    // differs only in case would never be the one edited.
    const auto isFree = [&](const std::string& name) {
        return IsValidLayoutName(name) && !tandemic.LayoutExists(name) &&
               !FileExists(folder + name + kLayoutExtension);
    };
    if (isFree(stem)) return stem;
    // An invalid stem ends the search at once, and no numbered name is tried.
    if (!IsValidLayoutName(stem)) return {};
    for (int n = 1; n <= 100; ++n) {
        std::string name = stem + " - Copy (" + std::to_string(n) + ")";
        if (isFree(name)) return name;
    }
    return {};
}

LayoutImportResult CopyLayoutFileIntoFolder(const TTandemic& tandemic, const std::string& fileName,
                                            const std::string& folder,
                                            const std::string& deviceType) {
    LayoutImportResult result;
    std::string text;
    std::string error;
    if (!ReadFileText(fileName, text, error)) {
        result.Message = "The file \"" + fileName + "\" cannot be read: " + error;
        return result;
    }

    // Exceptions are off, so text that is not JSON yields a discarded value, which is not an
    // object and gets the version message.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    int64_t version = 0;
    if (document.is_object()) {
        const auto it = document.find("version");
        // The version must be an integer number: a string "3" or 3.0 leaves 0 and is refused.
        if (it != document.end() && it->is_number_integer()) version = it->get<int64_t>();
    }
    if (!document.is_object() || (version != 2 && version != 3)) {
        result.Message = kImportWrongVersion;
        return result;
    }
    // Installed only what the layout list will then show: a file it cannot read, or one of
    // another product, would be copied and silently left out.
    TTandemicLayout layout;
    // The text is parsed again as a whole layout; the version test alone does not prove that it
    // loads.
    if (layout.LoadFromJsonText(text) != LayoutLoadResult::Loaded) {
        result.Message = "This layout cannot be installed because the file is damaged.";
        return result;
    }
    if (layout.deviceType != deviceType) {
        result.Message = "This layout belongs to the product \"" + layout.deviceType +
                         "\". Choose that product with \"Change Tandemic Product\" in the "
                         "Devices menu, then install it again.";
        return result;
    }

    if (folder.empty()) {
        result.Message = "There is no layouts folder to install the file into.";
        return result;
    }
    std::error_code ec;
    // The error is ignored here; a folder that cannot be made shows up as the write failure below.
    fs::create_directories(folder, ec);
    const std::string name = ChooseImportName(tandemic, folder, fileName);
    if (name.empty()) {
        result.Message = kImportNoFreeName;
        return result;
    }
    const std::string target = folder + name + kLayoutExtension;
    // The original text is written, not the loaded layout, so the file is copied byte for byte.
    if (!WriteNewFile(target, text, error)) {
        result.Message = "The layout cannot be written to \"" + target + "\": " + error;
        return result;
    }
    result.Installed = true;
    result.LayoutName = name;
    result.FileName = target;
    return result;
}

}  // namespace tandemic
