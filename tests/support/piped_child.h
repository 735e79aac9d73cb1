// A program kept running beside a test, its standard input and output piped to the test, for
// the sessions that send it one request after another (exiftool_session.h, python_session.h).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "shared_tools.h"

namespace zorva_test {

// `args` split into words as /bin/sh splits them (the tests' own text, with its quotes).
inline std::optional<std::vector<std::string>> shell_words(const std::string& args) {
    const auto split = run("set -- " + args + "; [ $# -eq 0 ] || printf '%s\\0' \"$@\"", Stderr::dropped);
    if (split.status != 0) return std::nullopt;
    std::vector<std::string> words;
    for (std::size_t at = 0; at < split.output.size();) {
        const std::size_t end = split.output.find('\0', at);
        words.push_back(split.output.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

class PipedChild {
public:
    // `argv[0]` is looked up on the PATH; standard error goes to `errors` (a file made anew),
    // or stays the test's own when empty.
    explicit PipedChild(const std::vector<std::string>& argv, const std::string& errors = {}) {
        // Close-on-exec: a program started later (another session's, say) must not hold this
        // one's pipe ends, or this one would never see the end of its input.
        int in[2], out[2];
        if (argv.empty() || ::pipe2(in, O_CLOEXEC) != 0) return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]), ::close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (!errors.empty()) posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int spawned = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        if (spawned != 0) {
            pid_ = -1;
            ::close(in[1]), ::close(out[0]);
            return;
        }
        to_ = ::fdopen(in[1], "w");
        from_ = ::fdopen(out[0], "r");
    }
    // Closes its input, which ends a program that serves until then, and waits for it.
    ~PipedChild() {
        if (to_) std::fclose(to_);
        if (from_) std::fclose(from_);
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;

    bool running() const { return to_ && from_; }
    std::FILE* to() const { return to_; }
    std::FILE* from() const { return from_; }

private:
    pid_t pid_ = -1;
    std::FILE* to_ = nullptr;
    std::FILE* from_ = nullptr;
};

}  // namespace zorva_test
