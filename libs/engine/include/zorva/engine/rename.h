#pragma once
// The file side of undo and redo: moving photo files, their sidecars and folders on disk
// when a step that moved them is undone or redone. The session reaches the disk through
// this interface alone, so that every way a move can fail can be played through.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zorva::engine::rename {

// One sidecar file move that belongs to a photo move, still to be completed on disk.
struct SidecarMove {
    std::string from;
    std::string to;
    friend bool operator==(const SidecarMove&, const SidecarMove&) = default;
};

// A photo file's move: from its current path to its new one.
using FileMove = std::pair<std::string, std::string>;

// Why moving a batch of files stopped, with what it could not undo.
struct MoveError {
    std::string message;
    std::vector<FileMove> stuck;         // left at their new place
    std::vector<SidecarMove> sidecars;   // sidecar moves the batch made
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Nothing when the move still matches the files on disk, else the reason.
    virtual std::optional<std::string> validate_repair(const SidecarMove& move) = 0;
    // Completes the moves, taking each completed one off the list; the reason of the
    // first that cannot be completed.
    virtual std::optional<std::string> apply_repair(std::vector<SidecarMove>& moves) = 0;
    // Both set: renames or moves the folder; `to` empty: removes the empty folder `from`;
    // `from` empty: creates `to`, refused when it exists.
    virtual std::optional<std::string> folder_on_disk(const std::string& from, const std::string& to) = 0;
    // Moves each file, never replacing one; at the first failure moves back what it had
    // moved and answers what it could not.
    virtual std::expected<void, MoveError> move_all(std::span<const FileMove> moves) = 0;
};

// The real disk. Photo files move alone: their sidecars come with the sidecar support.
class RealFs final : public FileSystem {
public:
    std::optional<std::string> validate_repair(const SidecarMove& move) override;
    std::optional<std::string> apply_repair(std::vector<SidecarMove>& moves) override;
    std::optional<std::string> folder_on_disk(const std::string& from, const std::string& to) override;
    std::expected<void, MoveError> move_all(std::span<const FileMove> moves) override;
};

}  // namespace zorva::engine::rename
