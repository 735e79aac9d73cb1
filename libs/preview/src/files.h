// The few POSIX file calls the disk cache makes, relative to open folders so that no symbolic
// link below the root is ever followed (O_NOFOLLOW on the last step, folders opened the same way).
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorva::preview::files {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) noexcept : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();
    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The root itself may be a link; it is followed.
Fd open_root(const std::filesystem::path& root);
// A real folder inside `dir` (a link gives an invalid Fd).
Fd open_subfolder(const Fd& dir, const std::string& name);

// Entry names in listing order; entries that cannot be read are skipped. None when the folder
// cannot be listed.
std::optional<std::vector<std::string>> list(const Fd& dir);

// lstat of an entry.
std::optional<struct stat> stat_at(const Fd& dir, const std::string& name);

struct Read {
    std::vector<std::uint8_t> bytes;
    std::chrono::system_clock::time_point modified;
};
// A regular file's whole content.
std::optional<Read> read_at(const Fd& dir, const std::string& name);

bool rename_at(const Fd& dir, const std::string& from, const std::string& to);
bool remove_at(const Fd& dir, const std::string& name);
// Sets the modification time to now, access time untouched; errors ignored.
void touch_at(const Fd& dir, const std::string& name);

std::chrono::system_clock::time_point modified_time(const struct stat& st);

}  // namespace zorva::preview::files
