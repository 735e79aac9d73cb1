// Runs one test of the running test program again in a child process, with environment
// variables set or removed first: for what a process reads once (a switch read at the first
// call), which a forked copy of this process would already have read, and for a child that
// does more than a forked copy of a program with threads may (see start_test_in_child).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace zorva_test {

using ChildEnvironment = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct StartedChild {
    pid_t pid = -1;  // -1: it could not be started
    int out = -1;    // the reading end of what it writes to its captured descriptor
};

// Starts the test `test` (the gtest name, "Suite.Case") in a fresh run of this program, each
// variable set to its value or removed when it has none; what it writes to its descriptor
// `fd` (2 for its standard error) can be read from `out`, which the caller closes, as it
// waits for the child. The child is spawned, not forked: in a forked copy only the forking
// thread goes on, and a lock another thread held at that moment (the allocator's, the
// sanitizers' own included) stays taken for ever.
inline StartedChild start_test_in_child(const std::string& test, const ChildEnvironment& env, int fd) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        bool replaced = false;
        for (const auto& [name, value] : env) replaced = replaced || var.starts_with(name + "=");
        if (!replaced) vars.push_back(var);
    }
    for (const auto& [name, value] : env)
        if (value) vars.push_back(name + "=" + *value);
    std::vector<char*> envp;
    for (auto& var : vars) envp.push_back(var.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + test;
    char* argv[] = {program.data(), filter.data(), nullptr};

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A descriptor put on itself loses its close-on-exec flag there.
    posix_spawn_file_actions_adddup2(&actions, fds[1], fd);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (failed != 0) {
        ::close(fds[0]);
        return {};
    }
    return {pid, fds[0]};
}

struct ChildRun {
    bool ok = false;   // exited with status 0
    std::string text;  // what it wrote to the captured descriptor
    int status = -1;   // as waitpid gave it; -1: it could not be started
};

// The test `test` run to its end in a child as start_test_in_child starts it; what it wrote
// to its descriptor `fd` is returned.
inline ChildRun rerun_in_child(const std::string& test, const ChildEnvironment& env, int fd) {
    ChildRun run;
    const StartedChild child = start_test_in_child(test, env, fd);
    if (child.pid < 0) return run;
    char buf[4096];
    for (ssize_t n; (n = ::read(child.out, buf, sizeof buf)) > 0;) run.text.append(buf, static_cast<std::size_t>(n));
    ::close(child.out);
    int status = 0;
    if (::waitpid(child.pid, &status, 0) != child.pid) return run;
    run.status = status;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

}  // namespace zorva_test
