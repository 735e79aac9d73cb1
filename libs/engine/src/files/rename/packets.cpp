/*
 * Keeps track of which sidecar content belongs to a partly done move, and finishes such moves
 * later. A pending SidecarMove carries packets, each a path with the version recorded for it;
 * packet_aliases finds the entries for one file and advance_packets lets their version follow it
 * to a new path. A repair checks these versions first and stops if one differs.
 * retry_sidecars_for_paths checks the moves that touch its paths before apply_repair carries out
 * the first of them.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "zorva/engine/error.h"
#include "zorva/engine/files/rename.h"

namespace zorva::engine::rename {
namespace {

namespace fs = std::filesystem;

bool listed_in(std::span<const std::string> paths, const std::string& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

std::unexpected<base::ErrorCause> taken_while_repairing(const std::string& taken, const SidecarMove& move) {
    return failure(base::ErrorKind::Io,
                   fmt::format("{} already exists while repairing {} → {}", taken, move.from, move.to));
}

// The same place: the same path or file, or the same name in the same folder spelled
// differently (a file that does not exist yet).
bool same_place(const std::string& a, const std::string& b, MoveFs& disk) {
    if (same_path(a, b) || disk.same_file(a, b)) return true;
    const fs::path pa(a), pb(b);
    // File names must match exactly here; only the folders may be spelled differently. If x and y
    // lead to one folder, x/a.xmp and y/a.xmp are the same place.
    if (pa.filename().native() != pb.filename().native()) return false;
    return same_path(pa.parent_path(), pb.parent_path()) || disk.same_file(pa.parent_path(), pb.parent_path());
}

}  // namespace

// An empty result means the content still has the recorded version. A file that was unreadable
// then or is now gives an error, not a match.
std::optional<base::ErrorCause> RetainedPacket::validate(MoveFs& disk) const {
    if (!version)
        return base::ErrorCause{
            base::ErrorKind::Io,
            fmt::format("can't verify retained XMP {}: its content was unreadable when the partial move was recorded",
                        path)};
    auto now = disk.packet_version(path);
    if (!now)
        return base::ErrorCause{now.error().kind(),
                                fmt::format("can't verify retained XMP {}: {}", path, now.error().message())};
    if (*now == *version) return std::nullopt;
    return base::ErrorCause{
        base::ErrorKind::Corrupt,
        fmt::format("retained XMP {} changed since the partial move; packet ownership must be resolved before retrying",
                    path)};
}

// Call this before the file moves, while `path` still leads to it. The result holds copies of the
// paths, so it stays valid while advance_packets edits the list.
std::vector<std::string> packet_aliases(std::span<const RetainedPacket> packets, const std::string& path,
                                        MoveFs& disk) {
    std::vector<std::string> out;
    for (const auto& packet : packets)
        if (same_path(packet.path, path) || disk.same_file(packet.path, path)) out.push_back(packet.path);
    return out;
}

void advance_packets(std::vector<RetainedPacket>& packets, std::span<const std::string> aliases,
                     const std::string& to, bool copied, MoveFs& disk, const std::string* moved_away) {
    const auto first = std::find_if(packets.begin(), packets.end(),
                                    [&](const RetainedPacket& p) { return listed_in(aliases, p.path); });
    // No entry for this file, so there is no version to carry on.
    if (first == packets.end()) return;
    // Copied out first, because the erase below would invalidate `first`.
    const auto version = first->version;
    const auto gone = [&](const RetainedPacket& p) {
        return (moved_away && *moved_away == p.path) || !disk.is_file(p.path);
    };
    // After a copy the old entries stay. After a move only names that are gone lose theirs:
    // another hard link still holds the content and keeps its entry.
    if (!copied) std::erase_if(packets, [&](const RetainedPacket& p) { return listed_in(aliases, p.path) && gone(p); });
    if (std::any_of(packets.begin(), packets.end(), [&](const RetainedPacket& p) { return same_path(p.path, to); }))
        return;
    packets.push_back({version, to});
}

void note_companions(std::vector<SidecarMove>& pending, std::vector<RetainedPacket>& packets) {
    // Each pending move gets the whole set, not just its own sidecar, so a change to one of them
    // holds up every repair of the group.
    for (auto& move : pending) move.packets = packets;
    packets.clear();
}

bool SidecarMove::touches(const std::string& path, MoveFs& disk) const {
    return same_place(from, path, disk) || same_place(to, path, disk);
}

// The value says how to carry out the move: true to copy and keep the source, false to move it.
std::expected<bool, base::ErrorCause> SidecarMove::validate_repair(MoveFs& disk) const {
    for (const auto& packet : packets)
        if (auto changed = packet.validate(disk)) return std::unexpected(std::move(*changed));
    if (shared) {
        if (disk.exists(to)) return taken_while_repairing(to, *this);
        return true;
    }
    // Must come before the look at `to`, which exists for a respelling because it is the file
    // itself.
    if (is_respelling(disk, from, to)) return false;
    // A photo that still uses the stem sidecar turns the move into a copy, even if it was not
    // shared when recorded.
    const bool copy = disk.stem_sibling(from).has_value();
    if (disk.exists(to)) return taken_while_repairing(to, *this);
    return copy;
}

std::expected<void, base::ErrorCause> apply_repair(MoveFs& disk, std::vector<SidecarMove>& moves, std::size_t index) {
    if (index >= moves.size()) return {};
    // A copy, because the steps below edit the packets of the listed moves, this one included, and
    // then erase its element.
    const SidecarMove move = moves[index];
    auto copy = move.validate_repair(disk);
    if (!copy) return std::unexpected(std::move(copy.error()));
    const auto aliases = packet_aliases(move.packets, move.from, disk);
    auto done = *copy ? disk.copy_no_replace(move.from, move.to) : move_one(disk, move.from, move.to);
    if (!done)
        return failure(done.error().kind(), fmt::format("rename {} → {}: {}", move.from, move.to, done.error().message()));
    // Each move has its own packet list. One left behind would make a later validate look for the
    // sidecar at its old path.
    for (auto& other : moves) advance_packets(other.packets, aliases, move.to, *copy, disk);
    moves.erase(moves.begin() + static_cast<std::ptrdiff_t>(index));
    return {};
}

std::expected<void, base::ErrorCause> retry_sidecars_for_paths(MoveFs& disk, std::vector<SidecarMove>& moves,
                                                               std::span<const std::string> paths) {
    const auto touched = [&](const SidecarMove& move) {
        return std::any_of(paths.begin(), paths.end(), [&](const std::string& p) { return move.touches(p, disk); });
    };
    // All touched moves are checked before the first is applied, so a conflict visible now leaves
    // the disk unchanged.
    for (const auto& move : moves)
        if (touched(move))
            if (auto checked = move.validate_repair(disk); !checked) return std::unexpected(std::move(checked.error()));
    std::size_t i = 0;
    while (i < moves.size()) {
        const auto& move = moves[i];
        if (!touched(move)) {
            ++i;
            continue;
        }
        for (const auto& path : paths) {
            // An existing path that is neither end of the move nor a recorded packet is another
            // file, and stops the retry.
            if (!disk.exists(path) || disk.same_file(path, move.from) || disk.same_file(path, move.to)) continue;
            const bool noted = std::any_of(move.packets.begin(), move.packets.end(),
                                           [&](const RetainedPacket& p) { return disk.same_file(path, p.path); });
            if (!noted) return taken_while_repairing(path, move);
        }
        // Success erases element i, so i stays and the next move slides into its place.
        if (auto done = apply_repair(disk, moves, i); !done) return done;
    }
    return {};
}

}  // namespace zorva::engine::rename
