#pragma once
// Starting other programs: always with an argument vector (never through a shell), so a
// path holding spaces, quotes or "$(…)" reaches the program as one argument.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::app::spawn {

struct Options {
    bool null_stdio = false;  // standard input, output and error on /dev/null
    bool search_path = false;  // find a bare program name on PATH
    // "NAME=value" entries the program gets in place of our environment.
    std::optional<std::vector<std::string>> environment;
};

// Starts the program; its process id or the system's error text.
std::expected<pid_t, std::string> start(const std::filesystem::path& program, const std::vector<std::string>& args,
                                        Options options = {});

// Starts the program and reaps it on a thread of its own when it ends, so it never lingers
// as a zombie; `ended`, when given, then gets its raw wait status on that thread.
std::expected<void, std::string> start_detached(const std::filesystem::path& program,
                                                const std::vector<std::string>& args, Options options = {},
                                                std::function<void(int status)> ended = {});

// Starts the program and waits: the raw wait status, or the system's error text.
std::expected<int, std::string> run(const std::filesystem::path& program, const std::vector<std::string>& args,
                                    Options options = {});

// A program started with its standard output on a pipe (input and error on /dev/null).
struct Piped {
    pid_t pid = -1;
    int output = -1;  // the pipe's reading end, closed by `finish`
};
struct Finished {
    int status = 0;  // the raw wait status
    std::string output;
};
std::expected<Piped, std::string> start_piped(const std::filesystem::path& program,
                                              const std::vector<std::string>& args, Options options = {});
// Reads the output to its end, then reaps the program.
Finished finish(Piped piped);

// "exit status: 3", "signal: 9 (SIGKILL)"
std::string status_text(int wait_status);

// The first executable regular file `name` in the folders of PATH.
std::optional<std::filesystem::path> find_program(std::string_view name);

}  // namespace zorva::app::spawn
