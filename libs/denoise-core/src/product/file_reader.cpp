/*
 * Reads a file in order through a small buffer and owns its descriptor. The bytes from at_ to end_
 * have been read but not yet handed out, so the file's own offset runs ahead of the reader by that
 * many; both reading and skipping use them up first.
 */
#include "file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace zorva::denoise_core::product::detail {

Result<FileReader> FileReader::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(ProductError::io_errno(errno));
    return FileReader(fd);
}

// The source is left with -1, so its destructor closes nothing. The buffered bytes must come
// along, since the shared offset is already past them.
FileReader::FileReader(FileReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), buffer_(other.buffer_), at_(other.at_), end_(other.end_) {}

FileReader::~FileReader() {
    if (fd_ >= 0) ::close(fd_);
}

// Fills all of `into` or fails. With 100 bytes buffered, a request for 20,000 copies those 100 and
// reads the other 19,900 directly; if that read brings only 15,000, the last 4,900 come through
// the buffer.
Result<void> FileReader::read_exact(std::span<std::uint8_t> into) {
    std::size_t done = 0;
    while (done < into.size()) {
        if (at_ < end_) {
            const std::size_t n = std::min(end_ - at_, into.size() - done);
            std::memcpy(into.data() + done, buffer_.data() + at_, n);
            at_ += n;
            done += n;
            continue;
        }
        // A large read goes straight into its place.
        const bool direct = into.size() - done >= buffer_.size();
        std::uint8_t* to = direct ? into.data() + done : buffer_.data();
        const std::size_t want = direct ? std::min<std::size_t>(into.size() - done, std::size_t{1} << 30) : buffer_.size();
        const ssize_t n = ::read(fd_, to, want);
        if (n < 0) {
            // A signal interrupted the call before any byte came, so it is simply made again.
            if (errno == EINTR) continue;
            return std::unexpected(ProductError::io_errno(errno));
        }
        if (n == 0) return std::unexpected(ProductError::io("the file ends early", base::ErrorKind::Corrupt));
        if (direct) {
            done += static_cast<std::size_t>(n);
        } else {
            at_ = 0;
            end_ = static_cast<std::size_t>(n);
        }
    }
    return {};
}

Result<void> FileReader::skip(std::uint64_t count) {
    // With 3,000 bytes buffered, a skip of 5,000 drops those and seeks only 2,000 further.
    const std::size_t buffered = std::min<std::uint64_t>(count, end_ - at_);
    at_ += buffered;
    count -= buffered;
    if (count == 0) return {};
    if (count > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        ::lseek(fd_, static_cast<off_t>(count), SEEK_CUR) < 0)
        return std::unexpected(ProductError::io_errno(count > 0 && errno == 0 ? EINVAL : errno));
    return {};
}

Result<std::uint64_t> FileReader::length() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::unexpected(ProductError::io_errno(errno));
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace zorva::denoise_core::product::detail
