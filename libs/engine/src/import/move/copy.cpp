// Verified copies for the import: written and synced under a temporary name, read back from
// the disk and compared, and only then given a visible name that replaces nothing.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "parts.h"
#include "zorva/engine/error.h"
#include "zorva/engine/import/move.h"
#include "zorva/fsx/copy.h"
#include "zorva/fsx/sweep.h"
#include "zorva/fsx/temp_file.h"
#include "zorva/preview/hash.h"

namespace zorva::engine::import_move {

namespace fs = std::filesystem;
using detail::os_error;
using detail::shown;
using fsx::IoError;
using fsx::IoKind;
using fsx::IoResult;

namespace {

constexpr std::string_view DIFFERS_FROM_PROBE =
    "the copy differs from the original as it was read for the import (a bad copy, or the file changed meanwhile)";
constexpr std::string_view DIFFERS = "the copy differs from the original";

IoResult<void> failure(IoError error) { return std::unexpected(std::move(error)); }

// The system's text alone; the import's message names the file.
IoError plain(const IoError& error) { return error.code() != 0 ? os_error(error.code()) : error; }

// With an expected hash only the copy is read again, so a source that changed after it was hashed
// fails here just as a bad copy does. Without one, source and copy are both read and compared byte
// by byte.
IoResult<void> verify(const fs::path& source, const fs::path& copy, const std::optional<base::Hash128>& expected,
                      const FileCalls& calls) {
    if (expected) {
        const auto hash = hash_file(copy, calls);
        if (!hash) return failure(hash.error());
        if (*hash != *expected) return failure(IoError::make(IoKind::Other, std::string(DIFFERS_FROM_PROBE)));
        return {};
    }
    const auto equal = same_bytes(source, copy, calls);
    if (!equal) return failure(equal.error());
    if (!*equal) return failure(IoError::make(IoKind::Other, std::string(DIFFERS)));
    return {};
}

// A copy of `source` beside `target` under a temporary name, synced, read back from the disk
// and matched; removed again on any failure.
IoResult<fsx::TempFile> write_checked(const fs::path& source, const fs::path& target,
                                      const std::optional<base::Hash128>& expected, const FileCalls& calls) {
    auto copy = fsx::TempFile::create(target, calls);
    if (!copy) return std::unexpected(plain(copy.error()));
    if (auto done = fsx::copy_into(calls, source, copy->fd()); !done) return std::unexpected(plain(done.error()));
    // Closed before verify opens the file by its path, so an error that shows up only at close
    // ends the copy before any comparison.
    if (auto closed = copy->close(fsx::Sync::No); !closed) return std::unexpected(plain(closed.error()));
    if (auto checked = verify(source, copy->path(), expected, calls); !checked)
        return std::unexpected(std::move(checked.error()));
    return copy;
}

}  // namespace

IoResult<void> copy_verified(const fs::path& source, const fs::path& target, const std::optional<base::Hash128>& expected,
                             const FileCalls& calls) {
    struct stat st {};
    // The stat doesn't follow links, so even a dangling symlink counts as a taken name. This check
    // only spares a useless copy; place_new below has the last word.
    if (calls.stat(target, st, false) == 0) return failure(os_error(EEXIST));
    auto copy = write_checked(source, target, expected, calls);
    if (!copy) return failure(std::move(copy.error()));
    auto placed = copy->place_new(target, fsx::Sync::No);
    if (!placed) return failure(plain(placed.error()));
    // The name was taken while the copy was being written. The error is the same as from the early
    // check, so a caller handles both alike: place() goes on to the next name.
    if (!*placed) return failure(os_error(EEXIST));
    return {};
}

// Gives the file a second name through a hard link, which moves no bytes, and falls back to a
// verified copy where that can't be done. An existing target is an error in both ways, and the
// source is left alone.
IoResult<void> link_or_copy(const fs::path& source, const fs::path& target, const FileCalls& calls) {
    struct stat own {};
    if (calls.stat(source, own, false) != 0) return failure(os_error(errno));
    // A symlink is copied, so that the target holds the contents and doesn't depend on where the
    // link points.
    if (S_ISLNK(own.st_mode)) return copy_verified(source, target, std::nullopt, calls);
    if (calls.link(source, target) != 0) {
        // Only a taken name ends it here. Other failures, such as EXDEV between two file systems
        // or EPERM where hard links aren't supported, lead to the copy. errno is saved at once,
        // before another call can change it.
        const int err = errno;
        if (err == EEXIST) return failure(os_error(err));
        return copy_verified(source, target, std::nullopt, calls);
    }
    struct stat a {}, b {};
    if (calls.stat(source, a, true) != 0 || calls.stat(target, b, true) != 0) {
        // Saved before the unlink, which may set errno itself.
        const int err = errno;
        calls.unlink(target);
        return failure(os_error(err));
    }
    // Two names of one file have one size, so a difference means that the target isn't the file at
    // `source`. Only the new name is removed.
    if (a.st_size != b.st_size) {
        calls.unlink(target);
        return failure(IoError::make(IoKind::Other, "the link doesn't match the original"));
    }
    return {};
}

std::expected<fs::path, base::ErrorCause> copy_new(const fs::path& source, const fs::path& folder,
                                                   std::string_view name, const std::optional<base::Hash128>& expected,
                                                   const FileCalls& calls) {
    const auto fail = [&](const IoError& error) {
        return engine::failure(error.kind(),
                               fmt::format("copy {}: {} (nothing was imported from it; the original is untouched)",
                                           shown(source), error.message()));
    };
    // The list of folders made is kept for sync_new_entries below, which has to sync their parents
    // too. The folders stay if the copy fails later.
    auto made = detail::make_folders(folder, calls);
    if (!made) return engine::failure(made.error().kind(), fmt::format("{}: {}", shown(folder), made.error().message()));
    (void)fsx::sweep_stale(folder, calls);

    // One checked copy, then the first free name; a name taken meanwhile costs no second copy.
    auto copy = write_checked(source, folder / name, expected, calls);
    if (!copy) return fail(copy.error());
    // For "IMG_1.jpg" the names tried are "IMG_1.jpg", "IMG_1-1.jpg", "IMG_1-2.jpg" and so on. The
    // temporary file is already in `folder`, so each try costs a placement and no new copy.
    detail::NameCandidates names{std::string(name)};
    for (std::string candidate; names.next(candidate);) {
        const fs::path target = folder / candidate;
        // A free photo name isn't enough: with a sidecar already at one of its sidecar names, the
        // new photo would pick up another photo's edits. No sidecars travel with a copy, so the
        // list of own ones is empty and an existing one rules the name out.
        if (!sidecar_names_free(target, {}, calls)) continue;
        auto placed = copy->place_new(target, fsx::Sync::No);
        if (!placed) return fail(plain(placed.error()));
        if (!*placed) continue;
        // The visible name goes again when the sync fails, which keeps the message's promise that
        // nothing was imported.
        if (auto synced = detail::sync_new_entries(folder, *made, calls); !synced) {
            calls.unlink(target);
            return fail(synced.error());
        }
        return target;
    }
    return engine::failure(base::ErrorKind::Io,
                           fmt::format("copy {}: no free name in {}", shown(source), shown(folder)));
}

}  // namespace zorva::engine::import_move
