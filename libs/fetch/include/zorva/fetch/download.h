#pragma once
// Verified file downloads: a set of named files fetched into a folder from mirrors in order,
// each accepted only with its size and, when given, its SHA-256; bytes go to "{name}.part"
// and reach the final name only once verified. An interrupted file of known size and digest
// resumes from its partial copy. Runs on the caller's thread; the cancel flag is looked at
// before every attempt and at every check point of the client.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/base/error.h"

namespace zorva::fetch {

struct FileSpec {
    std::string name;                   // a plain file name inside the folder
    std::optional<std::uint64_t> size;  // the exact size, when known
    std::uint64_t max_bytes = 0;        // the largest size accepted; at least `size`
    std::optional<std::string> sha256;  // 64 lower-case hexadecimal digits, when known
};

struct Options {
    std::chrono::milliseconds connect_timeout{15'000};
    std::chrono::milliseconds read_timeout{30'000};
    // An environment variable that may hold a bearer token, sent over https to the host the
    // attempt started with only.
    std::optional<std::string> token_env;
    std::uint32_t attempts = 3;  // per mirror; 0 counts as 1, more than 16 as 16
    // PEM anchors that replace the built-in set when not empty: for tests only.
    std::string trust_pem;
};

struct Progress {
    std::string file;    // the name being fetched
    std::string source;  // display form of the mirror base or address; empty when unusable
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

using ProgressCallback = std::function<void(const Progress&)>;

class DownloadError {
public:
    enum class Reason : std::uint8_t { NoSource, Invalid, Cancelled, Io, Failed };

    static DownloadError no_source() { return {Reason::NoSource, {}, {}, {}}; }
    static DownloadError invalid(std::string detail) { return {Reason::Invalid, std::move(detail), {}, {}}; }
    static DownloadError cancelled() { return {Reason::Cancelled, {}, {}, {}}; }
    // A local file-system failure "{path}: {text}", with the kind its error number means.
    static DownloadError io(std::string detail, base::ErrorKind kind = base::ErrorKind::Io) {
        return {Reason::Io, std::move(detail), {}, {}, kind};
    }
    static DownloadError failed(std::string file, std::vector<std::string> lines) {
        return {Reason::Failed, {}, std::move(file), std::move(lines)};
    }

    Reason reason() const noexcept { return reason_; }
    const std::string& detail() const noexcept { return detail_; }
    const std::string& file() const noexcept { return file_; }
    // One line per failed attempt, "{address}: {failure}", in order.
    const std::vector<std::string>& lines() const noexcept { return lines_; }

    base::ErrorKind kind() const noexcept;
    // "no download location is configured for this model in this build", "invalid download:
    // {}", "the download was cancelled", the detail alone, or "could not download {file}:
    // {lines joined with "; "}".
    std::string message() const;

    friend bool operator==(const DownloadError&, const DownloadError&) = default;

private:
    DownloadError(Reason reason, std::string detail, std::string file, std::vector<std::string> lines,
                  base::ErrorKind io_kind = base::ErrorKind::Io)
        : reason_(reason), detail_(std::move(detail)), file_(std::move(file)), lines_(std::move(lines)), io_kind_(io_kind) {}

    Reason reason_;
    std::string detail_;
    std::string file_;
    std::vector<std::string> lines_;
    base::ErrorKind io_kind_ = base::ErrorKind::Io;
};

static_assert(base::LibraryError<DownloadError>);

// The files from mirror bases: each file's address is the base, "/" and its name.
std::expected<void, DownloadError> download(std::span<const FileSpec> files, std::span<const std::string> bases,
                                            const std::filesystem::path& folder, const Options& options,
                                            const std::atomic<bool>& cancel, const ProgressCallback& progress);

// One file from one complete address, used as it is.
std::expected<void, DownloadError> download_url(const FileSpec& file, std::string_view address,
                                                const std::filesystem::path& folder, const Options& options,
                                                const std::atomic<bool>& cancel, const ProgressCallback& progress);

// The mirror bases in order: those of the environment value (split at commas, spaces, tabs and
// line feeds), of the list file (when under 64 KiB and UTF-8; "#" starts a comment), then the
// built-in ones; trailing slashes removed, unusable and repeated ones skipped, at most 16.
std::vector<std::string> mirrors(std::optional<std::string_view> environment_value,
                                 const std::optional<std::filesystem::path>& list_file,
                                 std::span<const std::string> builtin);

// The file's SHA-256 as 64 lower-case hexadecimal digits; Io "{path}: {text}" when it can't be read.
std::expected<std::string, DownloadError> sha256_file(const std::filesystem::path& path);

// A Content-Range header's first byte position and total (none for "*"); none when unreadable.
struct ContentRange {
    std::uint64_t start = 0;
    std::optional<std::uint64_t> total;
    friend bool operator==(const ContentRange&, const ContentRange&) = default;
};
std::optional<ContentRange> parse_content_range(std::string_view text);

}  // namespace zorva::fetch
