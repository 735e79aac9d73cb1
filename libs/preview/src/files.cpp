/*
 * Wraps the POSIX calls so that names are resolved against an open folder descriptor and failures
 * come back as none, false or an invalid Fd instead of exceptions. A caller opens the root, then a
 * subfolder through it, and passes that Fd to the other calls, which accept an invalid one and
 * then do nothing.
 */
#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zorva::preview::files {

namespace {
// Larger than any JPEG this cache decodes (a side is at most 16,384 pixels).
constexpr off_t MAX_FILE_BYTES = off_t{1} << 30;
}  // namespace

// Closes the descriptor held so far before taking the other, and leaves the source at -1 so that
// just one owner closes it. Without the self check, a self-move would close its own descriptor.
Fd& Fd::operator=(Fd&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

Fd open_root(const std::filesystem::path& root) {
    return Fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// O_NOFOLLOW together with O_DIRECTORY makes a link fail to open even when it leads to a folder.
Fd open_subfolder(const Fd& dir, const std::string& name) {
    if (!dir) return Fd();
    return Fd(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Opening "." anew gives a descriptor with its own read position, so the same Fd can be listed
// again from the start; a dup would share the position.
std::optional<std::vector<std::string>> list(const Fd& dir) {
    if (!dir) return std::nullopt;
    // fdopendir takes the descriptor over; the caller keeps its own.
    const int copy = ::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return std::nullopt;
    DIR* d = ::fdopendir(copy);
    // On failure fdopendir has not taken ownership, so the descriptor is closed by hand.
    if (!d) {
        ::close(copy);
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) break;
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        names.push_back(name);
    }
    ::closedir(d);
    return names;
}

std::optional<struct stat> stat_at(const Fd& dir, const std::string& name) {
    struct stat st {};
    if (!dir || ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return st;
}

std::optional<Read> read_at(const Fd& dir, const std::string& name) {
    if (!dir) return std::nullopt;
    // Non-blocking so that a FIFO planted under the name cannot hold the reader.
    const Fd fd(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat st {};
    // Checks the opened descriptor and not the name, so the type and size belong to the very file
    // that is read, even if the name is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MAX_FILE_BYTES) return std::nullopt;
    Read out;
    out.modified = modified_time(st);
    out.bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < out.bytes.size()) {
        const ssize_t n = ::read(fd.get(), out.bytes.data() + done, out.bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        // The file became shorter after fstat; the buffer is cut below to what was read.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    out.bytes.resize(done);
    return out;
}

bool rename_at(const Fd& dir, const std::string& from, const std::string& to) {
    return dir && ::renameat(dir.get(), from.c_str(), dir.get(), to.c_str()) == 0;
}

bool remove_at(const Fd& dir, const std::string& name) { return dir && ::unlinkat(dir.get(), name.c_str(), 0) == 0; }

void touch_at(const Fd& dir, const std::string& name) {
    if (!dir) return;
    const Fd fd(::openat(dir.get(), name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return;
    // The first entry is the access time, the second the modification time.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    (void)::futimens(fd.get(), times);
}

std::chrono::system_clock::time_point modified_time(const struct stat& st) {
    using namespace std::chrono;
    return system_clock::time_point(duration_cast<system_clock::duration>(seconds(st.st_mtim.tv_sec) +
                                                                          nanoseconds(st.st_mtim.tv_nsec)));
}


}  // namespace zorva::preview::files
