// Moves for the import in two phases: the photo and its sidecars are placed under new names
// beside the originals; after the library is saved the originals go (finish), or the new
// names are taken back (rollback).
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "parts.h"
#include "zorva/fsx/sweep.h"
#include "zorva/base/log.h"
#include "zorva/engine/error.h"
#include "zorva/engine/import/move.h"

namespace zorva::engine::import_move {

namespace fs = std::filesystem;
using detail::os_error;
using detail::shown;

namespace {

constexpr std::string_view LOG_TARGET = "zorva_engine::import";

bool regular_file(const fs::path& path, const FileCalls& calls) {
    struct stat st {};
    return calls.stat(path, st, true) == 0 && S_ISREG(st.st_mode);
}

// A failed comparison counts as changed. The callers delete only on true, so a file that can't be
// read costs no data.
bool unchanged(const fs::path& a, const fs::path& b, const FileCalls& calls) {
    const auto equal = same_bytes(a, b, calls);
    return equal && *equal;
}

// Removes `to` only while the original still holds the same bytes: otherwise `to` may be the
// file's last name.
void take_back(const fs::path& from, const fs::path& to, const FileCalls& calls) {
    if (unchanged(from, to, calls)) {
        calls.unlink(to);
        return;
    }
    base::log::warn(LOG_TARGET, fmt::format("import: kept {}: the original {} is gone", shown(to), shown(from)));
}

}  // namespace

fs::path sidecar_beside(const fs::path& photo, const fs::path& sidecar, bool by_stem) {
    // The sidecar's own spelling of the extension is kept, without its dot, which both branches
    // put back. For the photo IMG_1-1.jpg and a sidecar ending in ".XMP", this gives IMG_1-1.XMP
    // by stem and IMG_1-1.jpg.XMP otherwise.
    auto ext = sidecar.extension().native();
    if (ext.size() > 1) ext.erase(0, 1); else ext = "xmp";
    if (by_stem) return fs::path(photo).replace_extension(ext);
    return fs::path(photo.native() + "." + ext);
}

std::expected<Placed, base::ErrorCause> place(const fs::path& source, const fs::path& folder, std::string_view name,
                                              const FileCalls& calls) {
    using base::ErrorKind;
    auto made = detail::make_folders(folder, calls);
    if (!made) return engine::failure(made.error().kind(), fmt::format("{}: {}", shown(folder), made.error().message()));
    (void)fsx::sweep_stale(folder, calls);

    // Gathered before a name is chosen, since sidecar_names_free must know which sidecars belong
    // to this photo. Equal ones already in the folder then don't rule a name out.
    const auto sidecars = sidecars_of(source, calls);
    std::vector<fs::path> own;
    for (const auto& [path, by_stem] : sidecars) own.push_back(path);

    std::optional<fs::path> chosen;
    detail::NameCandidates names{std::string(name)};
    for (std::string candidate; !chosen && names.next(candidate);) {
        const fs::path target = folder / candidate;
        if (!sidecar_names_free(target, own, calls)) continue;
        auto linked = link_or_copy(source, target, calls);
        // A name taken between the check and the link only moves the search to the next candidate;
        // another error ends it. No sidecar is placed yet, so there is nothing to roll back.
        if (linked) {
            chosen = target;
        } else if (linked.error().reason() != fsx::IoKind::AlreadyExists) {
            return engine::failure(linked.error().kind(), fmt::format("move {}: {} (the original is kept)",
                                                                      shown(source), linked.error().message()));
        }
    }
    if (!chosen)
        return engine::failure(ErrorKind::Io, fmt::format("move {}: no free name in {}", shown(source), shown(folder)));

    // From here on a failure must go through give_up. `placed` grows with each sidecar, and
    // give_up holds it by reference, so a rollback covers just what exists by then.
    Placed placed{source, *chosen, {}};
    const auto give_up = [&](ErrorKind kind, std::string message) {
        rollback(placed, calls);
        return engine::failure(kind, std::move(message));
    };
    for (const auto& [sidecar, by_stem] : sidecars) {
        const fs::path target = sidecar_beside(*chosen, sidecar, by_stem);
        struct stat st {};
        if (calls.stat(target, st, false) != 0) {
            if (auto linked = link_or_copy(sidecar, target, calls); !linked)
                return give_up(linked.error().kind(), fmt::format("move {}: {} (the original is kept)",
                                                                  shown(sidecar), linked.error().message()));
            placed.sidecars.push_back({sidecar, target, true, by_stem});
            continue;
        }
        // The name search accepted this file as equal to some sidecar of the photo, not
        // necessarily to this one, so it is compared again. Two sidecars spelled differently can
        // also lead to one target: the second finds the first there and passes only if their bytes
        // match.
        const auto equal = same_bytes(sidecar, target, calls);
        if (!equal)
            return give_up(equal.error().kind(),
                           fmt::format("{}: {} (the original is kept)", shown(target), equal.error().message()));
        if (!*equal)
            return give_up(ErrorKind::Io,
                           fmt::format("a different sidecar is already at {} (the original is kept)", shown(target)));
        // Marked as not created, so that a rollback leaves alone a file this entry didn't make.
        placed.sidecars.push_back({sidecar, target, false, by_stem});
    }
    // Success is reported only once the new names are synced; a failure here takes them all back.
    if (auto synced = detail::sync_new_entries(folder, *made, calls); !synced)
        return give_up(synced.error().kind(),
                       fmt::format("move {}: {} (the original is kept)", shown(source), synced.error().message()));
    return placed;
}

// Deletes the original, but only after comparing it with the new file once more, as either may
// have changed since place(). An error means that the original wasn't removed and the sidecars
// weren't touched; sidecars that had to stay are no error but come back in the list.
std::expected<std::vector<KeptSidecar>, base::ErrorCause> finish(const Placed& placed, const FileCalls& calls) {
    const bool both = regular_file(placed.from, calls) && regular_file(placed.to, calls);
    if (!both || !unchanged(placed.from, placed.to, calls))
        return engine::failure(both ? base::ErrorKind::Corrupt : base::ErrorKind::NotFound,
                               fmt::format("{} is missing or changed: the original is kept", shown(placed.to)));
    // The new name reaches the disk before the old one goes: a power cut in between leaves
    // both names, never neither.
    const fs::path new_folder = detail::folder_of(placed.to);
    const auto keep_original = [](const fsx::IoError& error) {
        return engine::failure(error.kind(),
                               fmt::format("could not remove the original ({}): it stays where it was", error.message()));
    };
    if (auto synced = sync_folder(calls, new_folder); !synced) return keep_original(synced.error());
    if (calls.unlink(placed.from) != 0) return keep_original(os_error(errno));
    (void)sync_folder(calls, detail::folder_of(placed.from));  // removed already; a late failure undoes nothing
    // Has to follow the unlink: the photo is gone from its old folder by now, so sibling_photo
    // can't take it for another owner of its own sidecar.
    return finish_sidecars(placed, calls);
}

// Handles each sidecar by itself: one that can't go is listed with the reason, and the loop goes
// on with the rest. The photo has already moved, so nothing is undone here.
std::vector<KeptSidecar> finish_sidecars(const Placed& placed, const FileCalls& calls) {
    std::vector<KeptSidecar> kept;
    bool removed = false;
    for (const auto& sidecar : placed.sidecars) {
        const std::string path = shown(sidecar.from);
        if (!unchanged(sidecar.from, sidecar.to, calls)) {
            kept.emplace_back(path, fmt::format("{} is missing or changed: the sidecar is kept", shown(sidecar.to)));
            continue;
        }
        // A stem sidecar may serve several photos: IMG_1.xmp belongs to IMG_1.jpg and to a raw
        // file IMG_1 beside it. While such a sibling remains, the old sidecar stays and the moved
        // photo keeps its own copy.
        if (sidecar.by_stem) {
            if (auto sibling = sibling_photo(sidecar.from, calls)) {
                kept.emplace_back(path, fmt::format("also the sidecar of {}: kept beside it", *sibling));
                continue;
            }
        }
        // Same order as for the photo: the new name is synced before the old one is removed.
        if (auto synced = sync_folder(calls, detail::folder_of(sidecar.to)); !synced) {
            kept.emplace_back(path, fmt::format("could not remove the sidecar ({})", synced.error().message()));
            continue;
        }
        if (calls.unlink(sidecar.from) != 0) {
            kept.emplace_back(path, fmt::format("could not remove the sidecar ({})", os_error(errno).message()));
            continue;
        }
        removed = true;
    }
    // The sidecars come from the photo's own folder, so one sync after the loop covers all the
    // removals. Its result is dropped, since the files are gone either way.
    if (removed) (void)sync_folder(calls, detail::folder_of(placed.from));
    return kept;
}

// Undoes place(), also when it stopped halfway. Sidecars that were there before stay, and
// take_back checks each file by itself, so one that must be kept doesn't hold up the others.
void rollback(const Placed& placed, const FileCalls& calls) {
    for (const auto& sidecar : placed.sidecars)
        if (sidecar.created) take_back(sidecar.from, sidecar.to, calls);
    take_back(placed.from, placed.to, calls);
}

}  // namespace zorva::engine::import_move
