#include "store/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zorva/base/parallel.h"
#include "zorva/base/read_at.h"
#include "zorva/json/read.h"

namespace zorva::catalog::file_io {

void Fd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

IoResult<void> Fd::close(std::string_view context) {
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return std::unexpected(IoError::from_errno(errno, context));
    return {};
}

IoResult<void> sync_data(int fd, std::string_view context) {
    while (::fdatasync(fd) != 0) {
        if (errno == EINTR) continue;
        return std::unexpected(IoError::from_errno(errno, context));
    }
    return {};
}

namespace {

// Files this large are read in slices on the worker pool: one thread spends most of a large
// read faulting in and zeroing the buffer's fresh pages.
constexpr std::size_t PARALLEL_READ = std::size_t{32} << 20;
constexpr std::size_t READ_SLICE = std::size_t{8} << 20;

// The whole pages inside a buffer, which the allocator's records beside it never share.
std::pair<std::uintptr_t, std::uintptr_t> inner_pages(const char* data, std::size_t size) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    return {(start + page - 1) / page * page, (start + size) / page * page};
}

// Fills [at, at + size) of `out` from the file's same bytes; false on an error (errno
// kept) and, with `short_read`, when the file ended first.
bool read_slice(int fd, char* out, std::size_t at, std::size_t size, bool& short_read) {
    const auto got = base::read_at(fd, out, size, at);
    if (!got) {
        errno = got.error();
        return false;
    }
    if (*got < size) short_read = true;
    return true;
}

}  // namespace

IoResult<std::string> read_file(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(IoError::from_errno(errno, path.native()));
    std::string out;
    struct stat st {};
    // With room for a JSON parser's padding after the bytes, so that a snapshot is
    // parsed where it stands rather than copied first.
    std::size_t room = 65536;
    std::size_t expected = 0;
    if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) {
        expected = static_cast<std::size_t>(st.st_size);
        room = expected + json::TEXT_PADDING;
    }
    out.reserve(room);
    std::size_t filled = 0;
    if (expected >= PARALLEL_READ) {
        std::atomic<int> error{0};
        std::atomic<bool> short_read{false};
        out.resize_and_overwrite(out.capacity(), [&](char* data, std::size_t) {
            base::par_for((expected + READ_SLICE - 1) / READ_SLICE, [&](std::size_t k) {
                const std::size_t at = k * READ_SLICE;
                bool ended = false;
                if (!read_slice(fd.get(), data + at, at, std::min(READ_SLICE, expected - at), ended)) error = errno;
                if (ended) short_read = true;
            });
            return expected;
        });
        if (error != 0) return std::unexpected(IoError::from_errno(error, path.native()));
        // A file cut while it was read is read again from its start, the plain way.
        if (short_read) out.clear();
        else filled = expected;
    }
    // Read straight into the string's own buffer (a bounce through a small buffer copied a
    // large snapshot twice); it grows should the file be longer than it was.
    for (;;) {
        if (filled == out.capacity()) out.reserve(out.capacity() * 2);
        ssize_t n = 0;
        out.resize_and_overwrite(out.capacity(), [&](char* data, std::size_t size) {
            n = ::pread(fd.get(), data + filled, size - filled, static_cast<off_t>(filled));
            return filled + static_cast<std::size_t>(std::max<ssize_t>(n, 0));
        });
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(IoError::from_errno(errno, path.native()));
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    return out;
}

IoResult<store::HeldBytes> read_in_place(const std::filesystem::path& path, std::size_t padding) {
    // Read, never mapped: a page of a mapping read after another program cut the file short
    // raises SIGBUS, even a page already copied, and no parser copes with bytes that change
    // under it. A file cut while it is read reads short, which its parser reports.
    auto bytes = read_file(path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return store::HeldBytes(std::move(*bytes), padding);
}

namespace {

class FileStream final : public store::InStream {
public:
    FileStream(Fd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
    IoResult<std::size_t> read(char* into, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::read(fd_.get(), into, size);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) return std::unexpected(IoError::from_errno(errno, path_));
        }
    }

private:
    Fd fd_;
    std::string path_;
};

}  // namespace

IoResult<std::unique_ptr<store::InStream>> read_stream(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(IoError::from_errno(errno, path.native()));
    return std::make_unique<FileStream>(std::move(fd), path.native());
}

void drop_pages(const void* data, std::size_t size) {
    constexpr std::uintptr_t SLICE = std::uintptr_t{16} << 20;
    const auto [begin, end] = inner_pages(static_cast<const char*>(data), size);
    if (end > begin + 2 * SLICE) {
        base::par_for((end - begin + SLICE - 1) / SLICE, [&](std::size_t k) {
            const std::uintptr_t from = begin + k * SLICE;
            (void)::madvise(reinterpret_cast<void*>(from), std::min(SLICE, end - from), MADV_DONTNEED);
        });
    }
}

void release(std::string& bytes) {
    drop_pages(bytes.data(), bytes.capacity());
    std::string().swap(bytes);
}

}  // namespace zorva::catalog::file_io
