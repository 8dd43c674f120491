#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tandemic {

// A private X server on a free display, ended with the object. It does not reset when its
// last client leaves, so a layout set by setxkbmap stays.
class TXvfbServer {
public:
    TXvfbServer();
    ~TXvfbServer();
    TXvfbServer(const TXvfbServer&) = delete;
    TXvfbServer& operator=(const TXvfbServer&) = delete;

    // Empty when no server runs; then Failure says why.
    const std::string& Display() const { return display_; }
    const std::string& Failure() const { return failure_; }
    // Whether the Xvfb program exists at all.
    static bool Installed();

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string failure_;
};

// Runs a program to its end; its exit status, or -1 when it could not start.
int RunProgram(const std::vector<std::string>& arguments);

}  // namespace tandemic
