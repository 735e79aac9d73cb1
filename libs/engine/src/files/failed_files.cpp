/*
 * Remembers files that failed to load, each with a stamp of its state, so that the failure can be
 * repeated without another attempt. note() stores a failure unless its cause may pass by itself,
 * known() returns it only while the file on disk still matches the stamp, and forget() drops it.
 * One mutex guards the map.
 */
#include "zorva/engine/files/failed_files.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace zorva::engine::files {

std::optional<FileStamp> FileStamp::of(const std::string& path) {
    struct stat st {};
    // stat() follows links, so the stamp is the target's; a missing path or a directory gives
    // none.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // Widened to 64 bits before multiplying: 2 s and 5 ns become 2'000'000'005.
    const auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

bool passing_failure(std::string_view message) {
    // The texts of the gates, the raw helper's limits and the system's own for memory.
    static const std::array<std::string_view, 7> passing = {"out of memory",
                                                            "took longer than",
                                                            "was stopped",
                                                            "cancelled",
                                                            std::string_view(std::strerror(ENOMEM)),
                                                            std::string_view(std::strerror(EIO)),
                                                            std::string_view(std::strerror(EAGAIN))};
    // Searched as part of the message, so a text such as "decode: out of memory" matches too.
    for (const std::string_view p : passing)
        if (message.find(p) != std::string_view::npos) return true;
    return false;
}

bool passing_failure(const base::ErrorCause& failure) {
    return failure.kind == base::ErrorKind::Cancelled || passing_failure(failure.message);
}

std::optional<base::ErrorCause> FailedFiles::known(const std::string& path) const {
    std::pair<FileStamp, base::ErrorCause> entry;
    {
        const std::lock_guard lock(mutex_);
        const auto it = failed_.find(path);
        if (it == failed_.end()) return std::nullopt;
        // Copied, because another thread may erase the entry once the lock is gone.
        entry = it->second;
    }
    // Looked at outside the lock: a slow disk holds no other worker.
    const auto now = FileStamp::of(path);
    if (!now || *now != entry.first) return std::nullopt;
    return std::move(entry.second);
}

// A stamp taken before the load makes a file rewritten during it count as changed.
void FailedFiles::note(const std::string& path, const FileStamp& stamp, base::ErrorCause failure) {
    if (passing_failure(failure)) return;
    const std::lock_guard lock(mutex_);
    // Makes room only for a new path; the entry dropped is the map's first, not necessarily the
    // oldest.
    if (failed_.size() >= MAX_FILES && !failed_.contains(path)) failed_.erase(failed_.begin());
    failed_[path] = {stamp, std::move(failure)};
}

void FailedFiles::forget(const std::string& path) {
    const std::lock_guard lock(mutex_);
    failed_.erase(path);
}

std::size_t FailedFiles::size() const {
    const std::lock_guard lock(mutex_);
    return failed_.size();
}

}  // namespace zorva::engine::files
