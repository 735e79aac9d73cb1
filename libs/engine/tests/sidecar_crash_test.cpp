// A process writing a sidecar that must first be backed up is killed at every system call
// in turn, under ptrace: whatever the moment, the old bytes survive whole (as the sidecar or
// as a backup) and the sidecar is the old file or the new one, never a part of either.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shared_tools.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/engine/files/sidecar.h"

namespace sidecar_crash {
namespace {

namespace fs = std::filesystem;
namespace sc = zorva::engine::sidecar;

constexpr const char* OLD = "not XMP: the notes another program kept here\n";
constexpr const char* NEW = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>\n";  // written as it is

// The writer the session runs: the bytes to write, then the atomic replacement.
[[noreturn]] void write_sidecar(const fs::path& sidecar) {
    const auto contents = sc::sidecar_contents(sidecar, NEW, "2026-12-28T12:00:00");
    if (!contents || !contents->backup) ::_exit(3);
    if (!zorva::fsx::replace(sidecar, contents->text)) ::_exit(4);
    ::_exit(0);
}

struct ChildEnd {
    bool finished = false;  // the child wrote without being killed
    long killed_in = -1;    // the system call it was killed entering
};

// Runs the writer in a child and kills it on entering its `kill_at`-th system call.
ChildEnd run_until(const fs::path& sidecar, int kill_at) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        write_sidecar(sidecar);
    }
    ChildEnd run;
    int status = 0;
    ::waitpid(pid, &status, 0);  // its stop before the work
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int entered = 0;
    int deliver = 0;
    while (true) {
        ::ptrace(PTRACE_SYSCALL, pid, nullptr, deliver);
        deliver = 0;
        if (::waitpid(pid, &status, 0) < 0) break;
        if (WIFEXITED(status)) {
            run.finished = WEXITSTATUS(status) == 0;
            break;
        }
        if (WIFSIGNALED(status)) break;
        if (!WIFSTOPPED(status)) continue;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            deliver = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY || ++entered < kill_at) continue;
        run.killed_in = static_cast<long>(info.entry.nr);
        ::kill(pid, SIGKILL);
    }
    return run;
}

TEST(SidecarCrash, KilledAtEverySystemCallLosesNothing) {
    std::set<long> killed_in;
    bool finished = false;
    for (int kill_at = 1; !finished; ++kill_at) {
        ASSERT_LT(kill_at, 5000) << "the writer never finished";
        zorva_test::TempDir tmp;
        const fs::path sidecar = tmp / "IMG_1.xmp";
        zorva_test::write_text(sidecar, OLD);
        const ChildEnd run = run_until(sidecar, kill_at);
        finished = run.finished;
        if (!finished) {
            ASSERT_GE(run.killed_in, 0) << "the child ended on its own at call " << kill_at;
            killed_in.insert(run.killed_in);
        }

        SCOPED_TRACE("killed entering call " + std::to_string(kill_at) + ", number " + std::to_string(run.killed_in));
        ASSERT_TRUE(fs::is_regular_file(sidecar));
        const std::string now = zorva_test::read_text(sidecar);
        EXPECT_TRUE(now == OLD || now == NEW) << now;
        bool old_kept = now == OLD;
        for (const auto& entry : fs::directory_iterator(tmp.path()))
            if (entry.path().filename().string().starts_with("IMG_1.xmp.bak-"))
                old_kept = old_kept || zorva_test::read_text(entry.path()) == OLD;
        EXPECT_TRUE(old_kept);
        if (finished) {
            EXPECT_EQ(now, NEW);
        }
    }
    // The kills fell on each step: creating the backup, writing and syncing it, writing the
    // temporary file, renaming it over the sidecar.
    const std::vector<std::pair<const char*, std::vector<long>>> steps{
        {"create", {SYS_openat, SYS_open}},
        {"write", {SYS_write, SYS_pwrite64}},
        {"sync", {SYS_fsync, SYS_fdatasync}},
        {"rename", {SYS_rename, SYS_renameat, SYS_renameat2}},
    };
    for (const auto& [step, calls] : steps)
        EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](long c) { return killed_in.contains(c); }))
            << "no kill inside a " << step;
}

}  // namespace
}  // namespace sidecar_crash
