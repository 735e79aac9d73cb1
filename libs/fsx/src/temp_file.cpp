/*
 * Keeps a file under a temporary name until it is complete, then moves it to its final one. create
 * opens it in the target's folder, write fills it, and replace or place_new closes it before the
 * move, so a failed sync or close stops the file from being placed. Two members carry the state:
 * fd_ is -1 once the descriptor is closed or handed out, and gone_ says that no temporary name is
 * left to remove. Whatever is still held at the end, the destructor gives back through discard.
 */
#include "zorva/fsx/temp_file.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include "zorva/base/unicode.h"

namespace zorva::fsx {

namespace fs = std::filesystem;

namespace {

constexpr int TEMP_NAME_TRIES = 1000;

// One counter for the whole process, so two threads never try the same name.
std::uint64_t next_temp_number() {
    // Only the numbers have to differ; no other memory hangs on their order, so relaxed is enough.
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

std::string shown(const fs::path& path) { return base::to_valid_utf8(path.native()); }

}  // namespace

// Process 412 with number 0 gives ".zorva-412-0.tmp". temp_owner reads the process id back out of
// this form to find leftovers, so the two must change together.
std::string temp_name(long pid, std::uint64_t n) { return fmt::format(".zorva-{}-{}.tmp", pid, n); }

IoResult<void> write_all(const FileCalls& calls, int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const ssize_t n = calls.write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(call_error(errno, path, "write"));
        }
        // Taken as an error, since trying again after a write of nothing could loop for ever.
        if (n == 0) return std::unexpected(call_error(EIO, path, "write"));
        // A write may take only part: after 4 of 10 bytes, the next round offers the other 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

IoResult<TempFile> TempFile::create(const fs::path& target, const FileCalls& calls) {
    if (!target.has_filename())
        return std::unexpected(IoError::make(IoKind::InvalidInput, fmt::format("{} is not a file path", shown(target))));
    // In the same folder, so that the final rename stays within one file system.
    const fs::path folder = target.parent_path();
    const long pid = static_cast<long>(::getpid());
    for (int i = 0; i < TEMP_NAME_TRIES; ++i) {
        fs::path candidate = folder / temp_name(pid, next_temp_number());
        const int fd = calls.create_new(candidate);
        if (fd >= 0) return TempFile(calls, target, std::move(candidate), fd);
        // A name left by a crash of a process with our id: the next one.
        if (errno != EEXIST) return std::unexpected(call_error(errno, candidate, "create"));
    }
    return std::unexpected(
        IoError::make(IoKind::AlreadyExists, fmt::format("no free temp file name in {}", shown(folder_of(target)))));
}

// Only a pointer to the table is kept, so the table must outlive this object and any it is moved
// to.
TempFile::TempFile(const FileCalls& calls, fs::path target, fs::path path, int fd)
    : calls_(&calls), target_(std::move(target)), path_(std::move(path)), fd_(fd) {}

// The source is left with no descriptor and nothing to unlink, so its destructor does nothing.
TempFile::TempFile(TempFile&& other) noexcept
    : calls_(other.calls_), target_(std::move(other.target_)), path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)), released_(other.released_), gone_(std::exchange(other.gone_, true)) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        // The file held so far is closed and removed before its members are overwritten.
        discard();
        calls_ = other.calls_;
        target_ = std::move(other.target_);
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        released_ = other.released_;
        gone_ = std::exchange(other.gone_, true);
    }
    return *this;
}

TempFile::~TempFile() { discard(); }

// May be called again: a second call finds fd_ at -1 and gone_ set.
void TempFile::discard() noexcept {
    if (fd_ >= 0) calls_->close(std::exchange(fd_, -1));
    if (!gone_) calls_->unlink(path_);
    gone_ = true;
}

// The caller must close the descriptor it gets. After this, write fails with EBADF and close
// succeeds without doing anything.
int TempFile::release() {
    released_ = true;
    return std::exchange(fd_, -1);
}

IoResult<void> TempFile::write(std::string_view bytes) {
    if (fd_ < 0) return std::unexpected(call_error(EBADF, path_, "write"));
    return write_all(*calls_, fd_, bytes, path_);
}

IoResult<void> TempFile::close(Sync sync) {
    if (fd_ < 0) return {};
    // Given up before a step can fail, so no later call closes the number again, which by then may
    // belong to another file.
    const int fd = std::exchange(fd_, -1);
    if (sync == Sync::Yes && calls_->fsync(fd) != 0) {
        const int err = errno;
        calls_->close(fd);
        return std::unexpected(call_error(err, path_, "fsync"));
    }
    // An interrupted close has already freed the descriptor on Linux, so it counts as done and is
    // not repeated.
    if (calls_->close(fd) != 0 && errno != EINTR) return std::unexpected(call_error(errno, path_, "close"));
    return {};
}

IoResult<void> TempFile::replace(Sync sync) && {
    auto done = close(sync);
    // Skipped when the close failed, which leaves the old target in place. The rename swaps the
    // name in one step: a reader opens either the old file or the new.
    if (done && calls_->rename_over(path_, target_) != 0) done = std::unexpected(call_error(errno, target_, "rename"));
    if (!done) {
        discard();
        return done;
    }
    // The temporary name is now the target, so discard must not unlink it.
    gone_ = true;
    // The new bytes are in place; a folder that can't be synced changes nothing for a reader.
    if (sync == Sync::Yes) (void)sync_folder(*calls_, folder_of(target_));
    return {};
}

// True means placed, false that the name is taken; an error is anything else. Only Unsupported
// leads on to the slower ways.
IoResult<bool> place_no_replace(const FileCalls& calls, const fs::path& from, const fs::path& at) {
    auto renamed = calls.rename_no_replace(from, at);
    if (renamed) return true;
    if (renamed.error().reason() == IoKind::AlreadyExists) return false;
    if (renamed.error().reason() != IoKind::Unsupported) return std::unexpected(std::move(renamed.error()));
    // No exclusive rename here: a hard link, else claim the name with an empty file of our
    // own and replace only that.
    if (calls.link(from, at) == 0) return true;
    // Other failures, such as a file system without hard links, fall through to the placeholder.
    if (errno == EEXIST) return false;
    // The exclusive creation decides who gets the name, so the rename that follows replaces our
    // own empty file.
    const int placeholder = calls.create_new(at);
    if (placeholder < 0) {
        if (errno == EEXIST) return false;
        return std::unexpected(call_error(errno, at, "create"));
    }
    calls.close(placeholder);
    if (calls.rename_over(from, at) != 0) {
        // Built before the unlink, which may change errno.
        auto error = call_error(errno, at, "rename");
        // Otherwise the empty placeholder would stay behind and hold the name.
        calls.unlink(at);
        return std::unexpected(std::move(error));
    }
    return true;
}

IoResult<bool> TempFile::place_new(const fs::path& at, Sync sync) {
    if (auto closed = close(sync); !closed) return std::unexpected(std::move(closed.error()));
    // A file that was already placed can't be placed again.
    if (gone_) return std::unexpected(call_error(ENOENT, path_, "place"));
    auto placed = place_no_replace(*calls_, path_, at);
    if (placed && *placed) {
        gone_ = true;
        if (sync == Sync::Yes) (void)sync_folder(*calls_, folder_of(at));
        // A link leaves the temporary name; a rename took it already.
        calls_->unlink(path_);
    }
    // When the name was taken, gone_ is still false and the file keeps its temporary name, so the
    // caller may try another.
    return placed;
}

}  // namespace zorva::fsx
