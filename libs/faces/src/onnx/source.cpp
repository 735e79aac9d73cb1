/*
 * Gives the model reader one way to read bytes from memory or from a file. A position is set by
 * seek, and byte and read advance it; the end of the data shows as -1 or a short count, not as an
 * error. The file variant keeps one window of the file in a buffer: base_ is the window's file
 * offset, length_ its valid bytes and at_ the next byte in it.
 */
#include "zorva/faces/onnx/source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace zorva::faces::onnx {

// Moves the position to the end, so a caller must seek before reading.
std::expected<std::uint64_t, ProbeError> MemorySource::measure() {
    at_ = bytes_.size();
    return bytes_.size();
}

// Accepts a position past the end; byte then gives -1 and read gives 0.
std::expected<void, ProbeError> MemorySource::seek(std::uint64_t position) {
    at_ = position;
    return {};
}

std::expected<int, ProbeError> MemorySource::byte() {
    if (at_ >= bytes_.size()) return -1;
    return bytes_[at_++];
}

std::expected<std::size_t, ProbeError> MemorySource::read(std::span<std::uint8_t> out) {
    const std::uint64_t left = at_ < bytes_.size() ? bytes_.size() - at_ : 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, out.size()));
    // Skipped for zero bytes, since memcpy must not get a null pointer even then.
    if (n > 0) std::memcpy(out.data(), bytes_.data() + at_, n);
    at_ += n;
    return n;
}

std::expected<std::unique_ptr<FileSource>, ProbeError> FileSource::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(ProbeError::io(errno));
    return std::unique_ptr<FileSource>(new FileSource(fd));
}

FileSource::FileSource(int fd) : fd_(fd), buffer_(new std::uint8_t[BUFFER]) {}

FileSource::~FileSource() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<std::uint64_t, ProbeError> FileSource::measure() {
    // This moves the descriptor's own offset, which does no harm because fill reads with pread at
    // an explicit one.
    const off_t size = ::lseek(fd_, 0, SEEK_END);
    if (size < 0) return std::unexpected(ProbeError::io(errno));
    return static_cast<std::uint64_t>(size);
}

std::expected<void, ProbeError> FileSource::seek(std::uint64_t position) {
    // Positions later become an off_t, which is signed.
    if (position > static_cast<std::uint64_t>(INT64_MAX)) return std::unexpected(ProbeError::io(EINVAL));
    // A step over a small field lands inside what the buffer holds: the same bytes, no read.
    if (position >= base_ && position - base_ <= length_) {
        at_ = static_cast<std::size_t>(position - base_);
        return {};
    }
    base_ = position;
    at_ = 0;
    length_ = 0;
    return {};
}

// Loads the window that follows the current one, so callers use it only when at_ equals length_;
// earlier, unread bytes would be lost. After an error or at the end of the file length_ is 0, so
// another call tries the same offset again.
std::expected<std::size_t, ProbeError> FileSource::fill() {
    base_ += length_;
    at_ = 0;
    length_ = 0;
    for (;;) {
        const ssize_t n = ::pread(fd_, buffer_.get(), BUFFER, static_cast<off_t>(base_));
        if (n < 0) {
            // A signal interrupted the call before it read anything, so it is repeated.
            if (errno == EINTR) continue;
            return std::unexpected(ProbeError::io(errno));
        }
        length_ = static_cast<std::size_t>(n);
        bytes_read_ += length_;
        return length_;
    }
}

std::expected<int, ProbeError> FileSource::byte() {
    if (at_ == length_) {
        auto got = fill();
        if (!got) return std::unexpected(std::move(got.error()));
        if (*got == 0) return -1;
    }
    return buffer_[at_++];
}

// Copies across as many windows as needed. A result shorter than out means the file ended; if a
// later fill fails, the error is returned even though part of out is already written.
std::expected<std::size_t, ProbeError> FileSource::read(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        if (at_ == length_) {
            auto got = fill();
            if (!got) return std::unexpected(std::move(got.error()));
            if (*got == 0) break;
        }
        const std::size_t n = std::min(out.size() - done, length_ - at_);
        std::memcpy(out.data() + done, buffer_.get() + at_, n);
        at_ += n;
        done += n;
    }
    return done;
}

}  // namespace zorva::faces::onnx
