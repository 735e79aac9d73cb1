// Stub programs first on PATH for the tests of what the program starts: each run writes its
// arguments (NUL after each, so blanks and newlines stay inside one) to a file of its own,
// waits while a "hold" file exists, prints the "answer" file and exits with the "status"
// file's number.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shared_tools.h"
#include "thread_names.h"

namespace zorva_test {

class StubPrograms {
public:
    explicit StubPrograms(std::vector<std::string> names) {
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        std::filesystem::create_directories(bin());
        for (const auto& name : names) add(name);
        ::setenv("PATH", (bin().string() + ":" + old_path_).c_str(), 1);
    }
    ~StubPrograms() {
        hold(false);
        ::setenv("PATH", old_path_.c_str(), 1);
    }
    StubPrograms(const StubPrograms&) = delete;
    StubPrograms& operator=(const StubPrograms&) = delete;

    void add(const std::string& name) {
        const auto stub = bin() / name;
        const std::string d = dir_.path().string();
        std::ofstream(stub) << "#!/bin/sh\n"
                            << "d='" << d << "'\n"
                            << "f=$(mktemp \"$d/writing/" << name << ".XXXXXX\")\n"
                            << "if [ $# -gt 0 ]; then printf '%s\\0' \"$@\" > \"$f\"; fi\n"
                            << "mv \"$f\" \"$d/calls/\"\n"
                            << "i=0; while [ -e \"$d/hold\" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                            << "[ -e \"$d/answer\" ] && cat \"$d/answer\"\n"
                            << "exit $(cat \"$d/status\" 2>/dev/null || echo 0)\n";
        std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
        std::filesystem::create_directories(dir_ / "calls");
        std::filesystem::create_directories(dir_ / "writing");
    }

    void answer(const std::string& bytes, int status = 0) {
        std::ofstream(dir_ / "answer", std::ios::binary) << bytes;
        std::ofstream(dir_ / "status") << status;
    }
    void hold(bool on) {
        if (on) {
            std::ofstream(dir_ / "hold") << "";
        } else {
            std::error_code ec;
            std::filesystem::remove(dir_ / "hold", ec);
        }
    }

    // The runs finished writing their arguments so far, each as its argument list, taken
    // away (runs of one program are told apart by `name`; empty: all).
    std::vector<std::vector<std::string>> take_calls(const std::string& name = "") {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir_ / "calls")) {
            const auto file = entry.path().filename().string();
            if (name.empty() || file.starts_with(name + ".")) files.push_back(entry.path());
        }
        std::ranges::sort(files, [](const auto& a, const auto& b) {
            return std::filesystem::last_write_time(a) < std::filesystem::last_write_time(b);
        });
        std::vector<std::vector<std::string>> out;
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            std::vector<std::string> args;
            std::size_t start = 0;
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                if (bytes[i] == '\0') {
                    args.push_back(bytes.substr(start, i - start));
                    start = i + 1;
                }
            }
            out.push_back(std::move(args));
            std::filesystem::remove(file);
        }
        return out;
    }
    // Waits (up to ten seconds) until `count` runs of `name` have written their arguments.
    std::vector<std::vector<std::string>> wait_calls(std::size_t count, const std::string& name = "") {
        std::vector<std::vector<std::string>> out;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (out.size() < count && std::chrono::steady_clock::now() < until) {
            for (auto& call : take_calls(name)) out.push_back(std::move(call));
            if (out.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return out;
    }

    std::filesystem::path bin() const { return dir_ / "bin"; }
    const std::filesystem::path& dir() const { return dir_.path(); }

private:
    TempDir dir_;
    std::string old_path_;
};

// Children of this process that ended and were not reaped.
inline int zombie_children() {
    int count = 0;
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        const auto close = stat.rfind(')');
        if (close == std::string::npos || close + 4 >= stat.size()) continue;
        // After "pid (comm) ": the state, then the parent's pid.
        std::istringstream rest(stat.substr(close + 2));
        std::string state, parent;
        rest >> state >> parent;
        if (parent == self && state == "Z") ++count;
    }
    return count;
}

}  // namespace zorva_test
