/*
 * Starts programs detached from this process. FindExecutable resolves a bare name through PATH.
 * StartDetachedProcess forks twice so the program is never this process's child, and learns of a
 * failed exec through a close-on-exec pipe. StartWithArguments runs an executable directly, hands
 * addresses and existing paths to xdg-open, and logs why a start failed.
 */
#include "DetachedProcess.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "QtDesktop.h"

namespace tandemic {

namespace {

// True only for a regular file the caller may execute; a directory with execute rights fails the
// S_ISREG test.
bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Closes every descriptor from `from` on but `keep`; only async-signal-safe calls.
void CloseDescriptorsFrom(int from, int keep, int limit) {
    // Tries close_range first; where that system call fails, closes each descriptor one by one,
    // below the file limit.
    const auto closeRange = [limit](unsigned first, unsigned last) {
        if (first > last) return;
        if (::syscall(SYS_close_range, first, last, 0) == 0) return;
        for (unsigned fd = first; fd <= last && fd < static_cast<unsigned>(limit); ++fd) {
            ::close(static_cast<int>(fd));
        }
    };
    // Two ranges skip keep: from 3 and keep 5 close 3..4 and 6 onward; with keep equal to from,
    // the first range is empty.
    closeRange(static_cast<unsigned>(from), static_cast<unsigned>(keep) - 1);
    closeRange(static_cast<unsigned>(keep) + 1, ~0U);
}

void WriteError(int fd, int error) {
    [[maybe_unused]] const ssize_t written = ::write(fd, &error, sizeof error);
}

}  // namespace

std::string FindExecutable(const std::string& program) {
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos) {
        return IsExecutableFile(program) ? program : std::string();
    }
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        // An empty PATH entry, as a leading colon or two colons in a row, means the current
        // folder.
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + program;
        if (IsExecutableFile(candidate)) return candidate;
        if (colon == std::string_view::npos) return {};
        dirs.remove_prefix(colon + 1);
    }
}

std::string StartDetachedProcess(const std::string& executable,
                                 const std::vector<std::string>& arguments) {
    // Everything the child needs is made here: after fork only async-signal-safe calls.
    std::vector<std::string> strings;
    strings.reserve(arguments.size() + 1);
    strings.push_back(executable);
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    rlimit files{};
    // Caps the descriptors the fallback close loop walks at 65536 when the limit is unknown or
    // larger.
    const int limit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536
                          ? static_cast<int>(files.rlim_cur)
                          : 65536;

    // The child reports a failed exec through this pipe; it closes unread when exec works.
    int report[2];
    // O_CLOEXEC makes a working exec close the write end, so the parent's read sees end of file.
    if (::pipe2(report, O_CLOEXEC) != 0) return std::strerror(errno);

    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return std::strerror(error);
    }
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        // The grandchild runs the program, so it is never our child to reap.
        const pid_t grandchild = ::fork();
        // On a failed second fork the error is reported, and the child still exits on the next
        // line since -1 is non-zero.
        if (grandchild < 0) WriteError(report[1], errno);
        if (grandchild != 0) ::_exit(0);
        // The program starts with no signals blocked and default SIGPIPE and SIGCHLD handling,
        // whatever this process had set.
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &standard, nullptr);
        ::sigaction(SIGCHLD, &standard, nullptr);
        // Leaves only descriptors 0 to 2 and the report pipe's write end open for the program.
        CloseDescriptorsFrom(3, report[1], limit);
        ::execv(argv[0], argv.data());
        WriteError(report[1], errno);
        ::_exit(127);
    }
    ::close(report[1]);
    int error = 0;
    ssize_t got;
    do {
        // A whole errno value arrives only when the second fork or exec failed; zero bytes means
        // the program started.
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    // Reaps the first child, which exits right after its fork, so it leaves no zombie.
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return got == static_cast<ssize_t>(sizeof error) ? std::strerror(error) : std::string();
}

// No shell and no splitting: an executable gets the arguments as they are; a document, folder
// or address goes to the desktop's opener.
bool TQtLauncher::StartWithArguments(const std::string& program,
                                     const std::vector<std::string>& arguments) {
    std::string reason;
    const std::string executable = FindExecutable(program);
    struct stat info {};
    if (!executable.empty()) {
        reason = StartDetachedProcess(executable, arguments);
    } else if (program.find("://") != std::string::npos || program.starts_with("mailto:") ||
               ::stat(program.c_str(), &info) == 0) {
        // Reached for an address with a scheme, a mailto link, or any existing path that is not an
        // executable file.
        const std::string opener = FindExecutable("xdg-open");
        reason = opener.empty() ? "xdg-open not found" : StartDetachedProcess(opener, {program});
    } else {
        reason = "not found";
    }
    if (!reason.empty() && log_) log_("Cannot start " + program + ": " + reason);
    return reason.empty();
}

}  // namespace tandemic
