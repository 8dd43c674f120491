#pragma once

// Where the single-instance channel lives and what a second start may send through it. The
// channel is a local socket that only this user can reach: another user's socket is never
// connected to, removed or listened over.

#include <QString>
#include <QStringList>
#include <string>

namespace tandemic {

// A hand-over larger than this is no parameter list: the connection is dropped unread.
inline constexpr qsizetype kMaxInstanceMessageBytes = 256 * 1024;

// The socket for name: in $XDG_RUNTIME_DIR when that is this user's folder closed to everyone
// else, else in "<temporary folder>/tandemic-<uid>/", made so when missing. Empty when neither
// can be trusted.
std::string SingleInstanceSocketPath(const std::string& name);

// Whether path itself (a link is not followed) is a socket owned by this user.
bool IsOwnSocket(const std::string& path);

// What a start finds at the single-instance socket before it hands anything over.
struct TInstanceProbe {
    enum class TState {
        None,     // no program listens there: this start is the only one
        Running,  // a program took the connection; Descriptor is this start's end of it
        Unknown,  // a socket that did not answer at once (a program busy starting, say)
    };
    TState State = TState::None;
    int Descriptor = -1;
};

// Connects to the socket at path without waiting, when it is a socket of this user's; a socket
// left by a program that ended without removing it refuses the connection.
TInstanceProbe ProbeRunningInstance(const std::string& path);

// Where the files named by "-i" or "--install" stand in a second start's parameters.
QList<qsizetype> InstallFilePositions(const QStringList& parameters);

// The parameters with each file after "-i" or "--install" made absolute against workingFolder:
// the running program resolves paths against its own working folder.
QStringList WithAbsoluteInstallFiles(const QStringList& parameters, const QString& workingFolder);

}  // namespace tandemic
