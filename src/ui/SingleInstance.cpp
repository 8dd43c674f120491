/*
 * Finds where the single-instance socket should live: in a private runtime folder or in a per-user
 * temporary folder. It checks the ownership and mode of that folder and of the socket with lstat,
 * so links are never followed. A second start probes the socket with a connect that does not wait.
 * Before the parameters are handed over, each file given with -i is made absolute.
 */
#include "SingleInstance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tandemic {

namespace {

// A folder (not a link to one) of this user's that no one else may enter or list.
bool IsPrivateFolder(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return false;
    // (st_mode & 077) == 0 means no permission bit at all is set for group or others.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// "<temp>/tandemic-<uid>", made with mode 0700; an existing one must already be ours.
std::string OwnTemporaryFolder() {
    const std::string folder =
        QDir::tempPath().toStdString() + "/tandemic-" + std::to_string(::geteuid());
    // EEXIST is accepted here; whether the existing entry is really ours is checked next.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    // lstat rejects a link named like the folder, and a folder owned by someone else.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        return {};
    }
    // Ours but opened up by hand: close it again before trusting it.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return {};
    // The folder is checked again after chmod before its path is returned.
    return IsPrivateFolder(folder) ? folder : std::string();
}

}  // namespace

std::string SingleInstanceSocketPath(const std::string& name) {
    // A '/' would put the socket outside the folder, and an empty name would name the folder
    // itself; both give an empty path.
    if (name.empty() || name.find('/') != std::string::npos) return {};
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative or open XDG_RUNTIME_DIR is ignored, and the temporary folder is used instead.
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime)) {
        std::string folder = runtime;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        return folder + "/" + name;
    }
    const std::string folder = OwnTemporaryFolder();
    return folder.empty() ? std::string() : folder + "/" + name;
}

bool IsOwnSocket(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
}

TInstanceProbe ProbeRunningInstance(const std::string& path) {
    using TState = TInstanceProbe::TState;
    // A missing path, or a path that is not this user's socket, counts as None: no program listens
    // there.
    if (path.empty() || !IsOwnSocket(path)) return {};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating zero; a path that is too long cannot be probed and
    // gives Unknown.
    if (path.size() >= sizeof address.sun_path) return {TState::Unknown};
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // SOCK_NONBLOCK keeps connect from waiting, so a listener that has not accepted yet gives an
    // error such as EAGAIN, which ends as Unknown.
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0) return {TState::Unknown};
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        // On Running the caller owns the descriptor and must close it.
        return {TState::Running, socket};
    }
    const int error = errno;
    ::close(socket);
    // A full backlog (EAGAIN) is a program that has not taken its connections yet.
    return {error == ECONNREFUSED || error == ENOENT ? TState::None : TState::Unknown};
}

QList<qsizetype> InstallFilePositions(const QStringList& parameters) {
    QList<qsizetype> positions;
    // i + 1 < size ignores a final "-i" with no file after it. ++i records the file's index and
    // skips it, so {"prog", "-i", "a", "--install", "b"} gives {2, 4}.
    for (qsizetype i = 0; i + 1 < parameters.size(); ++i) {
        if (parameters[i] == "-i" || parameters[i] == "--install") positions << ++i;
    }
    return positions;
}

QStringList WithAbsoluteInstallFiles(const QStringList& parameters, const QString& workingFolder) {
    QStringList result = parameters;
    const QDir base(workingFolder);
    for (const qsizetype at : InstallFilePositions(result)) {
        QString& file = result[at];
        // Empty and absolute names stay as they are. cleanPath removes "." and "..", so "../a"
        // against "/home/u/dir" becomes "/home/u/a".
        if (!file.isEmpty() && QFileInfo(file).isRelative()) {
            file = QDir::cleanPath(base.absoluteFilePath(file));
        }
    }
    return result;
}

}  // namespace tandemic
