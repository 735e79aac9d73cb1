// Runs a check on a hostile file in a forked child whose address space is capped a given
// amount above its size at the start, and reports the resident memory the check added at its
// peak. A reader that allocates far more than it should fails in the child (its allocation is
// refused there) instead of taking the machine's memory, and the test sees the peak it did reach.
#pragma once

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace zorva_test {

struct LimitedRun {
    bool ok = false;                // the child ended with status 0
    std::string answer;             // what the check returned
    std::uint64_t peak_growth = 0;  // resident bytes above the child's at the start of the check
};

namespace limited_detail {

// A "kB" line of /proc/self/status, in bytes; 0 when it is missing.
inline std::uint64_t status_bytes(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(key)) return std::strtoull(line.c_str() + std::strlen(key), nullptr, 10) * 1024;
    return 0;
}

}  // namespace limited_detail

// `check` runs in the child with at most `headroom` bytes of address space more than the child
// had when it started (threads' stacks and allocator arenas count too: leave room for them).
inline LimitedRun in_limited_child(std::uint64_t headroom, const std::function<std::string()>& check) {
    int fds[2];
    if (::pipe(fds) != 0) return {false, "pipe failed", 0};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // One allocator arena per thread would reserve 64 MiB of address space each.
        ::mallopt(M_ARENA_MAX, 2);
        const rlimit cap{limited_detail::status_bytes("VmSize:") + headroom, RLIM_INFINITY};
        ::setrlimit(RLIMIT_AS, &cap);
        std::ofstream("/proc/self/clear_refs") << "5";
        const std::uint64_t start = limited_detail::status_bytes("VmRSS:");
        std::string out = check();
        const std::uint64_t peak = limited_detail::status_bytes("VmHWM:");
        out = std::to_string(peak > start ? peak - start : 0) + "\n" + out;
        for (std::size_t at = 0; at < out.size();) {
            const ssize_t n = ::write(fds[1], out.data() + at, out.size() - at);
            if (n <= 0) ::_exit(2);
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    LimitedRun run;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const std::size_t line = got.find('\n');
    if (line == std::string::npos) {
        run.answer = "[the child ended without an answer]";
        return run;
    }
    run.peak_growth = std::strtoull(got.substr(0, line).c_str(), nullptr, 10);
    run.answer = got.substr(line + 1);
    return run;
}

}  // namespace zorva_test
