// One agent per user: a second copy is turned away while the first holds the lock, the lock
// goes with the holder's process, and no tool the holder started keeps it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "agent_fixtures.h"
#include "in_child.h"
#include "loupedeck_zorva/platform.h"
#include "loupedeck_zorva/single_instance.h"
#include "wait_until.h"

namespace {

using namespace agent_test;
using loupedeck_zorva::SingleInstance;

// flock(1) asked for the lock without waiting: true when it got it.
bool lock_free(const fs::path& lock) {
    const auto command = "/usr/bin/flock -n '" + lock.string() + "' /bin/true";
    return std::system(command.c_str()) == 0;
}

// A process holding the lock until it is killed; it writes "held" to `ready` once it holds it
// and `after` has run.
pid_t start_holder(const fs::path& folder, const fs::path& ready, const std::function<void()>& after = {}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        auto held = SingleInstance::acquire(folder);
        if (!held) _exit(3);
        if (after) after();
        write_file(ready, "held");
        for (;;) ::pause();
    }
    return pid;
}

void kill_and_reap(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

TEST(SingleInstance, ASecondCopyIsTurnedAwayUntilTheFirstEnds) {
    TempDir dir;
    const auto folder = dir / "state" / "Kelvara Zorva";
    const pid_t holder = start_holder(folder, dir / "ready");
    ASSERT_TRUE(zorva_test::wait_until([&] { return fs::exists(dir / "ready"); }));

    const auto second = zorva_test::in_child([&](std::string& out) {
        auto got = SingleInstance::acquire(folder);
        out = got ? "acquired" : got.error();
    });
    EXPECT_EQ(second, "driver Loupedeck đã đang chạy (chỉ được một bản)");
    EXPECT_FALSE(lock_free(folder / "loupedeck.lock"));

    kill_and_reap(holder);
    // The file stays; the lock went with the process.
    EXPECT_TRUE(fs::exists(folder / "loupedeck.lock"));
    EXPECT_TRUE(lock_free(folder / "loupedeck.lock"));
    const auto third = zorva_test::in_child([&](std::string& out) {
        auto got = SingleInstance::acquire(folder);
        out = got ? "acquired" : got.error();
    });
    EXPECT_EQ(third, "acquired");
    EXPECT_EQ(fs::file_size(folder / "loupedeck.lock"), 0u);
}

// A tool the agent started (and that left a process of its own behind) must not keep the
// lock once the agent is gone: the lock file is not inherited.
TEST(SingleInstance, ToolsStartedByTheHolderDoNotInheritTheLock) {
    TempDir dir;
    const auto folder = dir / "lock";
    const auto tool = write_script(dir / "tool", "sleep 60 &\necho $! > '" + (dir / "left").string() + "'");
    const pid_t holder = start_holder(folder, dir / "ready", [&] {
        if (!loupedeck_zorva::platform::run_ok({tool, {}})) _exit(4);
    });
    ASSERT_TRUE(zorva_test::wait_until([&] { return fs::exists(dir / "ready"); }));
    const pid_t left = std::stoi(read_file(dir / "left"));
    kill_and_reap(holder);
    EXPECT_EQ(::kill(left, 0), 0) << "the tool's process should still run";
    EXPECT_TRUE(lock_free(folder / "loupedeck.lock"));
    ::kill(left, SIGKILL);
}

TEST(SingleInstance, AFolderThatCannotBeMadeIsNamedWithTheReason) {
    TempDir dir;
    write_file(dir / "file", "");
    const auto got = SingleInstance::acquire(dir / "file" / "Kelvara Zorva");
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().starts_with((dir / "file" / "Kelvara Zorva").string() + ": ")) << got.error();
}

TEST(SingleInstance, ALockFileThatCannotBeOpenedCountsAsAnotherCopy) {
    TempDir dir;
    fs::create_directories(dir / "loupedeck.lock");  // a folder in its place
    const auto got = SingleInstance::acquire(dir.path());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "driver Loupedeck đã đang chạy (chỉ được một bản)");
}

}  // namespace
