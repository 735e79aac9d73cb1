#pragma once
// Helpers of the tests that ask outside programs (exiftool, ImageMagick, python3) to check
// our reading: running a command, a fresh temporary folder, file bytes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zorva::meta::testing {

struct RunResult {
    int status = -1;
    std::string out;
};

// Runs `command` under /bin/sh and collects its standard output.
RunResult run(const std::string& command);

// Fails the test (not skips it) when `program` is not on the PATH.
void require_program(const std::string& program);

// A new empty folder, removed with its contents at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes);

// Single quotes for the shell.
std::string quote(const std::string& s);

}  // namespace zorva::meta::testing
