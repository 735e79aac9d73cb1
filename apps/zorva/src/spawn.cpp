/*
 * Starts child processes with posix_spawn and collects how they ended. The starting functions meet
 * in start_with, which sets up descriptors, signals and environment, and they differ in who waits
 * for the child. start leaves that to its caller, start_detached to a thread of its own, and run
 * blocks until the end. start_piped returns a pid and a pipe, which finish drains, closes and
 * reaps. Statuses are raw waitpid values, put into words by status_text.
 */
#include "zorva/app/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "zorva/base/thread_name.h"

extern char** environ;

namespace zorva::app::spawn {

namespace {

// stdout_fd: the descriptor the child gets as its standard output (its input and error then
// go to /dev/null), or -1 for the options' own choice.
std::expected<pid_t, std::string> start_with(const std::filesystem::path& program, const std::vector<std::string>& args,
                                             Options options, int stdout_fd) {
    // argv holds pointers into this string and into args, so both must stay alive and unchanged
    // until the spawn call returns.
    const std::string exe = program.string();
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdout_fd >= 0) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // File actions run in the order they were added, so this copy is made before the closing
        // from 3 up takes the pipe's own descriptor. The copy does not inherit close-on-exec and
        // stays open in the child.
        posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    } else if (options.null_stdio) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // Nothing else open passes on: a descriptor our own parent left inheritable (a lock, a
    // pipe) would otherwise live on in a program that outlives us, the console agent above all.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The child starts with default signal handling and an empty mask, whatever ours are.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    // Without these flags the signal set and mask stored above would be ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> envp;
    // A given environment replaces ours entirely and is not merged with it; an empty list starts
    // the child with no variables.
    if (options.environment) {
        for (const auto& entry : *options.environment) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
    }
    char** const env = options.environment ? envp.data() : environ;
    pid_t pid = 0;
    const int error = options.search_path ? ::posix_spawnp(&pid, exe.c_str(), &actions, &attr, argv.data(), env)
                                          : ::posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), env);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number instead of setting errno, so errno must not be read
    // here.
    if (error != 0) return std::unexpected(std::string(std::strerror(error)));
    return pid;
}

int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

std::expected<pid_t, std::string> start(const std::filesystem::path& program, const std::vector<std::string>& args,
                                        Options options) {
    return start_with(program, args, options, -1);
}

std::expected<void, std::string> start_detached(const std::filesystem::path& program,
                                                const std::vector<std::string>& args, Options options,
                                                std::function<void(int status)> ended) {
    auto pid = start(program, args, options);
    if (!pid) return std::unexpected(pid.error());
    // A child nobody waits for stays a zombie until we exit. The callback runs on this thread, not
    // the caller's, and not at all when the start failed.
    std::thread([pid = *pid, ended = std::move(ended)] {
        base::set_current_thread_name("zorva-reaper");
        const int status = reap(pid);
        if (ended) ended(status);
    }).detach();
    return {};
}

// The error side means the program could not be started or waited for. A child that ran and failed
// is still a value, with the failure in its status.
std::expected<int, std::string> run(const std::filesystem::path& program, const std::vector<std::string>& args,
                                    Options options) {
    auto pid = start(program, args, options);
    if (!pid) return std::unexpected(pid.error());
    int status = 0;
    while (::waitpid(*pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(std::string(std::strerror(errno)));
    }
    return status;
}

std::expected<Piped, std::string> start_piped(const std::filesystem::path& program,
                                              const std::vector<std::string>& args, Options options) {
    // Close-on-exec on both ends: a program started meanwhile by another thread must not hold
    // the writing end, or the reader would wait for that program too.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
    // Our copy of the writing end is closed right after this, whether or not the start worked.
    // While it stayed open, finish would never reach end of file.
    auto pid = start_with(program, args, options, ends[1]);
    ::close(ends[1]);
    if (!pid) {
        ::close(ends[0]);
        return std::unexpected(pid.error());
    }
    // The caller now owns both the pid and the reading end; finish releases them.
    return Piped{*pid, ends[0]};
}

// Reads to end of file before waiting. The other way round, a child with more output than the pipe
// holds would block on its write while we blocked on its exit.
Finished finish(Piped piped) {
    Finished out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(piped.output, buffer, sizeof buffer);
        if (n > 0) {
            out.output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(piped.output);
    out.status = reap(piped.pid);
    return out;
}

// On Linux a program that exits with 3 has the raw status 768 (3 * 256), shown as "exit status:
// 3"; one killed by signal 9 gives "signal: 9 (SIGKILL)".
std::string status_text(int wait_status) {
    if (WIFEXITED(wait_status)) return fmt::format("exit status: {}", WEXITSTATUS(wait_status));
    if (WIFSIGNALED(wait_status)) {
        const int sig = WTERMSIG(wait_status);
        const char* abbrev = sigabbrev_np(sig);
        return abbrev ? fmt::format("signal: {} (SIG{})", sig, abbrev) : fmt::format("signal: {}", sig);
    }
    return fmt::format("wait status: {}", wait_status);
}

// Takes bare names only; a name with a slash is refused. With PATH "/usr/bin::/bin" it tries
// /usr/bin, skips the empty entry and then tries /bin.
std::optional<std::filesystem::path> find_program(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (!path || name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    std::string_view rest(path);
    while (true) {
        const auto colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        if (!folder.empty()) {
            const auto candidate = std::filesystem::path(folder) / name;
            std::error_code ec;
            // Folders usually carry the execute bit too, so access alone would accept one.
            if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

}  // namespace zorva::app::spawn
