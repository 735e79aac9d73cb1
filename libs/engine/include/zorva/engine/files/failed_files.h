#pragma once
// Photo files whose loading failed, each kept with what the file was then (device, inode,
// size, modification and change times): loading the file again answers the same failure at
// once, without reading it, until the file changes. One table is shared by the render jobs of
// a session and by its workers.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "zorva/base/error.h"

namespace zorva::engine::files {

struct FileStamp {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified_ns = 0, changed_ns = 0;
    bool operator==(const FileStamp&) const = default;

    // None when the file cannot be looked at (missing, a folder, no permission).
    static std::optional<FileStamp> of(const std::string& path);
};

// Whether a failed load may succeed on another try of the same file: memory, time or a stop
// ran out, rather than the file being what it is.
bool passing_failure(std::string_view message);
bool passing_failure(const base::ErrorCause& failure);

class FailedFiles {
public:
    static constexpr std::size_t MAX_FILES = 4096;

    // The failure of the file at `path`, of its kind, while the file is still as it was when
    // it failed.
    std::optional<base::ErrorCause> known(const std::string& path) const;
    // `stamp`: the file as it was when the failed load began. A passing failure is not kept.
    void note(const std::string& path, const FileStamp& stamp, base::ErrorCause failure);
    void forget(const std::string& path);
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::pair<FileStamp, base::ErrorCause>> failed_;
};

}  // namespace zorva::engine::files
