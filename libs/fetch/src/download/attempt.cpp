#include "attempt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <expected>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

#include "zorva/base/log.h"
#include "zorva/base/unicode.h"
#include "zorva/fetch/http/client.h"
#include "zorva/fsx/calls.h"
#include "zorva/fsx/temp_file.h"

namespace zorva::fetch::detail {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t BUFFER_BYTES = 256 * 1024;
constexpr int MAX_REDIRECTS = 8;
// Written bytes are handed to the disk every 8 MiB while more arrive, so the flush at the end
// waits for the last few only.
constexpr std::uint64_t WRITE_BEHIND = 8ull << 20;

Attempt done() { return {Outcome::Done, {}}; }
Attempt retry(std::string text) { return {Outcome::Retry, std::move(text)}; }
Attempt next_mirror(std::string text) { return {Outcome::NextMirror, std::move(text)}; }
Attempt fatal(const fs::path& path, int err) { return {Outcome::Fatal, path_error(path, err), base::kind_of_errno(err)}; }

bool is_redirect(std::uint16_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { close(); }
    void reset(int fd) {
        close();
        fd_ = fd;
    }
    int get() const { return fd_; }
    int close() {
        const int r = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return r;
    }

private:
    int fd_;
};

// A fresh partial file: whatever is at the path (a link included) removed first, then created
// exclusively, never through a link.
int new_part(const fs::path& part, int& err) {
    struct stat st{};
    if (::lstat(part.c_str(), &st) == 0 && ::unlink(part.c_str()) != 0 && errno != ENOENT) {
        err = errno;
        return -1;
    }
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) err = errno;
    return fd;
}

std::optional<std::string> bearer_token(const Options& options) {
    if (!options.token_env) return std::nullopt;
    const char* value = std::getenv(options.token_env->c_str());
    if (!value || !base::is_valid_utf8(value)) return std::nullopt;
    const std::string_view token = base::trim_white(value);
    if (token.empty()) return std::nullopt;
    return std::string(token);
}

// What the partial file holds that counts: its bytes when the file may resume from them, else
// nothing (a file that may not resume is removed).
std::expected<std::uint64_t, Attempt> kept_bytes(const FileSpec& file, const fs::path& part, bool resumable) {
    struct stat st{};
    if (::lstat(part.c_str(), &st) == 0) {
        if (!resumable || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > *file.size) {
            if (::unlink(part.c_str()) != 0 && errno != ENOENT) return std::unexpected(fatal(part, errno));
            return 0;
        }
        return static_cast<std::uint64_t>(st.st_size);
    }
    if (errno != ENOENT) return std::unexpected(fatal(part, errno));
    return 0;
}

http::RequestControl control_for(const Options& options, const std::atomic<bool>& cancel) {
    http::RequestControl control;
    control.cancel = &cancel;
    control.connect_timeout = options.connect_timeout;
    control.read_timeout = options.read_timeout;
    control.trust_pem = options.trust_pem;
    return control;
}

// The GET from the kept bytes on, through redirects; the token goes only over HTTPS to the
// first address's host.
std::expected<http::Response, Attempt> request(const http::Url& start, std::uint64_t offset, const Options& options,
                                               const http::RequestControl& control) {
    http::Url current = start;
    for (int redirects = 0;;) {
        http::Headers extra;
        if (offset != 0) extra.emplace_back("Range", fmt::format("bytes={}-", offset));
        if (current.https && current.host == start.host)
            if (const auto token = bearer_token(options)) extra.emplace_back("Authorization", "Bearer " + *token);
        auto got = http::get(current, extra, control);
        if (!got) return std::unexpected(http_fail(got.error()));
        if (!is_redirect(got->status())) return std::move(*got);
        if (redirects == MAX_REDIRECTS) return std::unexpected(next_mirror("too many redirects"));
        ++redirects;
        const auto location = got->header("location");
        if (!location) return std::unexpected(next_mirror("redirect without a location"));
        auto joined = http::Url::join(current, *location);
        if (!joined) return std::unexpected(next_mirror(joined.error().message()));
        current = std::move(*joined);
    }
}

enum class Had { Nothing, Resumed, CompleteBefore };

// The file an attempt writes, and how many bytes it may grow to.
struct Target {
    const FileSpec& file;
    const fs::path& part;
    std::uint64_t limit;
};

// The partial file appended to on a 206, only while it is still the regular file measured
// before, never through a link.
std::optional<Attempt> open_to_append(const http::Response& response, const Target& target, std::uint64_t offset,
                                      Fd& out) {
    if (offset == 0) return next_mirror("HTTP 206");
    const std::string range(response.header("content-range").value_or(""));
    const auto parsed = parse_content_range(range);
    if (!parsed) return next_mirror(fmt::format("bad Content-Range `{}`", range));
    if (parsed->start != offset || (parsed->total && parsed->total != target.file.size))
        return next_mirror(fmt::format("the server resumed at the wrong place ({})", range));
    const fs::path& part = target.part;
    struct stat st{};
    if (::lstat(part.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return retry("the partial download changed; starting over");
    out.reset(::open(part.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (out.get() < 0) {
        if (errno == ELOOP || errno == ENOENT || errno == ENXIO) return retry("the partial download changed; starting over");
        return fatal(part, errno);
    }
    if (::fstat(out.get(), &st) != 0 || !S_ISREG(st.st_mode)) return retry("the partial download changed; starting over");
    return std::nullopt;
}

// The answer's status sorted, and the partial file opened for the body: afresh on a 200 (the
// kept bytes dropped), appended to on a 206.
std::expected<Had, Attempt> open_part(const http::Response& response, std::optional<std::uint64_t> announced,
                                      const Target& target, std::uint64_t& offset, Fd& out) {
    const std::uint16_t status = response.status();
    const FileSpec& file = target.file;
    const fs::path& part = target.part;
    if (status == 200) {
        if (announced && (*announced > target.limit || (file.size && *announced != *file.size)))
            return std::unexpected(next_mirror(fmt::format("the server's file has the wrong size ({} bytes)", *announced)));
        offset = 0;
        int err = 0;
        out.reset(new_part(part, err));
        if (out.get() < 0) return std::unexpected(fatal(part, err));
        return Had::Nothing;
    }
    if (status == 206) {
        if (auto failed = open_to_append(response, target, offset, out)) return std::unexpected(std::move(*failed));
        return Had::Resumed;
    }
    if (status == 401 || status == 403) return std::unexpected(next_mirror(fmt::format("access denied (HTTP {})", status)));
    if (status == 404 || status == 410) return std::unexpected(next_mirror(fmt::format("not found (HTTP {})", status)));
    if (status == 416) {
        if (::unlink(part.c_str()) != 0 && errno != ENOENT) return std::unexpected(fatal(part, errno));
        return std::unexpected(retry("the partial download didn't match; starting over"));
    }
    if (status >= 500) return std::unexpected(retry(fmt::format("server error (HTTP {})", status)));
    return std::unexpected(next_mirror(fmt::format("HTTP {}", status)));
}

// The progress of the set as this file's bytes arrive.
struct Reporter {
    const ProgressCallback& progress;
    const SetProgress& set;
    const std::string& name;
    const std::string& source;
    std::uint64_t expected;

    void operator()(std::uint64_t offset) const {
        if (!progress) return;
        const std::uint64_t done_bytes = saturating_add(set.on_disk, offset);
        progress(Progress{name, source, done_bytes, std::max(set.total, saturating_add(set.on_disk, expected))});
    }
};

// The body written to the partial file, handed to the disk as it goes.
std::optional<Attempt> stream_body(http::Response& response, const http::RequestControl& control, const Target& target,
                                   bool resumable, const Reporter& report, std::uint64_t& offset, Fd& out) {
    const fs::path& part = target.part;
    report(offset);
    std::vector<std::uint8_t> buffer(BUFFER_BYTES);
    std::uint64_t handed_to_disk = offset;
    for (;;) {
        const auto got = response.read(buffer, control);
        if (!got) {
            out.close();
            if (!resumable) (void)::unlink(part.c_str());
            return http_fail(got.error());
        }
        if (*got == 0) break;
        if (saturating_add(offset, *got) > target.limit) {
            out.close();
            (void)::unlink(part.c_str());
            return next_mirror(fmt::format("the server sent more than the expected {} bytes", target.limit));
        }
        const std::string_view bytes(reinterpret_cast<const char*>(buffer.data()), *got);
        if (auto written = fsx::write_all(fsx::FileCalls::system(), out.get(), bytes, part); !written)
            return Attempt{Outcome::Fatal, written.error().message(), written.error().kind()};
        offset += *got;
        if (offset - handed_to_disk >= WRITE_BEHIND) {
            (void)::sync_file_range(out.get(), static_cast<off_t>(handed_to_disk),
                                    static_cast<off_t>(offset - handed_to_disk), SYNC_FILE_RANGE_WRITE);
            handed_to_disk = offset;
        }
        report(offset);
    }
    // The last bytes go to the disk while the file is read back for its digest; the flush
    // waits for them before the rename.
    (void)::sync_file_range(out.get(), static_cast<off_t>(handed_to_disk), 0, SYNC_FILE_RANGE_WRITE);
    return std::nullopt;
}

// Verification reads the whole file back from disk, so a resumed file is proved as a whole; the
// file is on stable storage before it takes its final name.
Attempt verify_and_place(const FileSpec& file, const fs::path& part, const fs::path& folder, Had had, Fd& out) {
    struct stat st{};
    if (::stat(part.c_str(), &st) != 0) return fatal(part, errno);
    const auto length = static_cast<std::uint64_t>(st.st_size);
    if (file.size && length != *file.size) return retry(fmt::format("incomplete ({} of {} bytes)", length, *file.size));
    if (length == 0) {
        (void)::unlink(part.c_str());
        return next_mirror("the server sent an empty file");
    }
    if (file.sha256) {
        const auto digest = sha256_file(part);
        if (!digest) return {Outcome::Fatal, digest.error().message(), digest.error().kind()};
        if (*digest != *file.sha256) {
            if (::unlink(part.c_str()) != 0 && errno != ENOENT) return fatal(part, errno);
            std::string text = fmt::format("the file is damaged or not the official one (SHA-256 {})", *digest);
            // A fresh file is the mirror's fault; a joined one starts over from zero here.
            return had == Had::Nothing ? next_mirror(std::move(text)) : retry(std::move(text));
        }
    }
    // A file kept from a run killed before its flush is flushed too.
    if (out.get() < 0) out.reset(::open(part.c_str(), O_RDONLY | O_CLOEXEC));
    if (out.get() < 0 || ::fsync(out.get()) != 0) return fatal(part, errno);
    if (out.close() != 0) return fatal(part, errno);
    const fs::path final_path = folder / file.name;
    if (::rename(part.c_str(), final_path.c_str()) != 0) return fatal(part, errno);
    if (auto synced = fsx::sync_folder(folder); !synced)
        base::log::warn("zorva_fetch", fmt::format("{}: the folder could not be synced: {}", file.name, synced.error().message()));
    return done();
}

}  // namespace

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::string path_error(const fs::path& path, int err) {
    return fmt::format("{}: {}", path.string(), std::system_category().message(err));
}

std::string short_form(const std::string& address) {
    const auto url = http::Url::parse(address);
    return url ? url->display() : "mirror";
}

Attempt http_fail(const http::HttpError& error) {
    switch (error.reason()) {
        case http::HttpError::Reason::Url:
        case http::HttpError::Reason::Connect:
        case http::HttpError::Reason::Tls: return next_mirror(error.message());
        case http::HttpError::Reason::Cancelled: return {Outcome::Cancelled, error.message()};
        case http::HttpError::Reason::Stalled:
        case http::HttpError::Reason::Protocol:
        case http::HttpError::Reason::Io: return retry(error.message());
    }
    return retry(error.message());
}

Attempt fetch_file(const FileSpec& file, const std::string& address, const std::string& source,
                   const fs::path& folder, const Options& options, const std::atomic<bool>& cancel,
                   const ProgressCallback& progress, const SetProgress& set) {
    const fs::path part = folder / (file.name + ".part");
    const std::uint64_t limit = file.size.value_or(file.max_bytes);
    // Only the digest proves that bytes served now join those kept from before, so only a file
    // of known size and digest resumes.
    const bool resumable = file.size && file.sha256;

    const auto kept = kept_bytes(file, part, resumable);
    if (!kept) return kept.error();
    std::uint64_t offset = *kept;

    Had had = Had::Nothing;
    Fd out;
    if (offset != 0 && offset == file.size) {
        had = Had::CompleteBefore;
    } else {
        const auto start = http::Url::parse(address);
        if (!start) return next_mirror(start.error().message());
        const http::RequestControl control = control_for(options, cancel);
        auto response = request(*start, offset, options, control);
        if (!response) return response.error();

        const std::optional<std::uint64_t> announced = response->body().length();
        const Target target{file, part, limit};
        const auto opened = open_part(*response, announced, target, offset, out);
        if (!opened) return opened.error();
        had = *opened;

        const Reporter report{progress, set, file.name, source, file.size ? *file.size : announced.value_or(0)};
        if (auto failed = stream_body(*response, control, target, resumable, report, offset, out)) return std::move(*failed);
    }
    return verify_and_place(file, part, folder, had, out);
}

}  // namespace zorva::fetch::detail
