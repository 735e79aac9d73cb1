#pragma once
// A peer program run from an argument vector on the processors this program may use: its
// standard output and error (through a log file in a scratch folder) and its exit status.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

inline std::string program_output(const std::filesystem::path& log_file, const std::vector<std::string>& argv,
                                  int* status = nullptr) {
    const std::string log = log_file.string();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) dup2(fd, 1), dup2(fd, 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int st = -1;
    if (pid > 0) waitpid(pid, &st, 0);
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (status) *status = pid > 0 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return text;
}

}  // namespace bench
