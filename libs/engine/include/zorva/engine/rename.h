#pragma once
// The file side of undo and redo: moving photo files, their sidecars and folders on disk
// when a step that moved them is undone or redone. The session reaches the disk through a
// MoveFs alone, so that every way a move can fail can be played through.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/rename/move_fs.h"

namespace zorva::engine::rename {

// One sidecar file move that belongs to a photo move, still to be completed on disk.
struct SidecarMove {
    std::string from;
    std::string to;
    std::optional<PacketVersion> packets;  // the sidecar's version when the move read it
    bool shared = false;                   // also another photo's sidecar: copied, not moved
    friend bool operator==(const SidecarMove&, const SidecarMove&) = default;

    // Nothing when the move still matches the files on disk, else the reason.
    std::optional<std::string> validate_repair(MoveFs& disk) const;
};

// A photo file's move: from its current path to its new one.
using FileMove = std::pair<std::string, std::string>;

// Why moving a batch of files stopped, with what it could not undo.
struct BatchMoveError {
    std::string message;
    std::vector<FileMove> stuck;         // left at their new place
    std::vector<SidecarMove> sidecars;   // sidecar moves the batch made
};

// Completes the moves, taking each completed one off the list; the reason of the first that
// cannot be completed.
std::optional<std::string> apply_repair(MoveFs& disk, std::vector<SidecarMove>& moves);

// Moves each file, never replacing one; at the first failure moves back what it had moved
// and answers what it could not.
std::expected<void, BatchMoveError> move_all(MoveFs& disk, std::span<const FileMove> moves);

// One planned rename or move of a photo's file.
struct RenamePlan {
    catalog::model::PhotoId from{};  // the photo
    std::optional<std::string> from_path, to_path;
    friend bool operator==(const RenamePlan&, const RenamePlan&) = default;
};

// One row of the file-name template help.
struct TokenHelp {
    std::string tag;
    std::vector<std::string> aliases;
    std::string meaning;
};

}  // namespace zorva::engine::rename
