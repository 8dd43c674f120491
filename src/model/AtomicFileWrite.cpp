#include "AtomicFileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "WriteAll.h"

namespace tandemic {

namespace {

std::string TemporaryName(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    const std::string suffix =
        ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // A file name holds at most 255 bytes: for a name near that, the temporary one drops the end
    // of the name (at a character's start in UTF-8) instead of failing to be created.
    constexpr size_t kMaxFileName = 255;
    const size_t nameStart = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    size_t nameEnd = path.size();
    if (nameEnd - nameStart + suffix.size() > kMaxFileName) {
        nameEnd = nameStart + kMaxFileName - suffix.size();
        while (nameEnd > nameStart && (static_cast<unsigned char>(path[nameEnd]) & 0xC0) == 0x80) {
            --nameEnd;
        }
    }
    return path.substr(0, nameEnd) + suffix;
}

// A link (a settings file kept with the user's other dotfiles) must stay a link: the file it
// leads to is the one replaced. Bounded, so a cycle of links only ends the walk.
std::string LinkTarget(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path target = path;
    std::error_code ec;
    for (int hops = 0; hops < 40 && fs::is_symlink(target, ec); ++hops) {
        const fs::path link = fs::read_symlink(target, ec);
        if (ec) break;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target.string();
}

}  // namespace

bool WriteFileAtomically(const std::string& linkOrPath, std::string_view content) {
    const std::string path = LinkTarget(linkOrPath);
    const std::string temp = TemporaryName(path);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;

    // The first failure is the reason the caller reports; the clean-up must not replace it.
    int error = 0;
    const auto step = [&error](bool done) {
        if (!done && error == 0) error = errno != 0 ? errno : EIO;
        return error == 0;
    };
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) step(::fchmod(fd, old.st_mode & 07777) == 0);
    if (error == 0 && step(WriteAll(fd, content.data(), content.size()))) step(::fsync(fd) == 0);
    step(::close(fd) == 0);
    if (error == 0) step(::rename(temp.c_str(), path.c_str()) == 0);
    if (error != 0) {
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    return true;
}

bool CreateFolders(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) errno = ec.value();
    return !ec;
}

std::string SystemReason(int error) { return error == 0 ? std::string() : std::strerror(error); }

std::string WithSystemReason(const std::string& text, int error) {
    return error == 0 ? text + "." : text + ": " + SystemReason(error) + ".";
}

bool ReadWholeFile(const std::string& path, std::string& content) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    // In one piece: layout files are read by the hundred at every start.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    content.resize(static_cast<size_t>(size));
    in.seekg(0);
    in.read(content.data(), size);
    // A file that changed size meanwhile: keep what was read.
    content.resize(static_cast<size_t>(in.gcount()));
    return !in.bad();
}

}  // namespace tandemic
