// Programs the app starts get standard input, output and error and nothing else of ours.
#include "zorva/app/spawn.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

using namespace zorva::app;

// An inheritable descriptor, as a parent process may leave us one (a lock file's, say).
// Numbered high, apart from the one ls opens to read the folder.
struct Inheritable {
    int fd = ::fcntl(STDERR_FILENO, F_DUPFD, 100);  // F_DUPFD: not closed on exec, on purpose
    ~Inheritable() {
        if (fd >= 0) ::close(fd);
    }
};

TEST(Spawn, ChildrenGetOnlyTheirStandardDescriptors) {
    const Inheritable held;
    ASSERT_GE(held.fd, 100);
    auto piped = spawn::start_piped("/bin/ls", {"/proc/self/fd"});
    ASSERT_TRUE(piped) << piped.error();
    const auto done = spawn::finish(*piped);
    ASSERT_TRUE(WIFEXITED(done.status) && WEXITSTATUS(done.status) == 0) << spawn::status_text(done.status);
    std::string seen;
    for (char c : done.output) seen += c == '\n' ? ' ' : c;
    EXPECT_EQ(seen.find(" " + std::to_string(held.fd) + " "), std::string::npos) << seen;
    EXPECT_NE(seen.find("0 1 2 "), std::string::npos) << seen;
}

}  // namespace
