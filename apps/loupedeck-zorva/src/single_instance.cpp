/*
 * Keeps a second agent from starting by holding an exclusive lock on a file in the data folder for
 * as long as the object lives. The lock marks a running agent, not the file, so a file left behind
 * by a crash does not block the next start.
 */
#include "loupedeck_zorva/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <system_error>

#include "loupedeck_zorva/platform.h"

namespace loupedeck_zorva {

std::expected<SingleInstance, std::string> SingleInstance::acquire() {
    auto folder = platform::data_dir();
    if (!folder) return std::unexpected(std::move(folder.error()));
    return acquire(*folder);
}

std::expected<SingleInstance, std::string> SingleInstance::acquire(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(folder.string() + ": " + ec.message());
    // Close-on-exec: a tool the agent starts must not carry the lock past the agent's end.
    const int fd = ::open((folder / LOCK_FILE_NAME).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(std::string(ALREADY_RUNNING));
    // LOCK_NB makes this fail at once instead of waiting for the holder to end.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::unexpected(std::string(ALREADY_RUNNING));
    }
    return SingleInstance(fd);
}

SingleInstance::~SingleInstance() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace loupedeck_zorva
