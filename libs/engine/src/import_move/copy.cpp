// Verified copies for the import: written and synced under a hidden name, read back from the
// disk and compared, and only then given a visible name that replaces nothing.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "import_move/parts.h"
#include "zorva/engine/import_move.h"
#include "zorva/preview/hash.h"

namespace zorva::engine::import_move {

namespace fs = std::filesystem;
using detail::Held;
using detail::os_error;
using detail::shown;
using fsx::IoError;
using fsx::IoKind;
using fsx::IoResult;

namespace {

constexpr std::string_view DIFFERS_FROM_PROBE =
    "the copy differs from the original as it was read for the import (a bad copy, or the file changed meanwhile)";
constexpr std::string_view DIFFERS = "the copy differs from the original";
constexpr int MOST_PARTIAL_TRIES = 1000;

// Gives every failure the type IoResult<void>, so that it can stand beside a call's result in one
// conditional expression, as copy_new does.
IoResult<void> failure(IoError error) { return std::unexpected(std::move(error)); }

// Copies every byte of `source` into the open `out`, gives it the source's modification time,
// syncs it and drops its cached pages, so that what is read next comes from the disk.
IoResult<void> write_all(const fs::path& source, int out, const FileCalls& calls) {
    Held in(calls, calls.open_read(source));
    if (in.get() < 0) return failure(os_error(errno));
    const auto buffer = detail::chunk();
    while (true) {
        const auto n = fill(in.get(), {buffer.get(), CHUNK}, calls);
        if (!n) return failure(n.error());
        if (*n == 0) break;
        std::size_t done = 0;
        while (done < *n) {
            // A write may take fewer bytes than offered, so the loop goes on from `done` until the
            // whole chunk is out: with 100 bytes read and 60 written, the next call offers the
            // last 40. A write of zero bytes counts as an I/O error, since repeating it might
            // never end.
            const auto w = calls.write(out, buffer.get() + done, *n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return failure(os_error(errno));
            if (w == 0) return failure(os_error(EIO));
            done += static_cast<std::size_t>(w);
        }
    }
    struct stat st {};
    if (calls.stat(source, st, true) == 0) (void)calls.set_mtime(out, st.st_mtim);  // a time is no reason to fail
    // The sync has to come before the pages are dropped: pages not yet written back can't be
    // discarded, and the check would then read memory instead of the disk.
    if (calls.fsync(out) != 0) return failure(os_error(errno));
    if (calls.drop_pages(out) != 0) return failure(os_error(errno));
    return {};
}

IoResult<void> verify(const fs::path& source, const fs::path& copy, const std::optional<base::Hash128>& expected,
                      const FileCalls& calls) {
    // With a hash from the probe only the copy is read again, and a source that changed between
    // probe and copy shows up as a difference. Without one, source and copy are compared byte by
    // byte.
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

// Fills the new file `target` (created exclusively by the caller as `fd`), checks it, and
// removes it on any failure.
IoResult<void> fill_and_check(const fs::path& source, const fs::path& target, Held& out,
                              const std::optional<base::Hash128>& expected, const FileCalls& calls) {
    auto done = write_all(source, out.get(), calls);
    if (done) {
        // Closed before the check because a close can still report a failed write; such an error
        // fails the copy like any other.
        if (const int err = out.close(); err != 0) done = failure(os_error(err));
    }
    if (done) done = verify(source, target, expected, calls);
    if (!done) {
        out.close();
        calls.unlink(target);
    }
    return done;
}

// The copy written where it will stay, created exclusively: for volumes that can't rename
// without replacing.
IoResult<void> copy_in_place(const fs::path& source, const fs::path& target, const std::optional<base::Hash128>& expected,
                             const FileCalls& calls) {
    Held out(calls, calls.create_new(target));
    if (out.get() < 0) return failure(os_error(errno));
    return fill_and_check(source, target, out, expected, calls);
}

// A checked copy under ".{name}.bn-partial-{pid}-{n}" in `folder`; its path.
IoResult<fs::path> write_partial(const fs::path& source, const fs::path& folder, std::string_view name,
                                 const std::optional<base::Hash128>& expected, const FileCalls& calls) {
    // A name that is taken moves on to the next number, so ".IMG.CR3.bn-partial-4242-0" is
    // followed by "-1"; any other error ends the search at once. The exclusive creation means that
    // a file found under such a name is never written over or removed here.
    for (int n = 0; n < MOST_PARTIAL_TRIES; ++n) {
        const fs::path partial = folder / fmt::format(".{}{}{}-{}", name, PARTIAL_MARK, ::getpid(), n);
        Held out(calls, calls.create_new(partial));
        if (out.get() < 0) {
            if (errno == EEXIST) continue;
            return std::unexpected(os_error(errno));
        }
        if (auto done = fill_and_check(source, partial, out, expected, calls); !done)
            return std::unexpected(std::move(done.error()));
        return partial;
    }
    // Callers read AlreadyExists as "no hidden name to be had" and turn to copying in place, so
    // this reason must stay distinct from the errors of the copy itself.
    return std::unexpected(IoError::make(IoKind::AlreadyExists, fmt::format("no free temporary name in {}", shown(folder))));
}

std::string file_name_of(const fs::path& path) { return path.has_filename() ? path.filename().native() : path.native(); }

}  // namespace

// Copies to exactly `target` or fails; it tries no other name. The visible file normally appears
// by a rename once its bytes are checked. When no hidden name is free, or the volume can't rename
// without replacing, the copy is written directly under the target's name.
IoResult<void> copy_verified(const fs::path& source, const fs::path& target, const std::optional<base::Hash128>& expected,
                             const FileCalls& calls) {
    struct stat st {};
    // An early refusal that spares a useless copy. Links aren't followed, so even a dangling link
    // counts as taken. A target that appears after this point is still refused by the rename or
    // the exclusive creation.
    if (calls.stat(target, st, false) == 0) return failure(os_error(EEXIST));
    auto partial = write_partial(source, detail::folder_of(target), file_name_of(target), expected, calls);
    if (!partial) {
        if (partial.error().reason() == IoKind::AlreadyExists) return copy_in_place(source, target, expected, calls);
        return failure(std::move(partial.error()));
    }
    auto renamed = calls.rename_no_replace(*partial, target);
    if (renamed) return {};
    // The hidden copy goes whatever the reason for the failed rename. An unsupported rename
    // therefore costs a second full copy, made in place.
    calls.unlink(*partial);
    if (renamed.error().reason() == IoKind::Unsupported) return copy_in_place(source, target, expected, calls);
    return renamed;
}

// Prefers a hard link, which shares the source's data and needs no byte check, and falls back to a
// verified copy when linking fails for any reason but a taken target.
IoResult<void> link_or_copy(const fs::path& source, const fs::path& target, const FileCalls& calls) {
    struct stat own {};
    if (calls.stat(source, own, false) != 0) return failure(os_error(errno));
    // A symbolic link is copied by content, since a hard link could end up naming the link itself
    // rather than the photo.
    if (S_ISLNK(own.st_mode)) return copy_verified(source, target, std::nullopt, calls);
    if (calls.link(source, target) != 0) {
        const int err = errno;
        if (err == EEXIST) return failure(os_error(err));
        return copy_verified(source, target, std::nullopt, calls);
    }
    struct stat a {}, b {};
    if (calls.stat(source, a, true) != 0 || calls.stat(target, b, true) != 0) {
        // Saved before the unlink can change errno. The new link is removed because a failed call
        // must leave no target behind.
        const int err = errno;
        calls.unlink(target);
        return failure(os_error(err));
    }
    if (a.st_size != b.st_size) {
        calls.unlink(target);
        return failure(IoError::make(IoKind::Other, "the link doesn't match the original"));
    }
    return {};
}

// Returns the path the copy finally got, which may differ from `name` when that is taken. The
// error is a finished message for the user, and whatever was copied is removed before it is
// returned.
std::expected<fs::path, std::string> copy_new(const fs::path& source, const fs::path& folder, std::string_view name,
                                              const std::optional<base::Hash128>& expected, const FileCalls& calls) {
    const auto fail = [&](const IoError& error) {
        return std::unexpected(fmt::format("copy {}: {} (nothing was imported from it; the original is untouched)",
                                           shown(source), error.message()));
    };
    auto made = detail::make_folders(folder, calls);
    if (!made) return std::unexpected(fmt::format("{}: {}", shown(folder), made.error().message()));
    clear_stale_partials(folder, calls);

    // One checked copy, then the first free name; a name taken meanwhile costs no second copy.
    std::optional<fs::path> partial;
    auto written = write_partial(source, folder, name, expected, calls);
    // Running out of hidden names isn't fatal: `partial` stays empty and the loop below copies in
    // place. Every other error ends the import of this file.
    if (written)
        partial = std::move(*written);
    else if (written.error().reason() != IoKind::AlreadyExists)
        return fail(written.error());

    detail::NameCandidates names{std::string(name)};
    for (std::string candidate; names.next(candidate);) {
        const fs::path target = folder / candidate;
        // A candidate is passed over when the sidecar names that go with it aren't free, even if
        // the photo's own name is.
        if (!sidecar_names_free(target, {}, calls)) continue;
        IoResult<void> placed;
        if (partial) {
            placed = calls.rename_no_replace(*partial, target);
            if (!placed && placed.error().reason() == IoKind::Unsupported) {
                calls.unlink(*partial);
                partial.reset();
            }
        }
        // Reached with `partial` empty for one of two reasons: there never was one, and `placed`
        // still holds its initial success, or the rename just above proved unsupported and the
        // partial was dropped. Later candidates start with a fresh `placed` and so come straight
        // here.
        if (!partial && (placed || placed.error().reason() == IoKind::Unsupported)) {
            struct stat st {};
            placed = calls.stat(target, st, false) == 0 ? failure(os_error(EEXIST))
                                                        : copy_in_place(source, target, expected, calls);
        }
        if (!placed) {
            // Someone else has the name. The checked partial is kept and offered to the next
            // candidate.
            if (placed.error().reason() == IoKind::AlreadyExists) continue;
            if (partial) calls.unlink(*partial);
            return fail(placed.error());
        }
        // The file counts as imported only once its folder entry, and those of folders made for
        // it, are synced. If that fails, the visible copy is removed, so that a reported failure
        // leaves no photo behind.
        if (auto synced = detail::sync_new_entries(folder, *made, calls); !synced) {
            calls.unlink(target);
            return fail(synced.error());
        }
        return target;
    }
    if (partial) calls.unlink(*partial);
    return std::unexpected(fmt::format("copy {}: no free name in {}", shown(source), shown(folder)));
}

}  // namespace zorva::engine::import_move
