// A real process commits commands to a library folder and is killed with SIGKILL at
// random moments; every command it acknowledged must be there after reopening, and the
// library must hold exactly some prefix of what it issued.

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "journal_samples.h"
#include "temp_folder.h"
#include "zorva/catalog/store/fs_store.h"

namespace {

using namespace zorva_test;
using zorva::catalog::store::FsStore;

// The child: opens the library, then commits commands from where the library stands,
// writing each command's number to `ack` only after its append returned. Every few
// commands it starts a background snapshot and polls, as the engine does.
[[noreturn]] void commit_until_killed(const std::filesystem::path& folder, int ack) {
    auto opened = zjn::Journal::open(std::make_unique<FsStore>(folder));
    if (!opened) ::_exit(2);
    for (std::uint64_t n = opened->journal.seq();; ++n) {
        const Command c = command(n);
        for (const auto& op : c)
            if (!opened->catalog.apply(op)) ::_exit(3);
        if (!opened->journal.append(c)) ::_exit(4);
        const std::uint64_t done = n + 1;
        if (::write(ack, &done, sizeof done) != sizeof done) ::_exit(5);
        if (!opened->journal.poll()) ::_exit(6);
        if (done % 7 == 0 && !opened->journal.snapshot_in_background(opened->catalog)) ::_exit(7);
    }
}

using JournalCrash = TempFolder;

TEST_F(JournalCrash, KilledAtRandomMomentsKeepsEveryAcknowledgedCommand) {
    std::mt19937_64 random(20261217);
    std::uint64_t acknowledged = 0;
    for (int round = 0; round < 12; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            commit_until_killed(dir, fds[1]);
        }
        ::close(fds[1]);
        // Wait for a random number of acknowledgements, then kill without warning while
        // the child is somewhere inside its next command.
        const std::uint64_t wanted = std::uniform_int_distribution<std::uint64_t>(1, 25)(random);
        for (std::uint64_t got = 0; got < wanted; ++got) {
            std::uint64_t done = 0;
            const ssize_t n = ::read(fds[0], &done, sizeof done);
            if (n != sizeof done) break;
            acknowledged = done;
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Acknowledgements already in the pipe count too.
        for (std::uint64_t done = 0; ::read(fds[0], &done, sizeof done) == sizeof done;) acknowledged = done;
        ::close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself with " << WEXITSTATUS(status);

        auto opened = zjn::Journal::open(std::make_unique<FsStore>(dir));
        ASSERT_TRUE(opened) << opened.error().message();
        const std::uint64_t seq_commands = opened->journal.seq();
        ASSERT_GE(seq_commands, acknowledged) << "round " << round;
        // Killed after an append but before its acknowledgement: one more is allowed.
        ASSERT_LE(seq_commands, acknowledged + 1) << "round " << round;
        ASSERT_EQ(opened->catalog, state_after(seq_commands)) << "round " << round;
        ASSERT_FALSE(opened->report.damaged_copy) << "round " << round;
        acknowledged = seq_commands;
    }
}

}  // namespace
