#pragma once
// A benchmark's scratch folder that goes however the benchmark ends: a watcher process,
// started with it, deletes it once the benchmark's end of a pipe closes (a return, an abort, a
// crash or a kill alike). The folder's size is checked against a cap too, so a benchmark that
// writes more than it should stops instead of filling the shared disk.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

class ScratchDir {
public:
    // A new folder below the temporary folder, named from `prefix`.
    explicit ScratchDir(const std::string& prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
        const pid_t pid = ::fork();
        if (pid < 0) std::abort();
        if (pid == 0) {
            // Only exec after a fork of a program with threads: the shell waits for the end of
            // the pipe, then deletes.
            ::dup2(fds[0], 0);
            ::setsid();
            ::execl("/bin/sh", "sh", "-c", "cat >/dev/null; rm -rf -- \"$0\"", path_.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[0]);
        keep_open_ = fds[1];
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        ::close(keep_open_);
    }

    const std::filesystem::path& path() const noexcept { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Bytes in regular files below the folder.
    std::uint64_t bytes() const {
        std::uint64_t sum = 0;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code size_ec;
            if (it->is_regular_file(size_ec)) sum += it->file_size(size_ec);
        }
        return sum;
    }
    // Ends the benchmark (the watcher deletes the folder) once it holds more than `cap` bytes.
    void stop_above(std::uint64_t cap) const {
        if (const auto held = bytes(); held > cap) {
            std::fprintf(stderr, "%s holds %llu bytes, more than the %llu this benchmark may write: stopped\n",
                         path_.c_str(), static_cast<unsigned long long>(held), static_cast<unsigned long long>(cap));
            std::abort();
        }
    }

private:
    std::filesystem::path path_;
    int keep_open_ = -1;
};

}  // namespace bench
