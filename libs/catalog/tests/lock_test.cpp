/*
 * Checks the lock that lets one process at a time open a library folder, and the owner record
 * beside it that names the holder. Since the lock is about processes, the tests fork a child to
 * hold it and ask the flock tool for an outside view. The lock alone decides whether the library
 * can be opened; the record just supplies the text of the refusal. The last tests cover that text
 * and the host name it depends on.
 */
#include "zorva/catalog/lock/library_lock.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "temp_folder.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/json/read.h"

namespace {

namespace zl = zorva::catalog::lock;
using Names = std::vector<std::string>;

using LibraryLockTest = zorva_test::TempFolder;

// Runs `flock -n catalog.lock true` in the folder: 0 when the lock was free.
int probe_with_flock_tool(const std::filesystem::path& folder) {
    // The quotes keep a folder name with blanks in one piece, and the tool runs only if the cd
    // worked.
    const std::string cmd = "cd '" + folder.string() + "' && flock -n catalog.lock true";
    const int status = std::system(cmd.c_str());
    // WEXITSTATUS means something only for a command that exited normally, so this is checked
    // first.
    EXPECT_TRUE(WIFEXITED(status)) << "flock(1) did not run";
    // The shell answers 127 for a command it cannot find. Unchecked, that would pass for a held
    // lock in tests that expect a non-zero result.
    EXPECT_NE(WEXITSTATUS(status), 127) << "flock(1) is missing (util-linux)";
    return WEXITSTATUS(status);
}

// A child process that takes the lock, says so through a pipe, and waits to be killed.
struct Holder {
    // -1 means there is no child left to stop.
    pid_t pid = -1;

    explicit Holder(const std::filesystem::path& folder) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            // Lives in the child for as long as the child does, because the loop below never
            // leaves this scope.
            auto lock = zl::LibraryLock::acquire(folder, "zorva");
            const char ok = lock && lock->locked() ? 'y' : 'n';
            (void)!::write(fds[1], &ok, 1);
            // The child must not return from here, or it would go on running the tests as a second
            // copy of the program.
            for (;;) ::pause();
        }
        ::close(fds[1]);
        char got = 0;
        // Blocks until the child has tried the lock, so a finished constructor means the outcome
        // is known. A child that died first gives 0 bytes instead of a hang, because the parent
        // has closed its own writing end.
        EXPECT_EQ(::read(fds[0], &got, 1), 1);
        EXPECT_EQ(got, 'y');
        ::close(fds[0]);
    }
    void kill() {
        // Also guards against signalling more than the child: for the system call, pid -1 means
        // every process it may signal and 0 the whole process group.
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        // Waiting makes sure the child is gone, and its descriptors closed, before the caller
        // probes the lock.
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Lets the destructor run after an explicit kill without signalling a pid that may be in
        // use again.
        pid = -1;
    }
    ~Holder() { kill(); }
};

TEST_F(LibraryLockTest, TakingCreatesTheLockFileAndReleasingRemovesOnlyTheOwnerRecord) {
    {
        auto lock = zl::LibraryLock::acquire(dir, "zorva");
        ASSERT_TRUE(lock);
        EXPECT_TRUE(lock->locked());
        EXPECT_EQ(names(), (Names{"catalog.lock", "catalog.lock.owner"}));
        auto owner = zorva::json::from_text<zl::LockOwner>(get(dir / "catalog.lock.owner"));
        ASSERT_TRUE(owner);
        // The start time cannot be foretold, so it is copied from the record and given a lower
        // bound of its own below.
        const zl::LockOwner expected{static_cast<std::uint32_t>(::getpid()), zl::host_name(), "zorva",
                                     std::string(zorva::catalog::model::version_stamp()), owner->since};
        EXPECT_EQ(*owner, expected);
        EXPECT_GT(owner->since, 1700000000u);
        // Pretty: one key per line, two spaces, no line feed at the end.
        const std::string text = get(dir / "catalog.lock.owner");
        EXPECT_TRUE(text.starts_with("{\n  \"pid\": ")) << text;
        EXPECT_TRUE(text.ends_with("\n}")) << text;
    }
    // The lock object is gone by now: its record is removed, the lock file itself stays.
    EXPECT_EQ(names(), Names{"catalog.lock"});
}

TEST_F(LibraryLockTest, ASecondProcessIsToldWhoHoldsTheLibrary) {
    Holder holder(dir);
    auto second = zl::LibraryLock::acquire(dir, "zorva");
    ASSERT_FALSE(second);
    ASSERT_TRUE(second.error().owner());
    EXPECT_EQ(second.error().owner()->pid, static_cast<std::uint32_t>(holder.pid));
    const std::string expected = "This library is already open in zorva " +
                                 std::string(zorva::catalog::model::version_stamp()) + " (process " +
                                 std::to_string(holder.pid) +
                                 (zl::host_name().empty() ? "" : " on this computer") + "). Close it there first.";
    // The place is named only if the host name is known, so the expected text depends on the
    // machine running the test.
    EXPECT_EQ(second.error().message(), expected);
}

TEST_F(LibraryLockTest, TheLockIsAWholeFileFlockThatDiesWithItsHolder) {
    Holder holder(dir);
    EXPECT_NE(probe_with_flock_tool(dir), 0);
    // SIGKILL runs no destructor, so the kernel alone frees the lock. The next acquire has to
    // succeed although the child never removed its owner record.
    holder.kill();
    EXPECT_EQ(probe_with_flock_tool(dir), 0);
    auto again = zl::LibraryLock::acquire(dir, "zorva");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->locked());
}

TEST_F(LibraryLockTest, OpeningAndClosingTheLockFileInTheSameProcessKeepsTheLock) {
    auto lock = zl::LibraryLock::acquire(dir, "zorva");
    ASSERT_TRUE(lock);
    // A POSIX record lock would be dropped by this close.
    const int probe = ::open((dir / "catalog.lock").c_str(), O_RDWR);
    ASSERT_GE(probe, 0);
    ::close(probe);
    // Asked from another process, since this one already holds the lock.
    EXPECT_NE(probe_with_flock_tool(dir), 0);
}

TEST_F(LibraryLockTest, WithoutAReadableOwnerRecordTheHolderIsUnnamed) {
    Holder holder(dir);
    // An empty file, JSON with fields missing, and no JSON at all. Each time the library is still
    // refused; the message just loses the name.
    for (const char* record : {"", "{\"pid\":1}", "not json"}) {
        put(dir / "catalog.lock.owner", record);
        auto second = zl::LibraryLock::acquire(dir, "zorva");
        ASSERT_FALSE(second);
        EXPECT_FALSE(second.error().owner()) << record;
        EXPECT_EQ(second.error().message(),
                  "This library is already open in another Kelvara Zorva program. Close it there first.");
    }
    std::filesystem::remove(dir / "catalog.lock.owner");
    EXPECT_EQ(zl::LibraryLock::acquire(dir, "zorva").error().message(),
              "This library is already open in another Kelvara Zorva program. Close it there first.");
}

TEST(LockOwnerDescribe, NamesTheHolderAndWhereItRuns) {
    const std::string here = zl::host_name();
    struct Case {
        zl::LockOwner owner;
        std::string text;
    };
    // A host equal to this one reads "on this computer", another is named, and an empty one is
    // left out. The second row adds text around the local name, so it can never equal it. Empty
    // program and version fields must leave no stray blanks.
    const Case cases[] = {
        {{4242, here, "zorva", "2.1", 0}, here.empty() ? "zorva 2.1 (process 4242)" : "zorva 2.1 (process 4242 on this computer)"},
        {{4242, "studio-mac-" + here + "x", "zorva", "2.1", 0}, "zorva 2.1 (process 4242 on studio-mac-" + here + "x)"},
        {{4242, "", "zorva", "2.1", 0}, "zorva 2.1 (process 4242)"},
        {{4242, "", "", "2.1", 0}, "another Kelvara Zorva 2.1 (process 4242)"},
        {{7, "", "zorva", "", 0}, "zorva (process 7)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.owner.describe(), c.text);
    const zl::LockError error{zl::LockOwner{4242, "", "zorva", "2.1", 0}};
    EXPECT_EQ(error.message(), "This library is already open in zorva 2.1 (process 4242). Close it there first.");
}

TEST(HostName, TakesTheFirstNonBlankSource) {
    const char* saved_computer = std::getenv("COMPUTERNAME");
    const char* saved_host = std::getenv("HOSTNAME");
    // Copied at once, because setenv and unsetenv may invalidate what getenv returned. Later the
    // two pointers serve just to tell whether a variable was set.
    const std::string keep_computer = saved_computer ? saved_computer : "";
    const std::string keep_host = saved_host ? saved_host : "";

    ::unsetenv("COMPUTERNAME");
    ::setenv("HOSTNAME", "   ", 1);
    // With both variables unset or blank, the system file is next. If it cannot be read, this
    // stays empty and host_name is expected to be empty too.
    std::string from_file;
    {
        std::ifstream in("/etc/hostname");
        std::getline(in, from_file);
        while (!from_file.empty() && std::isspace(static_cast<unsigned char>(from_file.back()))) from_file.pop_back();
    }
    EXPECT_EQ(zl::host_name(), from_file);
    ::setenv("HOSTNAME", "  darkroom \n", 1);
    EXPECT_EQ(zl::host_name(), "darkroom");
    ::setenv("COMPUTERNAME", " studio ", 1);
    // HOSTNAME still says darkroom, so this shows that COMPUTERNAME goes first.
    EXPECT_EQ(zl::host_name(), "studio");

    // The environment is shared by the whole process. A variable that was not set is removed
    // again, not left empty.
    if (saved_computer) ::setenv("COMPUTERNAME", keep_computer.c_str(), 1); else ::unsetenv("COMPUTERNAME");
    if (saved_host) ::setenv("HOSTNAME", keep_host.c_str(), 1); else ::unsetenv("HOSTNAME");
}

}  // namespace
