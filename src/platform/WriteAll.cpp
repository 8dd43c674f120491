/*
 * Loops over write until the whole buffer is out.
 */
#include "WriteAll.h"

#include <unistd.h>

#include <cerrno>

namespace tandemic {

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, next, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short write advances past the bytes written and retries for the rest.
        next += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace tandemic
