/*
 * Writes finished export bytes to a path and reports failures as texts that name a path.
 * `file_writer` chooses between `write_file`, which replaces, and `write_file_new`, which can
 * answer `Taken` instead; both create the parent folders first and then hand the bytes to `fsx`.
 * System errors carry an `(os error N)` suffix that `is_disk_full` can recognise later.
 */
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/engine/export/place.h"
#include "zorva/engine/error.h"

namespace zorva::engine::export_ {
namespace fs = std::filesystem;

namespace {

// The system's text: its description and "(os error N)"; the path is said once, by the caller.
std::string system_text(const fsx::IoError& e) {
    // Code 0 means there is no system error to describe, so the error's own message is used.
    if (e.code() == 0) return e.message();
    return fmt::format("{} (os error {})", std::generic_category().message(e.code()), e.code());
}

std::expected<void, base::ErrorCause> make_parent(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    // A bare file name has no parent and needs no folder.
    if (parent.empty()) return {};
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec)
        return failure(base::kind_of_errno(ec.value()),
                       fmt::format("{}: {} (os error {})", parent.string(), ec.message(), ec.value()));
    return {};
}

}  // namespace

bool is_disk_full(std::string_view text) {
    const std::string lower = base::to_lower(text);
    // The closing bracket keeps the code exact: `(os error 280)` doesn't match. Folding the case
    // lets the system's `No space left on device` match.
    return lower.find("(os error 28)") != std::string::npos || lower.find("(os error 122)") != std::string::npos ||
           lower.find("no space left on device") != std::string::npos;
}

bool path_exists(const std::string& path) {
    struct stat st {};
    // `lstat` doesn't follow links, so a link whose target is gone still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

std::expected<void, base::ErrorCause> write_with(const std::string& path, std::string_view bytes, bool sync) {
    if (auto made = make_parent(path); !made) return made;
    auto written = fsx::replace(path, bytes, sync ? fsx::Sync::Yes : fsx::Sync::No);
    if (!written) return failure(written.error().kind(), fmt::format("{}: {}", path, system_text(written.error())));
    return {};
}

std::expected<void, base::ErrorCause> write_file(const std::string& path, std::string_view bytes) {
    return write_with(path, bytes, false);
}

std::expected<Written, base::ErrorCause> write_file_new(const std::string& path, std::string_view bytes) {
    return write_file_new(path, bytes, false);
}

std::expected<Written, base::ErrorCause> write_file_new(const std::string& path, std::string_view bytes, bool sync) {
    if (auto made = make_parent(path); !made) return std::unexpected(std::move(made.error()));
    auto fail = [&](const fsx::IoError& e) {
        return failure(e.kind(), fmt::format("{}: {}", path, system_text(e)));
    };
    auto placed = fsx::write_new(path, bytes, sync ? fsx::Sync::Yes : fsx::Sync::No);
    if (!placed) return fail(placed.error());
    // A false here is a result, not a failure: it becomes `Taken`.
    return *placed ? Written::Yes : Written::Taken;
}

OutputWriter file_writer() {
    // Neither branch asks for a sync.
    return [](const std::string& path, std::string_view bytes, bool may_replace) -> std::expected<Written, base::ErrorCause> {
        if (!may_replace) return write_file_new(path, bytes);
        if (auto r = write_file(path, bytes); !r) return std::unexpected(std::move(r.error()));
        return Written::Yes;
    };
}

}  // namespace zorva::engine::export_
