#pragma once
// The agent's only output: one line per event, into its log file, or onto standard output
// without the time while no file is open (before it is opened, or when it could not be).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace loupedeck_zorva::log {

// A file longer than this when the log is opened is emptied first; one of exactly this size
// is appended to. The log is shortened at most once per start, never while it runs.
inline constexpr std::uintmax_t MAX_KEPT_BYTES = 1048576;

// A mutex around an optional open file. Each line is one write under the mutex, so lines of
// different threads never interleave; nothing is buffered.
class Sink {
public:
    // `fallback`: the descriptor that lines go to while no file is open.
    explicit Sink(int fallback = 1) : fallback_(fallback) {}
    ~Sink();
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    // Makes `path` the log file, creating its folder. On failure the sink is left as it was
    // and the error is the path and the system's reason.
    std::expected<void, std::string> to_file(const std::filesystem::path& path);
    // "{seconds since the epoch} {text}\n" into the file, or "{text}\n" to the fallback.
    // Never fails its caller: a failed write is ignored.
    void line(std::string_view text);

private:
    std::mutex mutex_;
    int fd_ = -1;
    int fallback_;
};

// The process's one log.
extern Sink FILE;

std::expected<void, std::string> to_file(const std::filesystem::path& path);
void line(std::string_view text);

}  // namespace loupedeck_zorva::log
