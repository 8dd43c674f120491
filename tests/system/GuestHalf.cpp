/*
 * Runs the uhid_half program as a child process, with pipes on its standard input and output. A
 * reader thread splits the child's output into lines and keeps them in a queue under a mutex;
 * lines starting with "out " are also copied into a list of output reports. Callers write commands
 * to the input pipe and take matching replies with WaitFor, which removes the line it returns, so
 * each reply is used only once. Stop sends "quit", kills and reaps the child, and joins the
 * reader. The free helpers count hidraw nodes by name, settle udev, find the binary's folder and
 * decode hex.
 */
#include "GuestHalf.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "WriteAll.h"

namespace tandemic::system {

GuestHalf::GuestHalf(const std::string& product, Shape shape) {
    int toHalf[2];
    int fromHalf[2];
    // dup2 clears close-on-exec on the new descriptors, so only the child's stdin and stdout
    // survive execv; the original pipe ends close on exec.
    if (::pipe2(toHalf, O_CLOEXEC) != 0 || ::pipe2(fromHalf, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    const std::string program = BinaryFolder() + "/uhid_half";
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(toHalf[0], STDIN_FILENO);
        ::dup2(fromHalf[1], STDOUT_FILENO);
        std::vector<const char*> args{program.c_str(), "--product", product.c_str()};
        if (shape == Shape::Split) args.push_back("--split");
        args.push_back(nullptr);
        ::execv(program.c_str(), const_cast<char* const*>(args.data()));
        ::_exit(127);
    }
    ::close(toHalf[0]);
    ::close(fromHalf[1]);
    input_ = toHalf[1];
    // The reader starts before WaitUntilPlugged, because that wait reads the "ready firmware" line
    // through WaitFor.
    reader_ = std::thread([this, fd = fromHalf[0]] { ReadLines(fd); });
    product_ = product;
    // A Split half makes two hidraw nodes with the same name, so WaitUntilPlugged waits for two.
    interfaces_ = shape == Shape::Split ? 2 : 1;
    try {
        WaitUntilPlugged();
    } catch (...) {
        // The destructor does not run for a half that never was: end it here, so the check
        // fails with the reason instead of aborting on a reader left running.
        Stop();
        throw;
    }
}

void GuestHalf::WaitUntilPlugged() {
    if (!WaitFor("ready firmware", std::chrono::seconds(10))) {
        throw std::runtime_error("the simulated half did not start");
    }
    // The kernel starts the half before it makes its nodes: wait for them, then for udev.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // When the deadline passes with fewer nodes, this goes on to SettleUdev without an error.
    while (HidrawNodesNamed(product_) < interfaces_ &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    SettleUdev();
}

GuestHalf::~GuestHalf() { Stop(); }

void GuestHalf::Stop() {
    WriteAll(input_, "quit\n", 5);
    ::close(input_);
    int status = 0;
    // Gives the child up to 100 polls of 20 ms, about 2 s, to exit after "quit" before SIGKILL.
    for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(20000);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    // The join returns once the child's exit closes the last write end of fromHalf, since the
    // parent closed its copy earlier; read then returns 0.
    reader_.join();
}

void GuestHalf::ReadLines(int fd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        // On end of file or an error, any partial line left in pending is dropped.
        if (n <= 0) break;
        pending.append(buffer, static_cast<size_t>(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            std::lock_guard lock(mutex_);
            // For example, "out 0a0b" stores "0a0b" here and also stays in lines_ whole.
            if (line.rfind("out ", 0) == 0) outputs_.push_back(line.substr(4));
            lines_.push_back(std::move(line));
            changed_.notify_all();
        }
    }
    ::close(fd);
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

std::optional<std::string> GuestHalf::WaitFor(const std::string& prefix,
                                              std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        for (auto it = lines_.begin(); it != lines_.end(); ++it) {
            // A line matches when it starts with prefix; the deque keeps arrival order, so the
            // oldest match wins.
            if (it->rfind(prefix, 0) == 0) {
                std::string line = std::move(*it);
                lines_.erase(it);
                return line;
            }
        }
        // Once the reader has ended, a missing line returns none at once; any wakeup rescans the
        // queue.
        if (ended_ || changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            return std::nullopt;
        }
    }
}

void GuestHalf::Discard(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    std::erase_if(lines_, [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

void GuestHalf::Command(const std::string& line) {
    const std::string text = line + "\n";
    WriteAll(input_, text.data(), text.size());
    if (!WaitFor("ok")) throw std::runtime_error("the simulated half did not take: " + line);
}

std::vector<std::string> GuestHalf::OutputReports() {
    std::lock_guard lock(mutex_);
    return outputs_;
}

std::string GuestHalf::Block(int type) {
    const std::string text = "block " + std::to_string(type) + "\n";
    WriteAll(input_, text.data(), text.size());
    // The reply looks like "block 3 0a0b"; searching from index 6 skips "block " and finds the
    // space after the type number, so "0a0b" becomes the bytes 0x0a and 0x0b.
    const auto line = WaitFor("block " + std::to_string(type));
    // The "ok" is consumed so that a later Command does not take it as its own.
    WaitFor("ok");
    if (!line) return {};
    const size_t space = line->find(' ', 6);
    return space == std::string::npos ? std::string() : HexToBytes(line->substr(space + 1));
}

uint32_t GuestHalf::RfChannel() {
    WriteAll(input_, "rf\n", 3);
    const auto line = WaitFor("rf ");
    WaitFor("ok");
    // For example, "rf 42" gives 42; a missing reply gives 0.
    return line ? static_cast<uint32_t>(std::stoul(line->substr(3))) : 0;
}

std::string GuestHalf::Flash() {
    // The file is named after the child's pid, so two halves do not share a file.
    const std::string file = "/tmp/flash-" + std::to_string(pid_);
    Command("flash " + file);
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int HidrawNodesNamed(const std::string& product) {
    int count = 0;
    std::error_code error;
    // With the error_code overload, a missing directory means no iterations and a count of 0.
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/hidraw", error)) {
        std::ifstream uevent(entry.path() / "device/uevent");
        for (std::string line; std::getline(uevent, line);) {
            if (line == "HID_NAME=" + product) ++count;
        }
    }
    return count;
}

void SettleUdev() {
    // udevadm can lose its connection to a daemon busy with a burst of events ("Failed to wait
    // for daemon to reply: Broken pipe"): ask again before calling it a failure.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (std::system("udevadm settle --timeout=10") == 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    throw std::runtime_error("udevadm settle failed");
}

std::string BinaryFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

std::string HexToBytes(const std::string& hex) {
    std::string out;
    // A trailing odd digit is ignored: "0a1" gives one byte, 0x0a.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

}  // namespace tandemic::system
