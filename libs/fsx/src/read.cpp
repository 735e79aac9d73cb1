#include "zorva/fsx/read.h"

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace zorva::fsx {
namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // The close's own error, once.
    int close() {
        const int fd = std::exchange(fd_, -1);
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int fd_;
};

}  // namespace

namespace {

// A large buffer asked to be backed by large pages before it is first touched: a file of a
// few hundred megabytes is otherwise tens of thousands of page faults, which cost more than
// the reading.
void advise_large_pages(void* data, std::uint64_t size) {
    constexpr std::uint64_t PAGE = 4096;
    if (size < (std::uint64_t{4} << 20)) return;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t aligned = (start + PAGE - 1) & ~std::uintptr_t{PAGE - 1};
    ::madvise(reinterpret_cast<void*>(aligned), size - (aligned - start), MADV_HUGEPAGE);
}

template <class Buffer>
IoResult<Buffer> read_regular_into(const std::filesystem::path& path, std::uint64_t cap, Links links) {
    // Non-blocking, so that opening a FIFO with no writer returns at once.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (links == Links::Refuse ? O_NOFOLLOW : 0);
    Fd fd(::open(path.c_str(), flags));
    const auto not_regular = [] { return std::unexpected(IoError::make(IoKind::InvalidInput, std::string(NOT_REGULAR))); };
    if (fd.get() < 0) {
        if (errno == ELOOP && links == Links::Refuse) return not_regular();
        return std::unexpected(IoError::from_errno(errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(IoError::from_errno(errno));
    if (!S_ISREG(st.st_mode)) return not_regular();
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const auto too_large = [cap](std::uint64_t bytes) {
        return std::unexpected(IoError::make(
            IoKind::InvalidInput, fmt::format("{} bytes is more than the {} this file may hold", bytes, cap)));
    };
    if (size > cap) return too_large(size);
    constexpr std::size_t STEP = 65536;
    // The file may grow while it is read (or report no size, as /proc files do): read on up to
    // one byte past the cap, so that a file grown past it fails instead of coming back cut off.
    const std::uint64_t limit = cap == UINT64_MAX ? cap : cap + 1;
    Buffer bytes;
    // Room for the first step past the size, so that finding the end moves nothing.
    bytes.reserve(std::min<std::uint64_t>(limit, size + STEP));
    advise_large_pages(bytes.data(), size);
    bytes.resize(size);
    std::size_t done = 0;
    while (true) {
        if (done == bytes.size()) {
            if (bytes.size() >= limit) break;
            bytes.resize(std::min<std::uint64_t>(limit, bytes.size() + STEP));
        }
        const auto n = ::read(fd.get(), reinterpret_cast<char*>(bytes.data()) + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(IoError::from_errno(errno));
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done > cap) return too_large(done);
    bytes.resize(done);
    return bytes;
}

}  // namespace

IoResult<std::string> read_regular(const std::filesystem::path& path, std::uint64_t cap, Links links) {
    return read_regular_into<std::string>(path, cap, links);
}

IoResult<std::vector<std::uint8_t>> read_regular_bytes(const std::filesystem::path& path, std::uint64_t cap,
                                                       Links links) {
    return read_regular_into<std::vector<std::uint8_t>>(path, cap, links);
}

IoResult<std::filesystem::path> private_temp_dir() {
    static std::mutex lock;
    static std::filesystem::path made;
    std::lock_guard guard(lock);
    if (!made.empty()) return made;
    std::error_code ec;
    auto base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "zorva-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return std::unexpected(IoError::from_errno(errno));
    made = pattern;
    return made;
}

IoResult<void> write_fresh(const std::filesystem::path& path, std::string_view bytes) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return std::unexpected(IoError::from_errno(EISDIR));
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(IoError::from_errno(errno));
    }
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return std::unexpected(IoError::from_errno(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::unlink(path.c_str());
            return std::unexpected(IoError::from_errno(err));
        }
        done += static_cast<std::size_t>(n);
    }
    if (const int err = fd.close(); err != 0) return std::unexpected(IoError::from_errno(err));
    return {};
}

}  // namespace zorva::fsx
