/*
 * Copies real files with fsx::copy_into and compares the bytes, modification time and mode that
 * arrive. The tests go through copied(), which makes the target, hands its descriptor to the
 * copier and returns the copier's result. Failures are injected by replacing single functions in a
 * copy of the FileCalls table, so the other calls still reach the disk.
 */
#include "zorva/fsx/copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fsx_folder.h"

namespace {

namespace fsx = zorva::fsx;
namespace fs = std::filesystem;
using zorva::fsx::FileCalls;

using Copy = fsx_test::Folder;

struct stat stat_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st;
}

// Runs the copier into a new file at `to`; the descriptor is closed afterwards.
zorva::fsx::IoResult<void> copied(const fs::path& from, const fs::path& to, const FileCalls& calls = FileCalls::system()) {
    // The target is made with the system table even when `calls` is spoiled, so an injected
    // failure can reach the copier alone.
    const int out = FileCalls::system().create_new(to);
    if (out < 0) return std::unexpected(zorva::fsx::IoError::from_errno(errno));
    auto done = fsx::copy_into(calls, from, out);
    ::close(out);
    return done;
}

TEST_F(Copy, KeepsTheBytesTheModificationTimeAndTheMode) {
    // The mask is process-wide, so it is fixed here and the old one put back at the end. With 022
    // a mode of 0777 becomes 0755.
    const mode_t mask = ::umask(022);
    struct Case {
        const char* what;
        std::size_t size;
        mode_t mode, kept;
    };
    const Case cases[] = {
        {"empty", 0, 0640, 0640},
        {"private", 1000, 0600, 0600},
        {"read-only, larger than a piece", (std::size_t{3} << 20) + 17, 0444, 0444},
        {"executable", 10, 0755, 0755},
        {"anyone may change it", 10, 0777, 0755},
        {"set-user-id", 10, 04755, 0755},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path from = dir / ("from" + std::to_string(i)), to = dir / ("to" + std::to_string(i++));
        std::string bytes(c.size, '\0');
        // 131 is odd, so the pattern runs through all 256 byte values before it repeats, zero
        // bytes included.
        for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>(k * 131 + 7);
        put(from, bytes);
        ASSERT_EQ(::chmod(from.c_str(), c.mode), 0);
        const struct timespec times[2] = {{0, UTIME_OMIT}, {978'307'200, 123'456'789}};  // 2001-01-01
        // Set after the write in put(), which would otherwise move the modification time to now;
        // chmod leaves that time alone.
        ASSERT_EQ(::utimensat(AT_FDCWD, from.c_str(), times, 0), 0);

        ASSERT_TRUE(copied(from, to));
        EXPECT_EQ(get(to), bytes);
        const auto st = stat_of(to);
        EXPECT_EQ(st.st_mtim.tv_sec, 978'307'200);
        EXPECT_EQ(st.st_mtim.tv_nsec, 123'456'789);
        // 07777 drops the file type but keeps the set-user-id bit, so a copy left at 04755 would
        // fail against 0755.
        EXPECT_EQ(st.st_mode & 07777, c.kept);
    }
    ::umask(mask);
}

TEST_F(Copy, FailuresAreTheSystemsOwn) {
    put(dir / "from", "bytes");
    struct Case {
        const char* what;
        fs::path from;
        std::function<void(FileCalls&)> spoil;
        int code;
    };
    const Case cases[] = {
        {"a missing original", dir / "missing", [](FileCalls&) {}, ENOENT},
        {"a full disk", dir / "from",
         [](FileCalls& c) { c.write = [](int, const void*, std::size_t) -> ssize_t { return errno = ENOSPC, -1; }; },
         ENOSPC},
        {"a read error", dir / "from",
         [](FileCalls& c) { c.read = [](int, void*, std::size_t) -> ssize_t { return errno = EIO, -1; }; }, EIO},
        {"a failed sync", dir / "from", [](FileCalls& c) { c.fsync = [](int) { return errno = EIO, -1; }; }, EIO},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileCalls calls = FileCalls::system();
        c.spoil(calls);
        // copied() does not remove its target after a failure, so each case writes to a name of
        // its own.
        const auto done = copied(c.from, dir / ("to" + std::to_string(i++)), calls);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().code(), c.code);
        EXPECT_EQ(done.error().message().find(dir.native()), std::string::npos) << "the caller names the file";
    }
}

TEST_F(Copy, AVolumeThatKeepsNoTimesOrModesIsNoFailure) {
    put(dir / "from", "bytes");
    FileCalls calls = FileCalls::system();
    // Sets errno and returns -1, as a failing system call does. Losing the mode or the time must
    // not cost the user the copied bytes.
    calls.set_mode = [](int, mode_t) { return errno = EPERM, -1; };
    calls.set_mtime = [](int, const struct timespec&) { return errno = EPERM, -1; };
    ASSERT_TRUE(copied(dir / "from", dir / "to", calls));
    EXPECT_EQ(get(dir / "to"), "bytes");
}

}  // namespace
