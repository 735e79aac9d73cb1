/*
 * Appends lines to the agent's log through one process-wide Sink, which writes to a file once one
 * is open and to a fallback descriptor until then. One mutex covers both the choice of descriptor
 * and the write, so lines from several threads do not mix, and no line goes to a descriptor that
 * `to_file` is closing.
 */
#include "loupedeck_zorva/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace loupedeck_zorva::log {

Sink FILE;

namespace {

// Loops because a write may take only part of the bytes. An interrupted call is repeated; another
// error drops the rest of the line.
void write_whole(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string seconds_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return std::to_string(seconds < 0 ? 0 : seconds);
}

}  // namespace

Sink::~Sink() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::string> Sink::to_file(const std::filesystem::path& path) {
    std::error_code ec;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) return std::unexpected(path.parent_path().string() + ": " + ec.message());
    }
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    // A file of exactly MAX_KEPT_BYTES is kept; only a larger one is emptied.
    struct stat st {};
    // Appending also after emptying: a second copy of the agent writes its last line into
    // the same file.
    if (::stat(path.c_str(), &st) == 0 && static_cast<std::uintmax_t>(st.st_size) > MAX_KEPT_BYTES) flags |= O_TRUNC;
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return std::unexpected(path.string() + ": " + std::strerror(errno));
    // The new file is already open here, so a failed open leaves the previous descriptor in use.
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    return {};
}

void Sink::line(std::string_view text) {
    std::lock_guard lock(mutex_);
    std::string whole;
    // Only lines in a file carry the time, in whole seconds since the epoch, as in "1700000000
    // text".
    if (fd_ >= 0) {
        whole = seconds_now();
        whole += ' ';
    }
    whole.append(text);
    whole += '\n';
    write_whole(fd_ >= 0 ? fd_ : fallback_, whole);
}

std::expected<void, std::string> to_file(const std::filesystem::path& path) { return FILE.to_file(path); }

void line(std::string_view text) { FILE.line(text); }

}  // namespace loupedeck_zorva::log
