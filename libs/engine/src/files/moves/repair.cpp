// The sidecar moves left over from interrupted file moves: checked before anything is
// written over them, kept current with the library's own writes, and carried out before the
// next move.

#include "zorva/engine/files/file_moves.h"
#include "zorva/engine/session.h"

namespace zorva::engine {
namespace {

EngineError repair_failure(base::ErrorCause cause) { return EngineError::failed(std::move(cause.message), cause.kind); }

// Every recorded list: the pending moves, then the undo steps' and the redo steps', oldest first.
template <class F>
void each_list(Session& s, F&& f) {
    // The callback returns false to stop the whole walk, including the lists not reached yet.
    if (!f(s.pending_sidecars)) return;
    for (auto* stack : {&s.library.stacks.undo, &s.library.stacks.redo})
        for (auto& step : *stack)
            if (!f(step.sidecars)) return;
}

// Stops at the first move that doesn't check out and only reads, so a failure leaves the lists as
// they were.
std::expected<void, EngineError> validate_all(rename::MoveFs& disk, const std::vector<rename::SidecarMove>& moves) {
    for (const auto& move : moves)
        if (auto checked = move.validate_repair(disk); !checked) return std::unexpected(repair_failure(checked.error()));
    return {};
}

}  // namespace

// Goes over the lists twice. The first pass checks every list before anything is carried out, so a
// mismatch in the last redo step stops the repair before the first pending move runs.
std::expected<void, EngineError> SidecarRepairs::repair_sidecars_with(rename::MoveFs& disk) {
    std::expected<void, EngineError> result;
    each_list(session_, [&](std::vector<rename::SidecarMove>& moves) {
        result = validate_all(disk, moves);
        return result.has_value();
    });
    if (!result) return result;
    each_list(session_, [&](std::vector<rename::SidecarMove>& moves) {
        if (moves.empty()) return true;
        // Checked again right before use, since repairs of the earlier lists may have changed
        // files this one names.
        result = validate_all(disk, moves);
        // Each success takes a move off the list, so index 0 is always the next one. On failure
        // the moves not done yet stay recorded for a later try.
        while (result && !moves.empty())
            if (auto done = rename::apply_repair(disk, moves, 0); !done) result = std::unexpected(repair_failure(done.error()));
        return result.has_value();
    });
    return result;
}

// Looks only at recorded moves that concern the given paths, so a changed sidecar elsewhere
// doesn't block a write here.
std::expected<void, EngineError> SidecarRepairs::validate_sidecar_packets_for_paths(std::span<const std::string> paths) {
    rename::RealFs disk;
    std::expected<void, EngineError> result;
    each_list(session_, [&](std::vector<rename::SidecarMove>& moves) {
        for (const auto& move : moves) {
            const bool touched =
                std::any_of(paths.begin(), paths.end(), [&](const std::string& p) { return move.touches(p, disk); });
            if (touched) {
                // A path the move itself touches needs the whole move checked, which makes the
                // packet loop below unnecessary for it.
                if (auto checked = move.validate_repair(disk); !checked) {
                    result = std::unexpected(repair_failure(checked.error()));
                    return false;
                }
                continue;
            }
            // Otherwise only the packets that are the very file to be written are compared with
            // their recorded version.
            for (const auto& packet : move.packets) {
                const bool same = std::any_of(paths.begin(), paths.end(),
                                              [&](const std::string& p) { return disk.same_file(packet.path, p); });
                if (!same) continue;
                if (auto changed = packet.validate(disk)) {
                    result = std::unexpected(repair_failure(std::move(*changed)));
                    return false;
                }
            }
        }
        return true;
    });
    return result;
}

// Without this update the library's own write would look like a foreign change at the next check
// and block the repair. All lists are visited, because several steps can record the same file.
void SidecarRepairs::note_sidecar_write(const std::string& path, std::string_view bytes) {
    rename::RealFs disk;
    const rename::PacketVersion version{base::hash_bytes(bytes), bytes.size()};
    each_list(session_, [&](std::vector<rename::SidecarMove>& moves) {
        for (auto& move : moves)
            for (auto& packet : move.packets)
                if (disk.same_file(packet.path, path)) packet.version = version;
        return true;
    });
}

}  // namespace zorva::engine
