#pragma once
// A file made beside its target under a temporary name of this process, and given the
// target's name only when complete: by a rename over the target, or without replacing
// anything there. Every writer of whole files goes through it, so that every temporary name
// has one form, ".zorva-{pid}-{n}.tmp" ({n} a counter of the whole process), which the sweep
// of sweep.h tells by the process that made it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "zorva/fsx/calls.h"
#include "zorva/fsx/io_error.h"

namespace zorva::fsx {

// Whether the file's data and then its folder's entries are synced to the disk. Outputs that
// can be made again (caches, exports) skip it.
enum class Sync : bool { No, Yes };

// The temporary name of process `pid` with counter value `n`.
std::string temp_name(long pid, std::uint64_t n);

class TempFile {
public:
    // Creates the file exclusively (never through a link) under the first free temporary name
    // in the target's folder ("." when it names none), mode 0666 before the process's mask.
    // A target without a file name is InvalidInput "{path} is not a file path"; 1,000 taken
    // names AlreadyExists "no free temp file name in {folder}". `calls` must outlive the file.
    static IoResult<TempFile> create(const std::filesystem::path& target, const FileCalls& calls = FileCalls::system());

    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    // Closes the file and removes it unless it was placed.
    ~TempFile();

    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& target() const { return target_; }
    const FileCalls& calls() const { return *calls_; }
    // The open file; -1 once closed or handed over.
    int fd() const { return fd_; }
    // Hands the open file to the caller, who writes, syncs and closes it.
    int release();

    IoResult<void> write(std::string_view bytes);
    // Syncs the data when asked and closes the file; nothing once closed.
    IoResult<void> close(Sync sync);

    // Closes (syncing when asked) and renames the file over the target, then syncs the folder.
    // On failure the file is removed and the target is as it was.
    IoResult<void> replace(Sync sync) &&;

    // Closes (syncing when asked) and puts the file at `at` (in its folder) without replacing
    // anything there: a rename that refuses an existing name, else a hard link, else an
    // exclusive empty placeholder that the file then replaces. False when something is at `at`
    // already; the file stays for another name. Once placed the folder is synced when asked.
    IoResult<bool> place_new(const std::filesystem::path& at, Sync sync);

private:
    TempFile(const FileCalls& calls, std::filesystem::path target, std::filesystem::path path, int fd);
    void discard() noexcept;

    const FileCalls* calls_;
    std::filesystem::path target_, path_;
    int fd_ = -1;
    bool released_ = false;  // the caller synced and closed the file
    bool gone_ = false;      // renamed away, or removed
};

// Puts the finished file `from` at `at` (same folder) without replacing anything there, as
// TempFile::place_new does; false when something is at `at`. After a hard link `from` is
// still there, for the caller to remove.
IoResult<bool> place_no_replace(const FileCalls& calls, const std::filesystem::path& from,
                                const std::filesystem::path& at);

// Writes all of `bytes` to `fd`, retrying short and interrupted writes.
IoResult<void> write_all(const FileCalls& calls, int fd, std::string_view bytes, const std::filesystem::path& path);

}  // namespace zorva::fsx
