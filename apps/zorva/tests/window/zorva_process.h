#pragma once
// Runs the built program as a user would: its own environment (settings folder, library,
// HOME), its arguments, standard output and error kept in files; and looks at its window.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shared_tools.h"

#include "wait_until.h"

namespace zorva_test {

inline std::string slurp(const std::filesystem::path& p) { return read_text(p); }
inline void put(const std::filesystem::path& p, const std::string& text) { write_text(p, text); }

// A shell command's standard output.
inline std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* f = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        ::pclose(f);
    }
    return out;
}

class ZorvaProcess {
public:
    // `env` replaces the variables it names (an empty optional removes one); DISPLAY and
    // PATH pass through.
    ZorvaProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::optional<std::string>>& env, const std::filesystem::path& out_dir) {
        out_ = out_dir / "stdout";
        err_ = out_dir / "stderr";
        std::map<std::string, std::string> vars;
        for (char** e = environ; e && *e; ++e) {
            std::string kv = *e;
            const auto eq = kv.find('=');
            if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        // The tests' own switch must not reach the program unless a case asks for it.
        vars.erase("ZORVA_NO_PREFS");
        for (const auto& [k, v] : env) {
            if (v)
                vars[k] = *v;
            else
                vars.erase(k);
        }
        std::vector<std::string> envs;
        for (const auto& [k, v] : vars) envs.push_back(k + "=" + v);
        pid_ = ::fork();
        if (pid_ == 0) {
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (auto& e : envs) envp.push_back(e.data());
            envp.push_back(nullptr);
            if (!std::freopen(out_.c_str(), "w", stdout) || !std::freopen(err_.c_str(), "w", stderr)) ::_exit(126);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
    }
    ~ZorvaProcess() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            int s;
            ::waitpid(pid_, &s, 0);
        }
    }
    ZorvaProcess(const ZorvaProcess&) = delete;
    ZorvaProcess& operator=(const ZorvaProcess&) = delete;

    pid_t pid() const { return pid_; }
    std::string out() const { return slurp(out_); }
    std::string err() const { return slurp(err_); }

    // The raw wait status once it ended within `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        if (status_) return status_;
        wait_until(
            [&] {
                int s = 0;
                if (::waitpid(pid_, &s, WNOHANG) == pid_) status_ = s;
                return status_.has_value();
            },
            limit);
        return status_;
    }
    // The exit code, or -1 when it did not exit normally in time.
    int exit_code(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        const auto s = wait(limit);
        return s && WIFEXITED(*s) ? WEXITSTATUS(*s) : -1;
    }
    void signal(int sig) const { ::kill(pid_, sig); }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path out_, err_;
};

// The sizes ("1600x1000") of the top-level windows titled `title`, or `title` + " — " + a
// library's name (the main window's title once a library on disk is open; it changes about a
// second after the window shows, so a test looking for the bare title alone would race it),
// in the server's order.
inline std::vector<std::string> window_sizes(const std::string& title = "Kelvara Zorva") {
    std::vector<std::string> sizes;
    const auto tree = output_of("xwininfo -root -children 2>/dev/null");
    std::size_t at = 0;
    while ((at = tree.find("\n", at)) != std::string::npos) {
        const auto line = tree.substr(at + 1, tree.find('\n', at + 1) - at - 1);
        ++at;
        // 0x200007 "Kelvara Zorva — lib": ("com.kelvara.zorva" "com.kelvara.zorva")  1600x1000+0+0  +0+0
        const auto open = line.find(" \"");
        if (open == std::string::npos) continue;
        const auto name_end = line.find("\": ", open + 2);
        if (name_end == std::string::npos) continue;
        const auto name = line.substr(open + 2, name_end - open - 2);
        if (name != title && !name.starts_with(title + " \u2014 ")) continue;
        const auto geometry = line.find(")  ", name_end);
        if (geometry == std::string::npos) continue;
        const auto size = line.substr(geometry + 3, line.find('+', geometry) - geometry - 3);
        if (size.find('x') != std::string::npos) sizes.push_back(size);
    }
    return sizes;
}

// The first of them; empty when there is none.
inline std::string window_size(const std::string& title = "Kelvara Zorva") {
    const auto sizes = window_sizes(title);
    return sizes.empty() ? std::string() : sizes.front();
}

}  // namespace zorva_test
