// Runs the programs that check our results (ImageMagick's convert, Debian's python3 with
// numpy) and gives each test a scratch folder. A missing tool is a loud failure.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace geom_test {

inline constexpr const char* PYTHON = "/usr/bin/python3";

// Runs a shell command and collects its standard output (and error); false, with a
// recorded failure, when it cannot start or exits non-zero.
inline bool run(const std::string& command, std::string& out) {
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot start: " << command;
        return false;
    }
    std::array<char, 4096> buf{};
    out.clear();
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int status = pclose(p);
    if (status != 0) {
        ADD_FAILURE() << "failed (status " << status << "; scripts/install-deps installs the test tools): "
                      << command << "\n"
                      << out;
        return false;
    }
    return true;
}

// Runs tests/py/<script> under Debian's python3 with the given arguments.
inline bool run_python(const std::string& script, const std::string& args, std::string& out) {
    return run(std::string(PYTHON) + " '" + ZORVA_TEST_DIR + "/py/" + script + "' " + args, out);
}

// A fresh folder for one test, removed with everything in it at the end.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag)
        : path_(std::filesystem::temp_directory_path() / ("zorva_geom_" + tag + "_" + std::to_string(getpid()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace geom_test
