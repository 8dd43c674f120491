/*
 * Mounts a private tmpfs for a test and drives it into error states. The constructor tries the
 * mount and keeps the errno text when it fails. MakeReadOnly remounts it read-only, and Fill and
 * Free take and give back all free space through one filler file at the mount's root.
 */
#include "ScratchMount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tandemic::test {

ScratchMount::ScratchMount(const std::string& options, std::filesystem::path at)
    : at_(at.empty() ? folder_.path() : std::move(at)) {
    if (::mount("tandemic-test", at_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
        mounted_ = true;
    } else {
        reason_ = std::string("cannot mount a tmpfs (") + std::strerror(errno) + "): needs root";
    }
}

ScratchMount::~ScratchMount() {
    // A lazy detach lets the unmount go through even while files inside are still open.
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
}

bool ScratchMount::MakeReadOnly() {
    return mounted_ && ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

namespace {
const char* const kFiller = "filler";
}  // namespace

void ScratchMount::Free() const { ::unlink((at_ / kFiller).c_str()); }

void ScratchMount::Fill() const {
    const std::string file = (at_ / kFiller).string();
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::vector<char> block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // A last partial block: the smallest write must fail too.
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
}

}  // namespace tandemic::test
