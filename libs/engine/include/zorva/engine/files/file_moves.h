#pragma once
// Renaming and moving photo files with the library: the plans, the moves with their sidecars
// as one undo step, and the record ("file-moves.pending") that lets a crash be put right on
// the next opening. Use it for one call, `FileMoves{session}.apply_rename(...)`; the record
// and the sidecar moves still to do live in the session's library.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/error.h"
#include "zorva/engine/files/rename.h"

namespace zorva::engine {

class Session;

class FileMoves {
public:
    using PhotoId = catalog::model::PhotoId;
    using PlanLabel = std::function<std::string(std::size_t)>;

    explicit FileMoves(Session& session) : session_(session) {}

    // The plans of renaming the photos by the template, numbered from `start`.
    std::vector<rename::RenamePlan> plan_rename(std::span<const PhotoId> ids, std::string_view name_template,
                                                std::uint64_t start);
    // Moves the planned files with their sidecars, then records the new names as one undo
    // step labelled by the number of photos changed; answers that number.
    std::expected<std::size_t, EngineError> apply_plans(rename::MoveFs& disk, std::span<const rename::RenamePlan> plans,
                                                        const PlanLabel& label);
    // The same labelled "Rename {n} Photo(s)".
    std::expected<std::size_t, EngineError> apply_rename(rename::MoveFs& disk,
                                                         std::span<const rename::RenamePlan> plans);
    // Points the catalog at the files of the batch that stayed at their new place: with
    // `commit_step` as an undo step of its own that keeps the failure's sidecar moves, else
    // applied and journaled without one. The failure's text with what was done, and the
    // inverses of what it applied (none with `commit_step`).
    std::pair<std::string, std::vector<catalog::Op>> follow_stuck(const catalog::Op& batch,
                                                                  const rename::BatchMoveError& error,
                                                                  bool commit_step);
    // Records the moves in "file-moves.pending" before any of them is made (nothing for an
    // in-memory library); answers the record's entry, 0 for none.
    std::expected<std::uint64_t, EngineError> note(rename::MoveFs& disk, std::span<const rename::FileMove> moves);
    std::expected<std::uint64_t, EngineError> note_folder(rename::MoveFs& disk, const std::string& from,
                                                          const std::string& to);
    // After moves: their folders synced, so that the record never outlives what it describes.
    void settle(std::span<const rename::FileMove> moves) const;
    // The same after a batch of moves on the disk, unless ending the batch synced them already.
    void settle(const rename::MoveFs& disk, std::span<const rename::FileMove> moves) const;
    // The entry's catalog changes are queued (it leaves with the next written append), or
    // nothing is left to reconcile (it leaves now).
    void finish(std::uint64_t entry, bool nothing_left);
    // On opening: puts the catalog and the disk back in agreement from a leftover record.
    void reconcile();

private:
    Session& session_;
};

// The sidecar moves left over from interrupted file moves, kept in the session (its pending
// list and the undo and redo steps'). Use it for one call,
// `SidecarRepairs{session}.repair_sidecars_with(disk)`.
class SidecarRepairs {
public:
    explicit SidecarRepairs(Session& session) : session_(session) {}

    // Checks every recorded sidecar move against the disk, then carries them all out: the
    // pending ones, then those of the undo steps and of the redo steps, oldest first.
    std::expected<void, EngineError> repair_sidecars_with(rename::MoveFs& disk);
    // Before a sidecar is written at one of the paths: refused when a recorded move or
    // retained packet there no longer matches the disk.
    std::expected<void, EngineError> validate_sidecar_packets_for_paths(std::span<const std::string> paths);
    // After the library wrote a sidecar: the retained packets of that file expect these bytes.
    void note_sidecar_write(const std::string& path, std::string_view bytes);

private:
    Session& session_;
};

}  // namespace zorva::engine
