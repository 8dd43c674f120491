#pragma once

// A simulated half on /dev/uhid (the uhid_half program beside this binary), driven through its
// standard input and read back from its standard output, line by line.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tandemic::system {

class GuestHalf {
public:
    enum class Shape { OneInterface, Split };

    GuestHalf(const std::string& product, Shape shape);
    ~GuestHalf();
    GuestHalf(const GuestHalf&) = delete;
    GuestHalf& operator=(const GuestHalf&) = delete;

    // Waits until the kernel and udev made the nodes of the half's normal firmware.
    void WaitUntilPlugged();
    // Sends one command and waits for its "ok".
    void Command(const std::string& line);
    // The oldest line starting with `prefix` not taken before (other lines stay for later
    // waits); none on time-out.
    std::optional<std::string> WaitFor(
        const std::string& prefix, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Drops the lines starting with `prefix` that came so far.
    void Discard(const std::string& prefix);
    // Every "out" report the half received so far, hex.
    std::vector<std::string> OutputReports();
    // The stored block of that type, bytes.
    std::string Block(int type);
    uint32_t RfChannel();
    std::string Flash();

private:
    void ReadLines(int fd);
    // Ends the half's program and the reader.
    void Stop();

    std::string product_;
    int interfaces_ = 1;
    pid_t pid_ = -1;
    int input_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> lines_;
    std::vector<std::string> outputs_;
    bool ended_ = false;
};

// The hidraw nodes whose device has that name.
int HidrawNodesNamed(const std::string& product);

// Waits until udev has handled every event so far (nodes made, properties set).
void SettleUdev();

// The folder of the running binary (the build's bin/).
std::string BinaryFolder();

std::string HexToBytes(const std::string& hex);

}  // namespace tandemic::system
