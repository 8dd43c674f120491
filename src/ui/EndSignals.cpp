/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call on the GUI thread. OnEndSignal writes the signal's
 * number as one byte into a socket pair. The notifier on the read end then wakes ReadSignals,
 * which passes the number on. The ends are process-wide, so only the first object sets them up.
 */
#include "EndSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>

namespace tandemic {

namespace {

constexpr std::array<int, 3> kEndSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe's ends; the handler may touch nothing else.
int g_writeEnd = -1;
int g_readEnd = -1;

extern "C" void OnEndSignal(int signal) {
    // write may change errno, and the interrupted code may be about to read it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a pending end: the byte may be lost.
    [[maybe_unused]] const ssize_t n = ::write(g_writeEnd, &byte, 1);
    errno = saved;
}

}  // namespace

TEndSignals::TEndSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    // A second object stops here with notifier_ null and installed_ false, so its destructor
    // touches nothing.
    if (g_readEnd >= 0) return;
    int fds[2];
    // Non-blocking ends keep the handler's write and the drain loop from waiting; close-on-exec
    // keeps child processes from inheriting them.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) return;
    g_readEnd = fds[0];
    g_writeEnd = fds[1];
    notifier_ = new QSocketNotifier(g_readEnd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { ReadSignals(); });

    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = true;
    for (const int signal : kEndSignals) {
        // sigaction comes first in the condition, so every signal is still tried after a failure;
        // installed_ ends true only if all three succeed.
        installed_ = ::sigaction(signal, &action, nullptr) == 0 && installed_;
    }
}

TEndSignals::~TEndSignals() {
    if (notifier_ == nullptr) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kEndSignals) ::sigaction(signal, &action, nullptr);
    delete notifier_;
    ::close(g_readEnd);
    ::close(g_writeEnd);
    g_readEnd = -1;
    g_writeEnd = -1;
}

void TEndSignals::ReadSignals() {
    unsigned char bytes[16];
    ssize_t n = 0;
    int last = 0;
    while ((n = ::read(g_readEnd, bytes, sizeof bytes)) > 0) last = bytes[n - 1];
    if (last != 0 && onSignal_) onSignal_(last);
}

}  // namespace tandemic
