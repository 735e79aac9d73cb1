/*
 * Starts system tools as child processes and waits for each to end. The two callers log a failure
 * and go on, so the agent keeps running when a tool is missing or refuses.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "loupedeck_zorva/log.h"
#include "loupedeck_zorva/platform.h"

extern char** environ;

namespace loupedeck_zorva::platform {

// Succeeds only on exit code 0. The program is started by its path, with no shell and no PATH
// search, so arguments need no quoting.
std::expected<void, std::string> run_ok(const Command& command) {
    std::vector<std::string> words;
    words.reserve(command.args.size() + 1);
    words.push_back(command.program.string());
    words.insert(words.end(), command.args.begin(), command.args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `words`, which must stay unchanged until the spawn.
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, words.front().c_str(), nullptr, nullptr, argv.data(), environ);
    // posix_spawn returns the error number itself, so errno is not read here.
    if (failed != 0) return std::unexpected(std::string(std::strerror(failed)));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(std::string(std::strerror(errno)));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    // A child ended by a signal has no exit code and is reported as -1.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return std::unexpected(fmt::format("thoát với mã {}", code));
}

void export_control_port(std::uint16_t port, const Tools& tools) {
    const auto done = run_ok({tools.systemctl, {"--user", "set-environment", fmt::format("ZORVA_CONTROL_PORT={}", port)}});
    if (done)
        log::line(fmt::format("→ đã đặt ZORVA_CONTROL_PORT={} cho người dùng (Zorva mở SAU lúc này sẽ tự bật cổng)", port));
    else
        log::line(fmt::format("! không đặt được ZORVA_CONTROL_PORT ({}) — mở Zorva bằng --control {}", done.error(), port));
}

void bring_zorva_to_front(const Tools& tools) {
    const auto done = run_ok({tools.wmctrl, {"-a", "Kelvara Zorva"}});
    if (!done) log::line(fmt::format("! không đưa được Zorva lên trước: {}", done.error()));
}

}  // namespace loupedeck_zorva::platform
