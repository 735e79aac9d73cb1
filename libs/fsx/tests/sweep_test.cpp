/*
 * Checks which process a temporary file's name is traced to, and that a sweep removes regular
 * files whose process is gone and spares those of live ones. Real processes stand behind the
 * names: a reaped child, a forked child that sweeps beside its own file, and one started under an
 * id that a file already bears. The folder tests fill the fixture's `dir`, sweep it, then compare
 * the reported names or what is left.
 */
#include "zorva/fsx/sweep.h"

#include <linux/sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "fsx_folder.h"
#include "zorva/fsx/temp_file.h"

namespace {

namespace fsx = zorva::fsx;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

using Sweep = fsx_test::Folder;

TEST(TempOwner, IsReadFromEveryFormOfTemporaryName) {
    struct Case {
        const char* name;
        std::optional<pid_t> owner;
    };
    // The owner is the number after the last marker: `.a.zorva-1.jpg.zorva-9-3.tmp` belongs to 9,
    // not 1. Refused names lack some part of the form, such as the leading dot, the `.tmp` ending,
    // the counter, or an all-digit id above 0.
    const Case cases[] = {
        {".zorva-123-0.tmp", 123},
        {".IMG_1.xmp.zorva-77-12.tmp", 77},
        {".a.jpg.bn-partial-123-0", 123},
        {".a.bn-partial-1.jpg.bn-partial-77-12", 77},
        {".a.zorva-1.jpg.zorva-9-3.tmp", 9},
        {"zorva-123-0.tmp", std::nullopt},
        {"a.jpg.bn-partial-123-0", std::nullopt},
        {".zorva-123-0", std::nullopt},
        {".zorva-x-0.tmp", std::nullopt},
        {".zorva-123-.tmp", std::nullopt},
        {".zorva-0-1.tmp", std::nullopt},
        {".zorva-12a-1.tmp", std::nullopt},
        {".a.jpg.bn-partial-123", std::nullopt},
        {".a.jpgzorva-1-1.tmp", std::nullopt},
        {".zorva-thumbs", std::nullopt},
        {"show.pdf.part", std::nullopt},
        {"catalog.snap.tmp", std::nullopt},
        {"0123456789abcdef0123456789abcdef.tmpThreadId12", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(fsx::temp_owner(c.name), c.owner) << c.name;
}

// The wait matters as much as the exit: until it is reaped, an ended child stays a zombie and
// still occupies its id.
pid_t ended_process() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST_F(Sweep, OnlyTheFilesOfEndedProcessesGo) {
    const pid_t gone = ended_process();
    const Names stale = {
        fsx::temp_name(gone, 0),
        fmt::format(".IMG_1.xmp.zorva-{}-1.tmp", gone),
        fmt::format(".a.jpg.bn-partial-{}-0", gone),
    };
    const Names kept = {
        fsx::temp_name(::getpid(), 7),          // this process's, being written
        fsx::temp_name(::getppid(), 0),         // a live process that started before it
        fsx::temp_name(1, 3),
        "a.jpg", "show.pdf.part", "notes.tmp", "b.jpg.bn-partial-x-0",
    };
    for (const auto& name : stale) put(dir / name, "half");
    for (const auto& name : kept) put(dir / name, "whole");
    fs::create_directory(dir / fsx::temp_name(gone, 2));
    fs::create_symlink(dir / "a.jpg", dir / fsx::temp_name(gone, 3));

    Names removed = fsx::sweep_stale(dir);
    std::sort(removed.begin(), removed.end());
    Names expected = stale;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    Names left = kept;
    left.push_back(fsx::temp_name(gone, 2));
    left.push_back(fsx::temp_name(gone, 3));
    std::sort(left.begin(), left.end());
    EXPECT_EQ(names(), left) << "a folder or a link under such a name is not a file a writer left";
    EXPECT_TRUE(fsx::sweep_stale(dir).empty());
}

// A process sweeping a folder right after it started (a library opened at once) keeps the
// file it is writing there, whatever the clock of file times says.
TEST_F(Sweep, AProcessKeepsItsOwnFilesFromItsFirstMoment) {
    for (int round = 0; round < 50; ++round) {
        // The child answers through its exit status, since an expectation that failed in its copy
        // of the test would not reach the parent. Leaving by `_exit` also keeps it out of the
        // fixture's teardown.
        const pid_t child = ::fork();
        if (child == 0) {
            const std::string mine = fsx::temp_name(::getpid(), 0);
            put(dir / mine, "being written");
            const bool kept = fsx::sweep_stale(dir).empty() && fs::exists(dir / mine);
            // Left in place, the file would belong to an ended process by the next round, whose
            // sweep would then report it and fail the check for an empty result.
            fs::remove(dir / mine);
            ::_exit(kept ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "round " << round << ": the sweep took the process's own file";
    }
}

// A process started with the id of our choosing, waiting until `release` is written to.
struct ChosenId {
    pid_t pid = -1;
    int release = -1;

    static ChosenId start(pid_t wanted) {
        int fds[2];
        if (::pipe(fds) != 0) return {};
        pid_t ids[1] = {wanted};
        struct clone_args args {};
        // Lets the plain `waitpid` in the destructor reap the child.
        args.exit_signal = SIGCHLD;
        args.set_tid = reinterpret_cast<std::uintptr_t>(ids);
        args.set_tid_size = 1;
        const long pid = ::syscall(SYS_clone3, &args, sizeof args);
        if (pid == 0) {
            ::close(fds[1]);
            // The child closed its own copy of the write end first, so this read also ends when
            // the parent merely closes `release`.
            char byte;
            (void)::read(fds[0], &byte, 1);
            ::_exit(0);
        }
        ::close(fds[0]);
        if (pid < 0) {
            // The caller tells a taken id from other failures by errno, which `close` may
            // overwrite.
            const int err = errno;
            ::close(fds[1]);
            errno = err;
            return {};
        }
        return {static_cast<pid_t>(pid), fds[1]};
    }
    // Closing comes before waiting: the close ends the child's read, and without it the wait would
    // never return.
    ~ChosenId() {
        if (pid <= 0) return;
        ::close(release);
        ::waitpid(pid, nullptr, 0);
    }
};

// An id that was used again after the file was made belongs to another process: the file goes.
TEST_F(Sweep, AFileOlderThanTheProcessOfItsIdGoes) {
    std::ifstream max_file("/proc/sys/kernel/pid_max");
    // Stays in force when the file can't be opened; ids are then drawn from 16384 to 32767.
    pid_t pid_max = 32768;
    max_file >> pid_max;
    std::mt19937 random(static_cast<std::uint32_t>(::getpid()));
    std::uniform_int_distribution<pid_t> ids(pid_max / 2, pid_max - 1);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const pid_t id = ids(random);
        if (fs::exists(fmt::format("/proc/{}", id))) continue;
        const std::string older = fsx::temp_name(id, 0);
        put(dir / older, "left by the id's earlier process");
        // Starts count in clock ticks, rounded down: the process starts well after the file.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const ChosenId later = ChosenId::start(id);
        // The id can be taken between the look into /proc and the start. The file goes, so that
        // the exact lists below hold for the next attempt.
        if (later.pid < 0 && errno == EEXIST) {
            fs::remove(dir / older);
            continue;
        }
        ASSERT_EQ(later.pid, id) << "starting a process with a chosen id needs root: " << std::strerror(errno);
        const std::string newer = fsx::temp_name(id, 1);
        put(dir / newer, "the process's own");
        // Both names carry the same live id, so only the time of each file against the start of
        // the process tells them apart.
        EXPECT_EQ(fsx::sweep_stale(dir), Names{older});
        EXPECT_EQ(names(), Names{newer});
        return;
    }
    FAIL() << "no free process id found";
}

}  // namespace
