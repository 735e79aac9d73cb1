#pragma once
// One program per library: an exclusive whole-file lock (flock) on "catalog.lock" in the
// library folder, with an owner record "catalog.lock.owner" beside it so that a second
// program can say who holds it. The lock dies with the holding process.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/base/error.h"
#include "zorva/json/describe.h"

namespace zorva::catalog::lock {

inline constexpr std::string_view LOCK_FILE = "catalog.lock";
inline constexpr std::string_view OWNER_FILE = "catalog.lock.owner";

// This computer's name: COMPUTERNAME, else HOSTNAME, else /etc/hostname, each trimmed.
std::string host_name();

struct LockOwner {
    std::uint32_t pid = 0;
    std::string host;
    std::string program;
    std::string version;
    std::uint64_t since = 0;  // seconds since 1970-01-01 UTC

    static LockOwner this_process(std::string_view program);
    // "{program} {version} (process {pid} on {host})", host shown as "this computer" when it is.
    std::string describe() const;

    friend bool operator==(const LockOwner&, const LockOwner&) = default;
};

constexpr auto json_record(std::type_identity<LockOwner>) {
    using json::field;
    return json::record("LockOwner", field("pid", &LockOwner::pid).required(),
                        field("host", &LockOwner::host).required(),
                        field("program", &LockOwner::program).required(),
                        field("version", &LockOwner::version).required(),
                        field("since", &LockOwner::since).required());
}

// The library is open in another program; `owner` is its record when it could be read.
class LockError {
public:
    explicit LockError(std::optional<LockOwner> owner) : owner_(std::move(owner)) {}

    const std::optional<LockOwner>& owner() const noexcept { return owner_; }
    // The folder is held: the lock could not be had.
    base::ErrorKind kind() const noexcept { return base::ErrorKind::Io; }
    std::string message() const;

private:
    std::optional<LockOwner> owner_;
};

static_assert(base::LibraryError<LockError>);

class LibraryLock {
public:
    // Takes the lock, or tells who holds it. A folder whose file system can't lock opens
    // unprotected (`locked()` false) with a warning.
    static std::expected<LibraryLock, LockError> acquire(const std::filesystem::path& folder,
                                                         std::string_view program);

    LibraryLock(LibraryLock&& other) noexcept;
    LibraryLock& operator=(LibraryLock&& other) noexcept;
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;
    ~LibraryLock();

    bool locked() const { return fd_ >= 0; }
    const std::filesystem::path& folder() const { return folder_; }

private:
    LibraryLock(std::filesystem::path folder, int fd) : folder_(std::move(folder)), fd_(fd) {}
    void release();

    std::filesystem::path folder_;
    int fd_ = -1;  // the open lock file; -1 when unprotected
};

}  // namespace zorva::catalog::lock
