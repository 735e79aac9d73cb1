// Runs one test of the running test program again in a child process, with environment
// variables set or removed first: for what a process reads once (a switch read at the first
// call), which a forked copy of this process would already have read.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorva_test {

struct ChildRun {
    bool ok = false;   // exited with status 0
    std::string text;  // what it wrote to the captured descriptor
};

// `test` is the gtest name ("Suite.Case"); each variable is set to its value, or removed when
// it has none. What the child writes to descriptor `fd` (2 for its standard error) is returned.
inline ChildRun rerun_in_child(const std::string& test,
                               const std::vector<std::pair<std::string, std::optional<std::string>>>& env, int fd) {
    ChildRun run;
    int fds[2];
    if (::pipe(fds) != 0) return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], fd);
        for (const auto& [name, value] : env) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        const std::string filter = "--gtest_filter=" + test;
        ::execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) run.text.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

}  // namespace zorva_test
