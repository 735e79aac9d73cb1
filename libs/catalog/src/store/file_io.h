#pragma once
// System-call helpers of the file store and the library lock.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/catalog/store/held_bytes.h"
#include "zorva/catalog/store/store.h"
#include "zorva/fsx/io_error.h"

namespace zorva::catalog::file_io {

using fsx::IoError;
using fsx::IoResult;

// Owns a file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset();
    // Closes and reports a failure to close (a late write error on some file systems).
    IoResult<void> close(std::string_view context);

private:
    int fd_ = -1;
};

// New files get 0666 before the process's creation mask.
inline constexpr int NEW_FILE_MODE = 0666;

IoResult<void> sync_data(int fd, std::string_view context);
// The whole file; NotFound when it does not exist.
IoResult<std::string> read_file(const std::filesystem::path& path);
// The whole file to be read where it stands, `padding` readable zero bytes after it, read as
// read_file does; NotFound when it does not exist.
IoResult<store::HeldBytes> read_in_place(const std::filesystem::path& path, std::size_t padding);
// The file read from its start a stretch at a time, as read_file reads it; NotFound when it
// does not exist.
IoResult<std::unique_ptr<store::InStream>> read_stream(const std::filesystem::path& path);
// Frees a large buffer, its pages given back on the worker pool first: one thread handing
// back hundreds of megabytes takes about half as long as reading them did.
void release(std::string& bytes);
// Hands the whole pages of a large stretch of memory back on the worker pool (a mapping's
// too, before it is unmapped); a small one is left to its owner.
void drop_pages(const void* data, std::size_t size);

}  // namespace zorva::catalog::file_io
