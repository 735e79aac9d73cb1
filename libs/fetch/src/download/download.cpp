#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>

#include "attempt.h"
#include "zorva/base/log.h"
#include "zorva/fetch/http/url.h"

namespace zorva::fetch {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t MAX_FILES = 256;
constexpr std::size_t MAX_SOURCES = 16;
constexpr std::uint32_t MAX_ATTEMPTS = 16;

bool is_control(std::string_view name, std::size_t at) {
    const auto b = static_cast<unsigned char>(name[at]);
    if (b < 0x20 || b == 0x7F) return true;
    return b == 0xC2 && at + 1 < name.size() && static_cast<unsigned char>(name[at + 1]) >= 0x80 &&
           static_cast<unsigned char>(name[at + 1]) <= 0x9F;
}

bool is_device_name(std::string_view name) {
    std::string stem;
    for (const char c : name.substr(0, name.find('.'))) stem += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

bool ordinary_name(std::string_view name) {
    if (name.empty() || name.size() > 255 || name.ends_with(' ') || name.ends_with('.') || name.starts_with('.') ||
        name.ends_with(".part"))
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (name[i] == '/' || name[i] == ':' || name[i] == '\\' || is_control(name, i)) return false;
    return !is_device_name(name);
}

bool lower_hex_digest(const std::string& text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<DownloadError> validate_files(std::span<const FileSpec> files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileSpec& f = files[i];
        const bool repeated = std::any_of(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(i),
                                          [&](const FileSpec& earlier) { return earlier.name == f.name; });
        if (!ordinary_name(f.name) || repeated)
            return DownloadError::invalid("a filename must be a unique, ordinary filename");
        if (f.max_bytes == 0 || (f.size && (*f.size == 0 || *f.size > f.max_bytes)) || (f.sha256 && !lower_hex_digest(*f.sha256)))
            return DownloadError::invalid("invalid file size or SHA-256");
    }
    std::uint64_t total = 0;
    for (const FileSpec& f : files) {
        if (!f.size) continue;
        if (*f.size > UINT64_MAX - total) return DownloadError::invalid("total size overflow");
        total += *f.size;
    }
    return std::nullopt;
}

// The final file is kept when it is a regular, non-empty file within the limits, of the exact
// size when known, with the digest when given.
std::expected<bool, DownloadError> present(const FileSpec& f, const fs::path& folder) {
    struct stat st{};
    const fs::path path = folder / f.name;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto length = static_cast<std::uint64_t>(st.st_size);
    if (length == 0 || length > f.max_bytes || (f.size && length != *f.size)) return false;
    if (!f.sha256) return true;
    const auto digest = sha256_file(path);
    if (!digest) return std::unexpected(digest.error());
    return *digest == *f.sha256;
}

std::expected<void, DownloadError> download_source(std::span<const FileSpec> files, std::span<const std::string> sources,
                                                   bool complete_addresses, const fs::path& folder,
                                                   const Options& options, const std::atomic<bool>& cancel,
                                                   const ProgressCallback& progress) {
    if (files.size() > MAX_FILES) return std::unexpected(DownloadError::invalid("too many files"));
    if (auto fault = validate_files(files)) return std::unexpected(*fault);
    if (sources.size() > MAX_SOURCES) return std::unexpected(DownloadError::invalid("too many mirrors"));
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(DownloadError::io(fmt::format("can't create {}: {}", folder.string(), ec.message()),
                                                     base::kind_of_errno(ec.value())));

    detail::SetProgress set;
    std::vector<const FileSpec*> to_do;
    for (const FileSpec& f : files) {
        set.total += f.size.value_or(0);
        const auto kept = present(f, folder);
        if (!kept) return std::unexpected(kept.error());
        if (*kept) set.on_disk = detail::saturating_add(set.on_disk, f.size.value_or(0));
        else to_do.push_back(&f);
    }
    if (to_do.empty()) return {};
    if (sources.empty()) return std::unexpected(DownloadError::no_source());

    const std::uint32_t attempts = std::clamp<std::uint32_t>(options.attempts, 1, MAX_ATTEMPTS);
    for (const FileSpec* f : to_do) {
        std::vector<std::string> lines;
        bool finished = false;
        for (const std::string& source : sources) {
            const auto base = http::Url::parse(source);
            const std::string shown = base ? base->display() : std::string();
            const std::string address = complete_addresses ? source : source + "/" + f->name;
            for (std::uint32_t tried = 0; !finished && tried < attempts;) {
                if (cancel.load()) return std::unexpected(DownloadError::cancelled());
                const detail::Attempt a = detail::fetch_file(*f, address, shown, folder, options, cancel, progress, set);
                const std::string line = fmt::format("{}: {}", detail::short_form(address), a.text);
                switch (a.outcome) {
                    case detail::Outcome::Done: {
                        struct stat st{};
                        if (::stat((folder / f->name).c_str(), &st) == 0)
                            set.on_disk = detail::saturating_add(set.on_disk, static_cast<std::uint64_t>(st.st_size));
                        finished = true;
                        break;
                    }
                    case detail::Outcome::Retry:
                        base::log::warn("zorva_fetch", fmt::format("download of {} (retrying)", line));
                        lines.push_back(line);
                        ++tried;
                        break;
                    case detail::Outcome::NextMirror:
                        base::log::warn("zorva_fetch", "download of " + line);
                        lines.push_back(line);
                        tried = attempts;
                        break;
                    case detail::Outcome::Cancelled: return std::unexpected(DownloadError::cancelled());
                    case detail::Outcome::Fatal: return std::unexpected(DownloadError::io(a.text, a.fatal_kind));
                }
            }
            if (finished) break;
        }
        if (!finished) return std::unexpected(DownloadError::failed(f->name, std::move(lines)));
    }
    return {};
}

// A fault of this program (or of the progress callback) met at the library's boundary.
DownloadError internal_error(const std::exception& e) {
    return DownloadError::io(std::string("internal error: ") + e.what(), base::ErrorKind::Internal);
}

}  // namespace

std::expected<void, DownloadError> download(std::span<const FileSpec> files, std::span<const std::string> bases,
                                            const fs::path& folder, const Options& options,
                                            const std::atomic<bool>& cancel, const ProgressCallback& progress) try {
    return download_source(files, bases, false, folder, options, cancel, progress);
} catch (const std::exception& e) {
    return std::unexpected(internal_error(e));
}

std::expected<void, DownloadError> download_url(const FileSpec& file, std::string_view address, const fs::path& folder,
                                                const Options& options, const std::atomic<bool>& cancel,
                                                const ProgressCallback& progress) try {
    const std::string source(address);
    return download_source({&file, 1}, {&source, 1}, true, folder, options, cancel, progress);
} catch (const std::exception& e) {
    return std::unexpected(internal_error(e));
}

}  // namespace zorva::fetch
