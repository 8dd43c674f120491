#pragma once

// Writes a whole buffer to a POSIX file descriptor: a short write or a signal is not the end.

#include <cstddef>

namespace tandemic {

// Writes all `size` bytes at `data`, retrying after short writes and EINTR. False on any other
// error (errno tells which); part of the buffer may then have been written.
bool WriteAll(int fd, const void* data, std::size_t size);

}  // namespace tandemic
