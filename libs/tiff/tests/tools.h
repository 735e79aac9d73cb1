// Running the programs that check our files, and a fresh temporary folder per test.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace zorva::tiff::test {

// A status of -1 means no exit code was obtained: the pipe could not be opened, or the command did
// not end by a normal exit. Real exit codes cannot be mistaken for it, as they run from 0 to 255.
struct RunResult {
    int status = -1;
    std::string out;  // stdout and stderr together
};

// Runs a shell command; exit status 127 means the program is missing, which fails the test.
inline RunResult run(const std::string& command) {
    RunResult r;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    // The output is read to its end first, so the command does not write into a closed pipe;
    // pclose then waits for it and gives its wait status.
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    if (r.status == 127) ADD_FAILURE() << "a program this test needs is not installed: " << command << "\n" << r.out;
    return r;
}

inline std::string quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

class TempDir {
public:
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "zorva-tiff-XXXXXX").string();
        // mkdtemp replaces the six X in place, so it needs a writable buffer, and path_ can only
        // be taken afterwards.
        if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = templ;
    }
    ~TempDir() {
        // With the error code a failed removal does not throw; an exception leaving a destructor
        // would end the whole test program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the same folder a second time, while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The stream buffer iterators skip no whitespace, so binary data arrives unchanged. A file that
// cannot be opened gives an empty vector.
inline std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& p, std::span<const std::uint8_t> bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zorva::tiff::test
