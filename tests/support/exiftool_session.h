// One exiftool kept running (-stay_open) for many commands. A start of exiftool (perl and its
// modules) costs a fifth of a CPU-second, more than most of what a test asks of it; a suite
// of small writes and reads paid it for every command. Each command still starts from
// exiftool's defaults: it makes a fresh ExifTool object per -execute.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "piped_child.h"
#include "shared_tools.h"

namespace zorva_test {

struct ExiftoolResult {
    int status = -1;     // exiftool's own exit status for the command
    std::string output;  // what it printed on standard output
    std::string errors;  // and on standard error
};

class ExiftoolSession {
public:
    ExiftoolSession() = default;
    ~ExiftoolSession() {
        // Told to stop: at the end of its input it would wait for more.
        if (exiftool_.running()) std::fputs("-stay_open\nFalse\n", exiftool_.to());
    }
    ExiftoolSession(const ExiftoolSession&) = delete;
    ExiftoolSession& operator=(const ExiftoolSession&) = delete;

    // One exiftool command of `args` (shell words, as `exiftool <args>` would have run).
    ExiftoolResult run(const std::string& args) {
        ExiftoolResult r;
        if (!exiftool_.running()) {
            r.errors = "exiftool could not be started (scripts/install-deps installs it)";
            return r;
        }
        const auto words = shell_words(args);
        if (!words) {
            r.errors = "the arguments do not split: " + args;
            return r;
        }
        std::string lines;
        for (const std::string& word : *words) {
            // An argument file holds one argument a line.
            if (word.find('\n') != std::string::npos) {
                r.errors = "an argument spans lines: " + word;
                return r;
            }
            lines += word + "\n";
        }
        const std::string id = std::to_string(++commands_);
        const std::string mark = "zorva-exiftool-status-" + id + " ";
        lines += "-echo3\n" + mark + "${status}\n-execute" + id + "\n";
        const auto errors_before = file_size(errors_file_);
        if (std::fputs(lines.c_str(), exiftool_.to()) < 0 || std::fflush(exiftool_.to()) != 0) {
            r.errors = "exiftool stopped reading";
            return r;
        }
        // exiftool answers "{readyN}" on a line of its own after the command's output.
        const std::string ready = "{ready" + id + "}\n";
        char buf[4096];
        while (std::fgets(buf, sizeof buf, exiftool_.from())) {
            if (ready == buf) break;
            r.output += buf;
        }
        if (const auto at = r.output.rfind(mark); at != std::string::npos && (at == 0 || r.output[at - 1] == '\n')) {
            r.status = std::atoi(r.output.c_str() + at + mark.size());
            r.output.erase(at);
        }
        const std::string all_errors = read_text(errors_file_);
        if (all_errors.size() > errors_before) r.errors = all_errors.substr(errors_before);
        return r;
    }

private:
    static std::size_t file_size(const std::filesystem::path& p) {
        std::error_code ec;
        const auto n = std::filesystem::file_size(p, ec);
        return ec ? 0 : static_cast<std::size_t>(n);
    }

    TempDir errors_dir_;
    std::filesystem::path errors_file_ = errors_dir_ / "exiftool.err";
    PipedChild exiftool_{{"exiftool", "-stay_open", "True", "-@", "-"}, errors_file_.string()};
    unsigned commands_ = 0;
};

// The test program's one exiftool, started at its first command: for suites that call it a
// few times each, where every start cost more than the command.
inline ExiftoolSession& shared_exiftool() {
    static ExiftoolSession session;
    return session;
}

// `exiftool <args>` in that one, what it says on either stream together, as run() gives a
// command's output.
inline RunResult exiftool_run(const std::string& args) {
    auto r = shared_exiftool().run(args);
    return {r.status, r.output + r.errors};
}

// A command line run as run() does, except that an exiftool command without the shell's
// redirections, pipes or expansions goes to that one exiftool: a start cost more than the
// command.
inline RunResult run_oracle(const std::string& command) {
    const bool plain_exiftool = command.starts_with("exiftool ") && command.find_first_of("<>|;&$`") == std::string::npos;
    return plain_exiftool ? exiftool_run(command.substr(9)) : run(command);
}

}  // namespace zorva_test
