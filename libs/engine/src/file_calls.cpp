/*
 * Puts the engine's file operations behind a table of callables, so that code handed another table
 * runs against that one instead of the operating system. On top of the table sit two helpers: one
 * syncs a folder, the other replaces a file's content in a single step. The replacement writes a
 * temporary file beside the target, syncs and closes it, renames it over the target and then syncs
 * the folder. Errors are carried in errno between a callable and its caller, so errno must be read
 * before the next call can change it.
 */
#include "zorva/engine/file_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/fsx/rename.h"

namespace zorva::engine {

namespace fs = std::filesystem;

// The table is built once, on first use, and shared by all callers for the rest of the program.
const FileCalls& FileCalls::system() {
    static const FileCalls calls{
        .open_read =
            [](const fs::path& p) {
                // Reading a card writes no access times on it; only the owner may ask that.
                const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOATIME);
                // EPERM is what O_NOATIME gives for a file owned by someone else; only then is the
                // open repeated without it, and other errors go straight back.
                if (fd >= 0 || errno != EPERM) return fd;
                return ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
            },
        .create_new = [](const fs::path& p) { return ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); },
        .read = [](int fd, void* into, std::size_t size) { return ::read(fd, into, size); },
        .write = [](int fd, const void* from, std::size_t size) { return ::write(fd, from, size); },
        .fsync = [](int fd) { return ::fsync(fd); },
        .drop_pages =
            [](int fd) {
                // posix_fadvise returns its error instead of setting errno, so it is turned into
                // the -1 and errno that callers of the table expect.
                const int err = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
                if (err == 0) return 0;
                errno = err;
                return -1;
            },
        .close = [](int fd) { return ::close(fd); },
        .link = [](const fs::path& from, const fs::path& to) { return ::link(from.c_str(), to.c_str()); },
        .rename_no_replace = [](const fs::path& from, const fs::path& to) { return fsx::rename_no_replace(from, to); },
        .rename_over = [](const fs::path& from, const fs::path& to) { return ::rename(from.c_str(), to.c_str()); },
        .unlink = [](const fs::path& p) { return ::unlink(p.c_str()); },
        .make_folder = [](const fs::path& p) { return ::mkdir(p.c_str(), 0777); },
        .set_mtime =
            [](int fd, const struct timespec& modified) {
                // The first entry is the access time, which UTIME_OMIT leaves as it is.
                const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
                return ::futimens(fd, times);
            },
        .stat = [](const fs::path& p, struct stat& into,
                   bool follow) { return follow ? ::stat(p.c_str(), &into) : ::lstat(p.c_str(), &into); },
        .list = [](const fs::path& folder) -> std::optional<std::vector<std::string>> {
            // The parent path of a bare file name is empty and stands for the current folder.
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

// Takes the error number as an argument so that a caller can save it before cleaning up. With the
// step "write" and the path /a/b the text is "write /a/b"; without a step it is the path alone.
fsx::IoError call_error(int err, const fs::path& path, std::string_view step) {
    auto where = base::to_valid_utf8(path.native());
    return fsx::IoError::from_errno(err, step.empty() ? where : std::string(step) + " " + where);
}

// A rename is an entry in the folder, so the folder itself has to be synced for the new name to
// survive a power cut.
fsx::IoResult<void> sync_folder(const FileCalls& calls, const fs::path& folder) {
    const auto where = folder.empty() ? fs::path(".") : folder;
    const int fd = calls.open_read(where);
    if (fd < 0) return std::unexpected(call_error(errno, where, "open the folder"));
    const int synced = calls.fsync(fd);
    // Kept before close, which may overwrite errno.
    const int err = errno;
    calls.close(fd);
    if (synced != 0) return std::unexpected(call_error(err, where, "fsync the folder"));
    return {};
}

namespace {

// Writes all of `bytes`, retrying short and interrupted writes.
fsx::IoResult<void> write_all_bytes(const FileCalls& calls, int fd, std::string_view bytes, const fs::path& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = calls.write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(call_error(errno, path, "write"));
        }
        // Zero bytes for a non-empty request would repeat this loop forever, so it is reported as
        // an I/O error.
        if (n == 0) return std::unexpected(call_error(EIO, path, "write"));
        done += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace

// A reader sees either the old content or the new, never a mixture. Every failure up to and
// including the rename leaves the target as it was and removes the temporary file.
fsx::IoResult<void> replace_atomic(const FileCalls& calls, const fs::path& target, std::string_view bytes) {
    if (!target.has_filename())
        return std::unexpected(fsx::IoError::make(fsx::IoKind::InvalidInput,
                                                  fmt::format("{} is not a file path", base::to_valid_utf8(target.native()))));
    std::optional<mode_t> mode;
    if (struct stat st {}; calls.stat(target, st, true) == 0) {
        if (!S_ISREG(st.st_mode))
            return std::unexpected(fsx::IoError::make(
                fsx::IoKind::InvalidInput, fmt::format("{} is not a regular file", base::to_valid_utf8(target.native()))));
        // Only an existing target hands on its permissions; a new file keeps those that create_new
        // gave it.
        mode = st.st_mode & 0777;
    }
    const fs::path folder = target.parent_path();
    // Exclusive creation picks a free name; the process id keeps two programs apart.
    fs::path temp;
    int fd = -1;
    // For a target a.json and process 42 the first name tried is .a.json.zorva-42-0.tmp, then the
    // same with 1, and so on up to 999. Only a name already taken moves on to the next. The file
    // lies in the target's own folder because a rename cannot cross file systems.
    for (int i = 0; i < 1000 && fd < 0; ++i) {
        temp = folder / fmt::format(".{}.zorva-{}-{}.tmp", target.filename().native(), ::getpid(), i);
        fd = calls.create_new(temp);
        if (fd < 0 && errno != EEXIST) return std::unexpected(call_error(errno, temp, "create"));
    }
    if (fd < 0) return std::unexpected(call_error(EEXIST, temp, "create"));
    // The error is built before this runs, since close and unlink may change errno. The flag says
    // whether fd still has to be closed.
    auto fail = [&](fsx::IoError error, bool open) -> fsx::IoResult<void> {
        if (open) calls.close(fd);
        calls.unlink(temp);
        return std::unexpected(std::move(error));
    };
    if (auto written = write_all_bytes(calls, fd, bytes, temp); !written) return fail(std::move(written.error()), true);
    // Set before the rename, so the target never appears with other permissions. This goes
    // directly to the system and not through the table, so create_new must return a real
    // descriptor whenever the target exists.
    if (mode && ::fchmod(fd, *mode) != 0) return fail(call_error(errno, temp, "chmod"), true);
    // Must come before the rename: otherwise a crash could leave the target's name on a file whose
    // bytes never reached the disk.
    if (calls.fsync(fd) != 0) return fail(call_error(errno, temp, "fsync"), true);
    // Even after a failed close the descriptor is not closed again, as its number may already
    // belong to another file.
    if (calls.close(fd) != 0) return fail(call_error(errno, temp, "close"), false);
    if (calls.rename_over(temp, target) != 0) return fail(call_error(errno, target, "rename"), false);
    // The new bytes are in place; a folder that can't be synced changes nothing for the reader.
    (void)sync_folder(calls, folder);
    return {};
}

}  // namespace zorva::engine
