#pragma once
// Moving photo files with their XMP sidecars: never replacing a file, rolling back what a
// failed move did, and recording what could not be finished (with the exact contents of the
// sidecars involved) so that it can be repaired later. Everything reaches the disk through a
// MoveFs, so that every way a move can fail can be played through.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/engine/files/rename/move_fs.h"

namespace zorva::engine::rename {

// The expected contents of one sidecar file, wherever it now lies.
struct RetainedPacket {
    std::optional<PacketVersion> version;  // none: unreadable when noted
    std::string path;
    friend bool operator==(const RetainedPacket&, const RetainedPacket&) = default;

    // Nothing when the file still holds the noted bytes, else the reason: corrupt when the
    // bytes changed, the file system's kind when it can't be read, i/o when it was unreadable
    // when noted.
    std::optional<base::ErrorCause> validate(MoveFs& disk) const;
};

// One sidecar to carry from one path to another.
struct SidecarMove {
    std::string from;
    std::string to;
    // The packets of every sidecar of the interrupted photo move; a repair waits until all of
    // them are unchanged.
    std::vector<RetainedPacket> packets;
    bool shared = false;  // also another photo's sidecar at its old place: copied, not moved
    friend bool operator==(const SidecarMove&, const SidecarMove&) = default;

    // Whether the move's source or destination is this path (or the same file, or the same
    // name in the same folder spelled differently).
    bool touches(const std::string& path, MoveFs& disk) const;
    // Whether carrying it out must copy (true) or move (false), or why it can't be done (i/o
    // when its destination is taken, else as validate says).
    std::expected<bool, base::ErrorCause> validate_repair(MoveFs& disk) const;
};

// What one sidecar step of a photo move did, so that it can be undone.
enum class SidecarStep { Moved, Copied, Kept, Removed };

// The failure of one photo move.
struct MoveError {
    std::string message;
    std::vector<SidecarMove> sidecars;  // still to be done
    bool moved = false;                 // the photo file ended at its target
};

// A photo file's move: from its current path to its new one.
using FileMove = std::pair<std::string, std::string>;

// Why moving a batch of files stopped, with what it could not undo.
struct BatchMoveError {
    std::string message;
    std::vector<FileMove> stuck;         // at their new place, could not be moved back
    std::vector<SidecarMove> sidecars;   // pending sidecar moves of all failures
};

// The key by which paths that may differ in letter case or composition are compared.
std::string rename_path_key(const std::string& path);

// Whether `to` is `from` under another spelling of its name (a volume that ignores case).
bool is_respelling(MoveFs& disk, const std::string& from, const std::string& to);

// Moves one file without replacing anything; a respelling goes through a hidden temporary
// name in the same folder.
fsx::IoResult<void> move_one(MoveFs& disk, const std::string& from, const std::string& to);

// Moves one photo file with its sidecars: completely, not at all, or with `moved` set and
// the unfinished sidecar moves listed.
std::expected<void, MoveError> move_file_with(MoveFs& disk, const std::string& from, const std::string& to);

// Moves each file in order; at the first failure moves back those already moved, newest first.
std::expected<void, BatchMoveError> move_all(MoveFs& disk, std::span<const FileMove> moves);

// The paths of the packets that are this path or the same file, in list order.
std::vector<std::string> packet_aliases(std::span<const RetainedPacket> packets, const std::string& path,
                                        MoveFs& disk);

// Moves the note of a sidecar from the places named by `aliases` to `to`; a copy keeps the old
// notes. `moved_away`, when given, is a path the move just took away, so the disk is not asked
// whether it is still there.
void advance_packets(std::vector<RetainedPacket>& packets, std::span<const std::string> aliases,
                     const std::string& to, bool copied, MoveFs& disk, const std::string* moved_away = nullptr);

// Gives every pending move its own copy of the packets and empties the given list.
void note_companions(std::vector<SidecarMove>& pending, std::vector<RetainedPacket>& packets);

// Carries out the pending move at `index` and takes it off the list; an index past the end
// does nothing. Validates first: on failure nothing changed.
std::expected<void, base::ErrorCause> apply_repair(MoveFs& disk, std::vector<SidecarMove>& moves, std::size_t index);

// Before sidecars are written at `paths`: carries out every pending move touching one of them,
// after checking all of them.
std::expected<void, base::ErrorCause> retry_sidecars_for_paths(MoveFs& disk, std::vector<SidecarMove>& moves,
                                                               std::span<const std::string> paths);

// One planned rename or move of a photo's file: its current and planned file names, and
// for a photo with a file the current and planned paths.
struct RenamePlan {
    catalog::model::PhotoId id{};
    std::string from, to;
    std::optional<std::string> from_path, to_path;
    friend bool operator==(const RenamePlan&, const RenamePlan&) = default;
};


}  // namespace zorva::engine::rename
