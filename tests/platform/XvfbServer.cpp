/*
 * Starts Xvfb as a child process with posix_spawn and learns its display number from a pipe handed
 * to it as descriptor 3 with -displayfd; the destructor terminates and reaps the child. RunProgram
 * uses the same Spawn helper to run a command such as setxkbmap to its end. Both send the child's
 * stdout and stderr to /dev/null.
 */
#include "XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

extern char** environ;

namespace tandemic {

namespace {

constexpr int kDisplayFd = 3;

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // Empty PATH entries are skipped, not read as the current folder.
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

pid_t Spawn(const std::vector<std::string>& arguments, int displayFd) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // dup2 puts the pipe's write end at descriptor 3 in the child with close-on-exec cleared,
    // while the O_CLOEXEC originals close on exec.
    if (displayFd >= 0) posix_spawn_file_actions_adddup2(&actions, displayFd, kDisplayFd);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace

bool TXvfbServer::Installed() { return OnPath("Xvfb"); }

TXvfbServer::TXvfbServer() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        failure_ = "no pipe";
        return;
    }
    pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(kDisplayFd), "-nolisten", "tcp", "-noreset",
                  "-screen", "0", "640x480x24"},
                 fds[1]);
    ::close(fds[1]);
    if (pid_ < 0) {
        ::close(fds[0]);
        failure_ = "Xvfb did not start";
        return;
    }
    // The server writes its display number once it accepts clients.
    std::string number;
    for (;;) {
        pollfd ready{fds[0], POLLIN, 0};
        // Waits up to 20 seconds for each byte; a time-out, end of file or newline ends the
        // number.
        if (::poll(&ready, 1, 20000) <= 0) break;
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    ::close(fds[0]);
    if (number.empty()) {
        failure_ = "Xvfb gave no display number";
        return;
    }
    display_ = ":" + number;
}

TXvfbServer::~TXvfbServer() {
    // pid_ stays -1 when the pipe or the spawn failed, so there is no child to end.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status;
    ::waitpid(pid_, &status, 0);
}

int RunProgram(const std::vector<std::string>& arguments) {
    const pid_t pid = Spawn(arguments, -1);
    if (pid < 0) return -1;
    int status = 0;
    // A failed wait or a child ended by a signal also gives -1.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace tandemic
