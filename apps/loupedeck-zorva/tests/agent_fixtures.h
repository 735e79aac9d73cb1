// Scratch folders, stand-in tools and the agent's log read back, for the agent's tests.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loupedeck_zorva/log.h"

namespace agent_test {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "loupedeck-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& name) const { return path_ / name; }

private:
    fs::path path_;
};

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

inline void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// An executable shell script standing in for a system tool.
inline fs::path write_script(const fs::path& path, const std::string& body) {
    write_file(path, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// The lines of a log file with their leading time taken off; a line without a time keeps
// "[untimed] " in front, so a test sees which form was written.
inline std::vector<std::string> log_texts(const std::string& bytes) {
    std::vector<std::string> out;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) {
        const auto space = line.find(' ');
        const bool timed = space != std::string::npos && space > 0 &&
                           line.find_first_not_of("0123456789") == space;
        out.push_back(timed ? line.substr(space + 1) : "[untimed] " + line);
    }
    return out;
}

// Points the process's log at a file of its own for the length of a test.
class LogCapture {
public:
    LogCapture() : file_(dir_ / "agent.log") {
        auto opened = loupedeck_zorva::log::to_file(file_);
        if (!opened) ADD_FAILURE() << opened.error();
    }
    std::vector<std::string> lines() const { return log_texts(read_file(file_)); }
    bool has(const std::string& text) const {
        for (const auto& line : lines())
            if (line == text) return true;
        return false;
    }

private:
    TempDir dir_;
    fs::path file_;
};

}  // namespace agent_test
