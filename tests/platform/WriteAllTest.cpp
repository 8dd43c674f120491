/*
 * Checks that WriteAll sends a 5000-byte buffer through a pipe in full, counts a zero-length write
 * as success, and returns false for descriptor -1.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "WriteAll.h"

using namespace tandemic;

namespace {

TEST(WriteAll, WritesTheWholeBufferAndReportsABadDescriptor) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string text(5000, 'x');
    EXPECT_TRUE(WriteAll(fds[1], text.data(), text.size()));
    EXPECT_TRUE(WriteAll(fds[1], text.data(), 0)) << "nothing to write is no failure";
    ::close(fds[1]);
    std::string read;
    char buffer[1024];
    // The write end is closed first, so read returns 0 once the pipe is drained and the loop ends.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        read.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    EXPECT_EQ(read, text);

    EXPECT_FALSE(WriteAll(-1, text.data(), text.size()));
}

}  // namespace
