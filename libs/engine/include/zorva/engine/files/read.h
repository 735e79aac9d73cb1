#pragma once
// Photo files opened for reading: only regular files (a FIFO or device named like a photo
// would block a worker for good), never read past the size they had when opened. Failures
// keep their kind: a missing file is not found, a refused one i/o, an oversized one too
// large, one whose first bytes already fail its decoder as that decoder said.

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/base/error.h"

namespace zorva::engine::files {

// What loading or probing a file of no bytes answers (malformed).
inline constexpr std::string_view EMPTY_FILE = "the file is empty";
inline base::ErrorCause empty_file() { return {base::ErrorKind::Malformed, std::string(EMPTY_FILE)}; }

class OpenFile {
public:
    // "{path}: {system text}", or "{path}: not a regular file" (unsupported).
    static std::expected<OpenFile, base::ErrorCause> open(const std::string& path);
    OpenFile(OpenFile&& o) noexcept
        : fd_(o.fd_), size_(o.size_), mtime_(o.mtime_), mtime_ns_(o.mtime_ns_), device_(o.device_), inode_(o.inode_) {
        o.fd_ = -1;
    }
    OpenFile& operator=(OpenFile&&) = delete;
    ~OpenFile();

    int fd() const noexcept { return fd_; }
    std::uint64_t size() const noexcept { return size_; }
    // Seconds since 1970 of the last modification (negative before 1970).
    std::int64_t mtime() const noexcept { return mtime_; }
    // The same in nanoseconds, and the file's device and file number, as opened.
    std::int64_t mtime_ns() const noexcept { return mtime_ns_; }
    std::uint64_t device() const noexcept { return device_; }
    std::uint64_t inode() const noexcept { return inode_; }

    // Exactly `length` bytes from `offset` into `out`; "{path}: {system text}" otherwise.
    std::expected<void, base::ErrorCause> read_at(const std::string& path, std::uint64_t offset, std::uint8_t* out,
                                             std::uint64_t length) const;
    // The whole file as it was sized when opened.
    std::expected<std::vector<std::uint8_t>, base::ErrorCause> read_all(const std::string& path) const;

private:
    OpenFile(int fd, const struct stat& st);
    int fd_;
    std::uint64_t size_;
    std::int64_t mtime_;
    std::int64_t mtime_ns_;
    std::uint64_t device_, inode_;
};

// The first `length` bytes of the file, zero-filled where it ends early; a short read is an
// error "{path}: {text}".
std::expected<std::vector<std::uint8_t>, base::ErrorCause> read_prefix_at(const OpenFile& file, const std::string& path,
                                                                     std::uint64_t length);

// The whole file at `path`.
std::expected<std::vector<std::uint8_t>, base::ErrorCause> read_file(const std::string& path);

// The first bytes a photo file's kind is told from before the rest is read.
inline constexpr std::uint64_t PHOTO_HEAD = std::uint64_t{1} << 20;

// A photo file read whole, once its first bytes show it can be a picture: refused before the
// rest is read when it is empty (EMPTY_FILE), when its first bytes already fail the decode,
// or when it is longer than any file of its kind can need ("{path}: the file is too large
// ...": a picture the memory allowance can decode needs far less).
std::expected<std::vector<std::uint8_t>, base::ErrorCause> read_photo(const std::string& path);
std::expected<std::vector<std::uint8_t>, base::ErrorCause> read_photo(const OpenFile& file, const std::string& path);
// read_photo in two steps, for a caller that charges memory for the file once it is admitted:
// the first bytes with read_photo's refusals, then the whole file from them.
std::expected<std::vector<std::uint8_t>, base::ErrorCause> admit_photo(const OpenFile& file, const std::string& path);
std::expected<std::vector<std::uint8_t>, base::ErrorCause> read_rest(const OpenFile& file, const std::string& path,
                                                                     std::vector<std::uint8_t> head);

}  // namespace zorva::engine::files
