/*
 * Registers a program to start at login by writing a desktop entry into an autostart folder, and
 * checks for or deletes that entry. The folder is fixed at construction, and DefaultFolder gives
 * the usual one. EntryPath joins the folder to the fixed entry name, and every other method works
 * on that path. Register builds the text with EntryText, creates the folder, writes a temporary
 * file and renames it over the entry. Every failure returns false with errno set.
 */
#include "XdgAutoStart.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tandemic {

namespace fs = std::filesystem;

namespace {

// Desktop-entry quoting: inside double quotes '"', '`', '$' and '\' take a backslash, and the
// value's own escaping then doubles every backslash; '%' is written "%%".
std::optional<std::string> QuotedExecArgument(const std::string& argument) {
    // Example: the path /a$b is written as "/a\\$b", and a single backslash in the path becomes
    // four backslashes.
    std::string quoted = "\"";
    for (const char c : argument) {
        switch (c) {
            case '\n':
            case '\r':
                // A line break cannot be escaped inside a one-line Exec value, so the whole path
                // is refused, and Register reports this as EINVAL.
                return std::nullopt;
            case '"':
            case '`':
            case '$':
                quoted += "\\\\";
                quoted += c;
                break;
            case '\\':
                quoted += "\\\\\\\\";
                break;
            case '%':
                quoted += "%%";
                break;
            default:
                quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

}  // namespace

XdgAutoStart::XdgAutoStart(std::string autostartFolder) : folder_(std::move(autostartFolder)) {}

std::string XdgAutoStart::DefaultFolder(const std::string& homeFolder) {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // An empty or relative XDG_CONFIG_HOME is ignored, and the folder falls back to the home
    // folder.
    if (configHome != nullptr && configHome[0] == '/') {
        return (fs::path(configHome) / "autostart").string();
    }
    return (fs::path(homeFolder) / ".config" / "autostart").string();
}

std::optional<std::string> XdgAutoStart::EntryText(const std::string& programPath) {
    const auto program = QuotedExecArgument(programPath);
    if (!program) return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tandemic Software\n"
           "Exec=" +
           *program +
           " --minimize\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::string XdgAutoStart::EntryPath() const {
    return (fs::path(folder_) / "tandemic-3.desktop").string();
}

bool XdgAutoStart::IsRegistered() const {
    std::error_code ec;
    // The error_code form makes an unreadable folder give false instead of throwing.
    return fs::is_regular_file(EntryPath(), ec);
}

bool XdgAutoStart::Register(const std::string& programPath) {
    const auto text = EntryText(programPath);
    if (!text) {
        errno = EINVAL;
        return false;
    }
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) {
        errno = ec.value();
        return false;
    }

    // Written beside the entry and renamed over it, so a session never sees half an entry.
    const std::string path = EntryPath();
    const std::string temp = path + ".tmp";
    {
        // errno is cleared so that a stream failure which sets no errno is reported as EIO rather
        // than as a stale value.
        errno = 0;
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << *text;
        out.flush();
        if (!out) {
            const int error = errno != 0 ? errno : EIO;
            // The error is saved first because this remove reuses ec and errno.
            fs::remove(temp, ec);
            errno = error;
            return false;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        // The rename error is kept before the cleanup remove overwrites ec.
        const int error = ec.value();
        fs::remove(temp, ec);
        errno = error;
        return false;
    }
    return true;
}

bool XdgAutoStart::Unregister() {
    std::error_code ec;
    // Removing an entry that does not exist sets no error, so unregistering twice still succeeds.
    fs::remove(EntryPath(), ec);
    return !ec;
}

}  // namespace tandemic
