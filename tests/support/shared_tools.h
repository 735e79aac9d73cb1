// Helpers shared by the tests of several libraries: a fresh temporary folder, running oracle
// programs, and whole-file reads and writes.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace zorva_test {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zorva-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // Folders a test made read-only are opened up again so that they can be removed.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) {
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
            }
        }
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

struct RunResult {
    int status = -1;
    std::string output;  // stdout, and stderr unless dropped
};

// Whether a command's standard error joins its output: a program whose output is parsed or
// compared byte for byte has its warnings dropped.
enum class Stderr { merged, dropped };

// Runs a shell command line (the tests' own, never outside input).
inline RunResult run(const std::string& command, Stderr errors = Stderr::merged) {
    RunResult r;
    FILE* p = popen((command + (errors == Stderr::merged ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

inline bool have_tool(const std::string& name) { return run("command -v " + name + " >/dev/null").status == 0; }

// Oracle programs are installed by scripts/install-deps; a missing one fails the test.
inline void require_tool(const std::string& name) {
    ASSERT_TRUE(have_tool(name)) << name << " is missing: run scripts/install-deps";
}

inline std::string shell_quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// The file in one read of the size it states, not a byte at a time through the stream buffer
// (seconds for the decoded photos a test reads back); then whatever the size did not tell, as
// files in /proc say 0 and a growing file says less.
template <class Out>
Out read_whole(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    Out out;
    std::error_code ec;
    const auto size = std::filesystem::file_size(p, ec);
    if (f && !ec && size > 0) {
        out.resize(static_cast<std::size_t>(size));
        f.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
        out.resize(static_cast<std::size_t>(f.gcount()));
    }
    if (f) out.insert(out.end(), std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return out;
}

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& p) { return read_whole<std::vector<std::uint8_t>>(p); }

inline void write_file(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_text(const std::filesystem::path& p) { return read_whole<std::string>(p); }

inline void write_text(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace zorva_test
