// The smart-preview folder as a whole: its look marker, its write test and moving its files.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstring>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/engine/files/read.h"
#include "zorva/engine/library/smart.h"

namespace zorva::engine::smart {

namespace {

// Enough for two 64-bit numbers: 20 digits each, a space and a line feed make 42 bytes. Longer
// text is cut.
constexpr std::size_t MARKER_CAP = 64;

std::string system_text(const fsx::IoError& error) {
    return error.code() != 0 ? std::string(std::strerror(error.code())) : error.message();
}

// An unsigned decimal, a leading "+" allowed.
std::optional<std::uint64_t> unsigned_word(std::string_view word) {
    if (word.starts_with('+')) word.remove_prefix(1);
    if (word.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars stops at the first character that is no digit, so 12x is refused by the end test,
    // and a number too large for 64 bits by ec.
    if (ec != std::errc{} || end != word.data() + word.size()) return std::nullopt;
    return value;
}

bool white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool well_named(const std::string& name) {
    if (!base::is_valid_utf8(name) || name.size() != 37 || !name.ends_with(".bnsp")) return false;
    return std::all_of(name.begin(), name.begin() + 32, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// One level, when the folder is not there yet.
std::error_code make_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return {};
    std::filesystem::create_directory(folder, ec);
    return ec;
}

std::string failed(const std::filesystem::path& path, const std::error_code& ec) {
    return fmt::format("{}: {}", path.string(), ec.message());
}

// Reads the old file and writes it atomically to the target.
std::optional<std::string> copy_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The old file stays where it is; migrate removes it once the copy has succeeded.
    auto file = files::OpenFile::open(from.string());
    if (!file) return std::move(file.error().message);
    auto bytes = file->read_all(from.string());
    if (!bytes) return std::move(bytes.error().message);
    const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (auto written = fsx::replace(to, view); !written)
        return fmt::format("{}: {}", from.string(), system_text(written.error()));
    return std::nullopt;
}

}  // namespace

// True when the marker records a check at the current versions or higher. A marker that is
// missing, unreadable or malformed gives false, like a check that was never made.
bool look_checked(const std::filesystem::path& folder) {
    const auto path = folder / MARKER;
    auto file = files::OpenFile::open(path.string());
    if (!file) return false;
    std::string text(static_cast<std::size_t>(std::min<std::uint64_t>(MARKER_CAP, file->size())), '\0');
    if (!file->read_at(path.string(), 0, reinterpret_cast<std::uint8_t*>(text.data()), text.size())) return false;
    if (!base::is_valid_utf8(text)) return false;
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size() && words.size() < 2) {
        while (at < text.size() && white(text[at])) ++at;
        const std::size_t start = at;
        while (at < text.size() && !white(text[at])) ++at;
        if (at > start) words.emplace_back(text.data() + start, at - start);
    }
    if (words.size() < 2) return false;
    const auto look = unsigned_word(words[0]);
    const auto enc = unsigned_word(words[1]);
    // Both numbers have to be high enough: if the current versions were 5 and 2, the text "5 2"
    // would pass and "6 1" would not.
    return look && enc && *look >= LOOK_VERSION && *enc >= ENCODING_VERSION;
}

std::expected<void, base::ErrorCause> mark_look_checked(const std::filesystem::path& folder) {
    const auto path = folder / MARKER;
    // Look version first, the order in which look_checked reads the two.
    const std::string text = fmt::format("{} {}\n", LOOK_VERSION, ENCODING_VERSION);
    if (auto written = fsx::replace(path, text); !written)
        return std::unexpected(
            base::ErrorCause{written.error().kind(), fmt::format("{}: {}", path.string(), system_text(written.error()))});
    return {};
}

// Tests that the folder can be written to by writing a byte in it, and creates the folder if just
// its last level is missing.
std::expected<void, base::ErrorCause> check_writable(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        // A missing parent is reported as an unavailable drive rather than created, since making
        // the whole path could put the folder on the disk below an empty mount point.
        const auto parent = folder.parent_path();
        if (parent.empty() || parent == folder || !std::filesystem::is_directory(parent, ec))
            return std::unexpected(base::ErrorCause{
                base::ErrorKind::NotFound,
                fmt::format("{} is not available \u2014 reconnect the drive or choose another folder", folder.string())});
        if (std::filesystem::create_directory(folder, ec); ec)
            return std::unexpected(
                base::ErrorCause::of_errno(ec.value(), fmt::format("can't create {}: {}", folder.string(), ec.message())));
    }
    // The process id keeps two running programs from using the same test file.
    const auto probe = folder / fmt::format(".zorva-write-test-{}", ::getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = fd < 0 ? errno : 0;
    if (fd >= 0) {
        const char byte = 0;
        // A full disk may still allow an empty file to be created, so a byte is really written.
        if (::write(fd, &byte, 1) != 1) err = errno != 0 ? errno : EIO;
        // Some file systems report a failed write at close; an earlier error is kept.
        if (::close(fd) != 0 && err == 0) err = errno;
    }
    if (err != 0)
        return std::unexpected(base::ErrorCause::of_errno(
            err, fmt::format("{} is not writable (is the drive full or read-only?): {}", folder.string(),
                             std::strerror(err))));
    std::filesystem::remove(probe, ec);
    return {};
}

Migrated migrate(const std::filesystem::path& from, const std::filesystem::path& to, Existing existing,
                 const RenameStep& rename) {
    Migrated out;
    // With both paths naming one folder, a file could be its own target, and the branch for a copy
    // already there would delete it.
    if (existing == Existing::Leave || from == to || fsx::same_file(from, to)) return out;
    for (const auto& old : files(from)) {
        const auto name = old.filename();
        if (name.empty()) continue;
        const std::string text = name.string();
        // Sorts well-named files from the flat layout into subfolders by their first two digits;
        // others go directly into the folder.
        const auto target = well_named(text) ? to / text.substr(0, 2) / name : to / name;
        std::optional<std::string> error;
        std::error_code ec;
        if (existing == Existing::Discard) {
            // remove returns false without an error for a file that is already gone; this makes it
            // an error, so the file isn't counted as handled.
            if (!std::filesystem::remove(old, ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
            if (ec) error = failed(old, ec);
        } else if (auto made = make_folder(target.parent_path()); made) {
            error = failed(old, made);
        } else if (is_valid(target)) {
            // The copy already there wins.
            if (std::filesystem::remove(old, ec); ec) error = failed(old, ec);
        } else if (rename(old, target)) {
            // A plain rename can't cross file systems, so a failed one is followed by a copy. An
            // invalid file at the target doesn't stop the move.
            error = copy_over(old, target);
            // The old file goes after the copy has succeeded, so a failed copy doesn't cost the
            // original.
            if (!error && (std::filesystem::remove(old, ec), ec)) error = failed(old, ec);
        }
        // An error ends the work on this file alone; the rest are still tried.
        if (error) {
            out.errors.push_back(std::move(*error));
        } else {
            ++out.handled;
        }
    }
    return out;
}

}  // namespace zorva::engine::smart
