// Runs a piece of a test in a forked child: for what lasts the whole process (an installed
// logger, a panic hook, a signal handler), so that other tests never see it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace zorva_test {

// The text `body` wrote to `out`; "[child failed]" is appended when the child did not exit
// with status 0.
inline std::string in_child(const std::function<void(std::string& out)>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string out;
        body(out);
        if (write(fds[1], out.data(), out.size()) < 0) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    std::string got;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) got += "[child failed]";
    return got;
}

}  // namespace zorva_test
