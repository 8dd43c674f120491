#pragma once

#include <filesystem>
#include <string>

#include "TempFolder.h"

namespace tandemic::test {

// A small tmpfs of its own, for the failures only a real file system gives: a full disk
// ("size=64k") or a read-only one ("ro"). Mounting needs root (CI runs as root); where it
// cannot be made, Mounted() is false and Reason() says why, for the test's skip.
class ScratchMount {
public:
    // Mounted on a temp folder of its own, or on `at` (an existing folder) when given.
    explicit ScratchMount(const std::string& options, std::filesystem::path at = {});
    ~ScratchMount();
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Reason() const { return reason_; }
    const std::filesystem::path& path() const { return at_; }
    // Makes the mounted file system read-only from here on.
    bool MakeReadOnly();
    // Fills the file system with one file until nothing more fits.
    void Fill() const;
    // Gives back what Fill() took.
    void Free() const;

private:
    TempFolder folder_;
    std::filesystem::path at_;
    bool mounted_ = false;
    std::string reason_;
};

}  // namespace tandemic::test
