// A table of file calls for whole imports in the fault and crash tests: safe across the copy
// workers, failing or killing at the k-th call, with links that can answer EXDEV.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "zorva/engine/file_calls.h"

namespace import_samples {

namespace fs = std::filesystem;

// The file calls of an import, counted across its threads: the k-th call fails with `err`
// (or kills the process), links can say the target lies on another volume, and syncs are
// counted but not done (these tests end processes, not the machine).
struct Failing {
    std::atomic<int> calls{0};
    int fail_at = 0;  // 0: none
    int err = EIO;
    int kill_at = 0;  // 0: never
    bool other_volume = false;  // every link answers EXDEV

    int next() {
        const int n = ++calls;
        if (kill_at != 0 && n == kill_at) ::kill(::getpid(), SIGKILL);
        return n == fail_at ? err : 0;
    }
};

inline zorva::engine::FileCalls failing_calls(const std::shared_ptr<Failing>& f) {
    using zorva::engine::FileCalls;
    const FileCalls& real = FileCalls::system();
    FileCalls c = real;
    const auto on_path = [f](std::function<int(const fs::path&)> call) {
        return [f, call](const fs::path& p) {
            if (const int err = f->next()) return errno = err, -1;
            return call(p);
        };
    };
    const auto on_fd = [f](std::function<int(int)> call) {
        return [f, call](int fd) {
            if (const int err = f->next()) return errno = err, -1;
            return call(fd);
        };
    };
    c.open_read = on_path(real.open_read);
    c.create_new = on_path(real.create_new);
    c.unlink = on_path(real.unlink);
    c.make_folder = on_path(real.make_folder);
    c.fsync = on_fd([](int) { return 0; });
    c.drop_pages = on_fd(real.drop_pages);
    c.close = [f, real](int fd) {
        const int err = f->next();
        const int r = real.close(fd);  // a failed close still frees the descriptor
        if (err) return errno = err, -1;
        return r;
    };
    c.read = [f, real](int fd, void* into, std::size_t n) -> ssize_t {
        if (const int err = f->next()) return errno = err, -1;
        return real.read(fd, into, n);
    };
    c.write = [f, real](int fd, const void* from, std::size_t n) -> ssize_t {
        if (const int err = f->next()) return errno = err, -1;
        return real.write(fd, from, n);
    };
    c.set_mtime = [f, real](int fd, const struct timespec& t) {
        if (const int err = f->next()) return errno = err, -1;
        return real.set_mtime(fd, t);
    };
    c.link = [f, real](const fs::path& from, const fs::path& to) {
        if (const int err = f->next()) return errno = err, -1;
        if (f->other_volume) return errno = EXDEV, -1;
        return real.link(from, to);
    };
    c.rename_no_replace = [f, real](const fs::path& from, const fs::path& to) -> zorva::fsx::IoResult<void> {
        if (const int err = f->next()) return std::unexpected(zorva::fsx::IoError::from_errno(err));
        return real.rename_no_replace(from, to);
    };
    c.rename_over = [f, real](const fs::path& from, const fs::path& to) {
        if (const int err = f->next()) return errno = err, -1;
        return real.rename_over(from, to);
    };
    c.stat = [f, real](const fs::path& p, struct stat& into, bool follow) {
        if (const int err = f->next()) return errno = err, -1;
        return real.stat(p, into, follow);
    };
    c.list = [f, real](const fs::path& p) -> std::optional<std::vector<std::string>> {
        if (f->next()) return std::nullopt;
        return real.list(p);
    };
    return c;
}

// Every regular file below `root`, hidden ones too.
inline std::vector<fs::path> files_below(const fs::path& root) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::exists(root, ec)) return out;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) out.push_back(it->path());
    return out;
}

}  // namespace import_samples

namespace import_samples {

// A fresh folder in memory (/dev/shm) when the system has one, else in the temporary folder:
// the fault tests make thousands of small files.
class ScratchDir {
public:
    explicit ScratchDir(bool in_memory = true) {
        std::error_code ec;
        const fs::path base = in_memory && fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "zorva-import-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

}  // namespace import_samples
