// The dump tool run on model files in a child process, with its peak memory, and the
// folders of the Python scripts that write and check those files.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "python_ref.h"
#include "shared_tools.h"

namespace zorva_faces_test {

inline std::filesystem::path scripts_dir() { return std::filesystem::path(ZORVA_TEST_DIR) / "onnx"; }

// Built beside the test program.
inline std::filesystem::path dump_tool() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zorva_faces_onnx_dump";
}

struct ToolRun {
    int status = -1;
    std::string output;
    std::uint64_t peak_bytes = 0;  // the child's peak resident memory
};

inline ToolRun run_tool(const std::vector<std::string>& args) {
    ToolRun r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    std::vector<std::string> argv_text{dump_tool().string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    char buffer[65536];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) r.output.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.peak_bytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
    return r;
}

// Runs a script of scripts_dir() with Debian's Python; a failure is reported with its output.
inline bool run_script(const std::string& script, const std::string& args, std::string& out) {
    return zorva_test::run_python((scripts_dir() / script).string(), args, out);
}

}  // namespace zorva_faces_test
