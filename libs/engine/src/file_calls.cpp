#include "zorva/engine/file_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "zorva/base/unicode.h"
#include "zorva/fsx/rename.h"

namespace zorva::engine {

namespace fs = std::filesystem;

const FileCalls& FileCalls::system() {
    static const FileCalls calls{
        .open_read =
            [](const fs::path& p) {
                // Reading a card writes no access times on it; only the owner may ask that.
                const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOATIME);
                if (fd >= 0 || errno != EPERM) return fd;
                return ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
            },
        .create_new = [](const fs::path& p) { return ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); },
        .read = [](int fd, void* into, std::size_t size) { return ::read(fd, into, size); },
        .write = [](int fd, const void* from, std::size_t size) { return ::write(fd, from, size); },
        .fsync = [](int fd) { return ::fsync(fd); },
        .drop_pages =
            [](int fd) {
                const int err = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
                if (err == 0) return 0;
                errno = err;
                return -1;
            },
        .close = [](int fd) { return ::close(fd); },
        .link = [](const fs::path& from, const fs::path& to) { return ::link(from.c_str(), to.c_str()); },
        .rename_no_replace = [](const fs::path& from, const fs::path& to) { return fsx::rename_no_replace(from, to); },
        .unlink = [](const fs::path& p) { return ::unlink(p.c_str()); },
        .make_folder = [](const fs::path& p) { return ::mkdir(p.c_str(), 0777); },
        .set_mtime =
            [](int fd, const struct timespec& modified) {
                const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
                return ::futimens(fd, times);
            },
        .stat = [](const fs::path& p, struct stat& into,
                   bool follow) { return follow ? ::stat(p.c_str(), &into) : ::lstat(p.c_str(), &into); },
        .list = [](const fs::path& folder) -> std::optional<std::vector<std::string>> {
            DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
            if (!dir) return std::nullopt;
            std::vector<std::string> names;
            while (const dirent* entry = ::readdir(dir)) {
                const std::string_view name = entry->d_name;
                if (name != "." && name != "..") names.emplace_back(name);
            }
            ::closedir(dir);
            return names;
        },
    };
    return calls;
}

fsx::IoError call_error(int err, const fs::path& path, std::string_view step) {
    auto where = base::to_valid_utf8(path.native());
    return fsx::IoError::from_errno(err, step.empty() ? where : std::string(step) + " " + where);
}

fsx::IoResult<void> sync_folder(const FileCalls& calls, const fs::path& folder) {
    const auto where = folder.empty() ? fs::path(".") : folder;
    const int fd = calls.open_read(where);
    if (fd < 0) return std::unexpected(call_error(errno, where, "open the folder"));
    const int synced = calls.fsync(fd);
    const int err = errno;
    calls.close(fd);
    if (synced != 0) return std::unexpected(call_error(err, where, "fsync the folder"));
    return {};
}

}  // namespace zorva::engine
