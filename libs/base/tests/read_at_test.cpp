// Reading a stretch of a file whole: to the end of the file at most, and the errno of a failure.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "zorva/base/read_at.h"

namespace {

// Each row asks for size bytes at offset in a ten-byte file. For "past the end", 8 bytes from
// offset 6 leave only 4 to read, so the count is 4 and the text "6789".
TEST(ReadAt, ReadsUpToTheFilesEndAndGivesTheErrnoOfAFailure) {
    char path[] = "/tmp/zorva-read-at-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "0123456789";
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    struct Case {
        const char* name;
        std::size_t size;
        std::uint64_t offset;
        std::string expected;
    } const cases[] = {
        {"whole", 10, 0, "0123456789"},
        {"inside", 3, 4, "456"},
        {"past the end", 8, 6, "6789"},
        {"at the end", 4, 10, ""},
        {"beyond the end", 4, 50, ""},
        {"nothing asked", 0, 2, ""},
    };
    for (const auto& c : cases) {
        std::string out(c.size, '.');
        // Running out of file is a success with a smaller count, so the buffer counts only up to
        // *got; at offset 50 that is 0.
        const auto got = zorva::base::read_at(fd, out.data(), c.size, c.offset);
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(out.substr(0, *got), c.expected) << c.name;
    }
    ::close(fd);
    ::unlink(path);
    char byte = 0;
    // fd still holds the number closed above, so the system answers EBADF.
    const auto closed = zorva::base::read_at(fd, &byte, 1, 0);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error(), EBADF);
}

}  // namespace
