#pragma once
// One copy of the agent per user: an exclusive advisory lock on "loupedeck.lock" in the data
// folder, held for the life of the process. The kernel lets go of it when the process ends,
// however it ends, so a stale lock file never keeps a new copy out.

#include <expected>
#include <filesystem>
#include <string>

namespace loupedeck_zorva {

inline constexpr const char* LOCK_FILE_NAME = "loupedeck.lock";
inline constexpr const char* ALREADY_RUNNING = "driver Loupedeck đã đang chạy (chỉ được một bản)";

class SingleInstance {
public:
    // In the data folder; its error when there is none.
    static std::expected<SingleInstance, std::string> acquire();
    // In `folder`, made with its parents when missing. The error is the folder and the
    // system's reason when it cannot be made, else ALREADY_RUNNING (another process holds the
    // lock, or the file cannot be opened or locked).
    static std::expected<SingleInstance, std::string> acquire(const std::filesystem::path& folder);

    SingleInstance(SingleInstance&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    SingleInstance& operator=(SingleInstance&&) = delete;
    SingleInstance(const SingleInstance&) = delete;
    ~SingleInstance();

private:
    explicit SingleInstance(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace loupedeck_zorva
