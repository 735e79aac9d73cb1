/*
 * Builds a table of file operations that the rest of the library works through, and helpers that
 * word errors and sync folders on top of it. FileCalls::at captures one folder descriptor in the
 * path operations, so relative paths resolve against it; the descriptor isn't owned and must stay
 * open while the table is in use. Apart from rename_no_replace and list, an operation fails as the
 * system call does, with a negative or nonzero result and errno set, so callers must take errno
 * before their next call.
 */
#include "zorva/fsx/calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "rename_at.h"
#include "zorva/base/unicode.h"

namespace zorva::fsx {

namespace fs = std::filesystem;

namespace {

// The system refuses an empty path with ENOENT, yet the parent of a bare name such as "a.txt" is
// empty; "." stands for the folder itself.
const char* at_path(const fs::path& p) { return p.empty() ? "." : p.c_str(); }

}  // namespace

FileCalls FileCalls::at(int dir) {
    return FileCalls{
        .open_read =
            [dir](const fs::path& p) {
                // Reading a card writes no access times on it; only the owner may ask that.
                const int fd = ::openat(dir, at_path(p), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOATIME);
                // EPERM is the answer to O_NOATIME on another user's file, so only that is tried
                // again without the flag.
                if (fd >= 0 || errno != EPERM) return fd;
                return ::openat(dir, at_path(p), O_RDONLY | O_CLOEXEC | O_NOCTTY);
            },
        .create_new =
            [dir](const fs::path& p) {
                // O_EXCL makes this a claim on the name: whatever is there already, even a
                // dangling link, gives EEXIST.
                return ::openat(dir, p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            },
        .read = [](int fd, void* into, std::size_t size) { return ::read(fd, into, size); },
        .write = [](int fd, const void* from, std::size_t size) { return ::write(fd, from, size); },
        .fsync = [](int fd) { return ::fsync(fd); },
        .drop_pages =
            [](int fd) {
                // posix_fadvise returns its error and leaves errno alone, so the result is turned
                // into the -1 and errno the table's users expect.
                const int err = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
                if (err == 0) return 0;
                errno = err;
                return -1;
            },
        .close = [](int fd) { return ::close(fd); },
        .link = [dir](const fs::path& from, const fs::path& to) { return ::linkat(dir, from.c_str(), dir, to.c_str(), 0); },
        .rename_no_replace = [dir](const fs::path& from, const fs::path& to) { return rename_no_replace_at(dir, from, to); },
        .rename_over =
            [dir](const fs::path& from, const fs::path& to) { return ::renameat(dir, from.c_str(), dir, to.c_str()); },
        .unlink = [dir](const fs::path& p) { return ::unlinkat(dir, p.c_str(), 0); },
        .make_folder = [dir](const fs::path& p) { return ::mkdirat(dir, p.c_str(), 0777); },
        .set_mtime =
            [](int fd, const struct timespec& modified) {
                const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
                return ::futimens(fd, times);
            },
        .set_mode = [](int fd, mode_t mode) { return ::fchmod(fd, mode); },
        .stat =
            [dir](const fs::path& p, struct stat& into, bool follow) {
                return ::fstatat(dir, at_path(p), &into, follow ? 0 : AT_SYMLINK_NOFOLLOW);
            },
        .list = [dir](const fs::path& folder) -> std::optional<std::vector<std::string>> {
            const int fd = ::openat(dir, at_path(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) return std::nullopt;
            // Once this succeeds the listing owns fd and closedir closes it; before that it has to
            // be closed by hand.
            DIR* listing = ::fdopendir(fd);
            if (!listing) {
                ::close(fd);
                return std::nullopt;
            }
            std::vector<std::string> names;
            while (const dirent* entry = ::readdir(listing)) {
                const std::string_view name = entry->d_name;
                // The view points into the entry, which the next readdir may overwrite, so the
                // name is copied.
                if (name != "." && name != "..") names.emplace_back(name);
            }
            ::closedir(listing);
            return names;
        },
    };
}

const FileCalls& FileCalls::system() {
    // Made once, on first use, so the reference may be kept for as long as the program runs.
    static const FileCalls calls = at(AT_FDCWD);
    return calls;
}

IoError call_error(int err, const fs::path& path, std::string_view step) {
    auto where = base::to_valid_utf8(path.native());
    return IoError::from_errno(err, step.empty() ? where : std::string(step) + " " + where);
}

IoResult<void> sync_folder(const FileCalls& calls, const fs::path& folder) {
    const auto where = folder.empty() ? fs::path(".") : folder;
    const int fd = calls.open_read(where);
    if (fd < 0) return std::unexpected(call_error(errno, where, "open the folder"));
    const int synced = calls.fsync(fd);
    // Kept before the close, which may set errno itself.
    const int err = errno;
    calls.close(fd);
    if (synced != 0) return std::unexpected(call_error(err, where, "fsync the folder"));
    return {};
}

IoResult<void> sync_folder(const fs::path& folder) { return sync_folder(FileCalls::system(), folder); }

// "a.txt" gives "." and "/a.txt" gives "/", so the result can be opened as a folder.
fs::path folder_of(const fs::path& path) {
    auto parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Links are followed, and two hard links to one file count as the same. A path that can't be
// examined, such as a missing one, gives false.
bool same_file(const fs::path& a, const fs::path& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace zorva::fsx
