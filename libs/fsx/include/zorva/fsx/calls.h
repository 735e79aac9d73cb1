#pragma once
// The system calls through which files are written, moved and copied, as one table: the real
// ones by default; tests swap single entries to fail the k-th call, change written bytes or
// record the order of the calls. Each entry answers as the system call does (-1 and errno).

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/fsx/io_error.h"

namespace zorva::fsx {

struct FileCalls {
    // Also folders, for their sync; without touching access times where the system allows.
    std::function<int(const std::filesystem::path&)> open_read;
    // Exclusive, for writing, never through a link.
    std::function<int(const std::filesystem::path&)> create_new;
    std::function<ssize_t(int fd, void* into, std::size_t size)> read;
    std::function<ssize_t(int fd, const void* from, std::size_t size)> write;
    std::function<int(int fd)> fsync;
    std::function<int(int fd)> drop_pages;                          // POSIX_FADV_DONTNEED
    std::function<int(int fd)> close;
    std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)> link;
    std::function<IoResult<void>(const std::filesystem::path& from, const std::filesystem::path& to)>
        rename_no_replace;
    // The plain rename, replacing what is at `to`.
    std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)> rename_over;
    std::function<int(const std::filesystem::path&)> unlink;
    std::function<int(const std::filesystem::path&)> make_folder;    // one level, 0o777
    std::function<int(int fd, const struct timespec& modified)> set_mtime;  // access time left as is
    std::function<int(int fd, mode_t mode)> set_mode;
    std::function<int(const std::filesystem::path&, struct stat& into, bool follow_links)> stat;
    // The names in a folder (entries that can't be read left out), or none.
    std::function<std::optional<std::vector<std::string>>(const std::filesystem::path&)> list;

    static const FileCalls& system();
    // The real calls with relative paths taken from the open folder `folder_fd` (the folder
    // itself is "."), so that a folder swapped for a link meanwhile is never written through.
    static FileCalls at(int folder_fd);
};

// The system error of a failed call; the step ("fsync", "link"...) and the path lead its message.
IoError call_error(int err, const std::filesystem::path& path, std::string_view step = {});

// Syncs a folder's entries through the table; the error when it can't be opened or synced.
IoResult<void> sync_folder(const FileCalls& calls, const std::filesystem::path& folder);
// The same through the real calls.
IoResult<void> sync_folder(const std::filesystem::path& folder);

// The folder a path lies in, "." when it names none.
std::filesystem::path folder_of(const std::filesystem::path& path);

// True when both paths exist and are the same file (symbolic links followed).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace zorva::fsx
