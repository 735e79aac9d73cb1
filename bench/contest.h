// Other programs as contestants: each run is a child process held to the first `threads`
// processors (and told so through OMP_NUM_THREADS, which the OpenMP-based developers read),
// timed by the wall clock, its peak resident set taken from wait4.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace bench::contest {

struct Run {
    double seconds = 0;
    double peak_mib = 0;
    bool ok = false;
};

// argv[0] is looked up on PATH; `env` entries "NAME=value" are added to the child's
// environment; its standard output and error go to `log` (or nowhere).
inline Run run(const std::vector<std::string>& argv, unsigned threads, const std::vector<std::string>& env = {},
               const std::string& log = "/dev/null") {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (unsigned c = 0; c < threads; ++c) CPU_SET(c, &set);
        sched_setaffinity(0, sizeof set, &set);
        setenv("OMP_NUM_THREADS", std::to_string(threads).c_str(), 1);
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) dup2(fd, 1), dup2(fd, 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    Run r;
    if (pid < 0) return r;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

}  // namespace bench::contest
