/*
 * Keeps a second program from opening the same library folder by holding an exclusive flock on a
 * lock file inside it. acquire() takes the lock and then writes a JSON owner record beside it; a
 * caller that finds the lock held reads that record to say who has the library. The lock alone
 * decides, and the record only feeds the message, so a missing or unreadable record changes
 * nothing but the wording. Ownership rests in fd_, where -1 means that nothing is held, and both
 * the destructor and move assignment give the lock up through release().
 */
#include "zorva/catalog/lock/library_lock.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fmt/format.h>

#include "store/file_io.h"
#include "zorva/fsx/temp_file.h"
#include "zorva/base/log.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/fsx/io_error.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva::catalog::lock {
namespace fs = std::filesystem;
using fsx::IoError;

namespace {

constexpr std::string_view TARGET = "zorva_catalog";

std::string trimmed(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// A missing file and text that doesn't parse both give nullopt. That can happen when another
// process has just taken the lock and hasn't finished writing its record.
std::optional<LockOwner> read_owner(const fs::path& path) {
    auto text = file_io::read_file(path);
    if (!text) return std::nullopt;
    auto owner = json::from_text<LockOwner>(*text);
    if (!owner) return std::nullopt;
    return std::move(*owner);
}

}  // namespace

std::string host_name() {
    // A variable that is unset or holds only white space is passed over. If the file can't be read
    // either, the name is empty and describe() leaves out the place.
    for (const char* var : {"COMPUTERNAME", "HOSTNAME"}) {
        if (const char* v = std::getenv(var)) {
            std::string t = trimmed(v);
            if (!t.empty()) return t;
        }
    }
    if (auto text = file_io::read_file("/etc/hostname")) return trimmed(*text);
    return {};
}

LockOwner LockOwner::this_process(std::string_view program) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    // A clock set before 1970 gives a negative count, which the cast would turn into a huge
    // number, so 0 is stored instead.
    return LockOwner{static_cast<std::uint32_t>(::getpid()), host_name(), std::string(program),
                     std::string(model::version_stamp()), secs < 0 ? 0u : static_cast<std::uint64_t>(secs)};
}

// Program "Editor", version "2.1" and pid 412 on this machine give "Editor 2.1 (process 412 on
// this computer)".
std::string LockOwner::describe() const {
    std::string who = program.empty() ? "another Kelvara Zorva" : program;
    if (!version.empty()) who += " " + version;
    std::string where;
    if (!host.empty()) where = host == host_name() ? " on this computer" : " on " + host;
    return fmt::format("{} (process {}{})", who, pid, where);
}

std::string LockError::message() const {
    const std::string who = owner_ ? owner_->describe() : "another Kelvara Zorva program";
    return fmt::format("This library is already open in {}. Close it there first.", who);
}

std::expected<LibraryLock, LockError> LibraryLock::acquire(const fs::path& folder, std::string_view program) {
    const fs::path lock_path = folder / LOCK_FILE;
    // Failures other than a lock held elsewhere end here: the library still opens, with a handle
    // whose fd_ is -1, so release() later leaves the owner file alone.
    const auto unprotected = [&](const IoError& error) {
        base::log::warn(TARGET, fmt::format("library {}: can't lock {} ({}); opening it without protection against "
                                            "a second program",
                                            folder.native(), LOCK_FILE, error.message()));
        return LibraryLock(folder, -1);
    };
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, file_io::NEW_FILE_MODE);
    if (fd < 0) return unprotected(IoError::from_errno(errno, lock_path.native()));
    // flock, never fcntl: a POSIX record lock is dropped when any descriptor of the file
    // in this process closes, so a same-process probe would silently release it.
    int rc;
    // LOCK_NB makes a held lock fail at once instead of waiting for the other program to quit; a
    // call interrupted by a signal is repeated.
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // errno is saved first because close() may overwrite it before the error is built.
        const int err = errno;
        if (err == EWOULDBLOCK) {
            auto owner = read_owner(folder / OWNER_FILE);
            ::close(fd);
            return std::unexpected(LockError{std::move(owner)});
        }
        ::close(fd);
        return unprotected(IoError::from_errno(err, lock_path.native()));
    }
    const fs::path owner_path = folder / OWNER_FILE;
    const std::string record = json::to_pretty_text(LockOwner::this_process(program));
    // Runs only once the lock is held, so O_TRUNC can't wipe the record of another lock holder. A
    // failure is logged and the lock is kept.
    auto written = [&]() -> fsx::IoResult<void> {
        file_io::Fd out(::open(owner_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, file_io::NEW_FILE_MODE));
        if (out.get() < 0) return std::unexpected(IoError::from_errno(errno, owner_path.native()));
        if (auto r = fsx::write_all(fsx::FileCalls::system(), out.get(), record, owner_path); !r) return r;
        return out.close(owner_path.native());
    }();
    if (!written)
        base::log::warn(TARGET, fmt::format("library {}: can't write {}: {}", folder.native(), OWNER_FILE,
                                            written.error().message()));
    return LibraryLock(folder, fd);
}

LibraryLock::LibraryLock(LibraryLock&& other) noexcept
    : folder_(std::move(other.folder_)), fd_(std::exchange(other.fd_, -1)) {}

// The lock already held is released first, or its descriptor would leak and stay locked. Without
// the self check, assigning a handle to itself would drop its own lock.
LibraryLock& LibraryLock::operator=(LibraryLock&& other) noexcept {
    if (this != &other) {
        release();
        folder_ = std::move(other.folder_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

LibraryLock::~LibraryLock() { release(); }

// The owner file goes before the unlock: once the lock is free another program may write its own
// record, and a later unlink would delete that one.
void LibraryLock::release() {
    if (fd_ < 0) return;
    (void)::unlink((folder_ / OWNER_FILE).c_str());
    if (::flock(fd_, LOCK_UN) != 0)
        base::log::warn(TARGET, fmt::format("library {}: can't release {}: {}", folder_.native(), LOCK_FILE,
                                            IoError::from_errno(errno).message()));
    ::close(fd_);
    fd_ = -1;
}

}  // namespace zorva::catalog::lock
