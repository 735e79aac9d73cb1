/*
 * Moves files through rename_no_replace and turns refusals into readable messages. apply_repair
 * works through a list of sidecar moves one at a time and keeps what it achieved, while move_all
 * treats its list as a unit and undoes the finished moves when one fails.
 */
#include "zorva/engine/rename.h"

namespace zorva::engine::rename {
namespace {

std::string move_failed(const std::string& from, const std::string& to, const std::string& why) {
    return "can't move " + from + " to " + to + ": " + why;
}

}  // namespace

std::optional<std::string> SidecarMove::validate_repair(MoveFs& disk) const {
    if (!disk.exists(from)) return from + " is no longer there";
    if (disk.exists(to)) return to + " already exists";
    return std::nullopt;
}

// Each finished move leaves the list, so after a failure the list starts with the move that failed
// and the ones after it are untouched.
std::optional<std::string> apply_repair(MoveFs& disk, std::vector<SidecarMove>& moves) {
    while (!moves.empty()) {
        const auto& move = moves.front();
        if (auto moved = disk.rename_no_replace(move.from, move.to); !moved)
            return move_failed(move.from, move.to, moved.error().message());
        moves.erase(moves.begin());
    }
    return std::nullopt;
}

std::expected<void, BatchMoveError> move_all(MoveFs& disk, std::span<const FileMove> moves) {
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const auto& [source, target] = moves[i];
        auto moved = disk.rename_no_replace(source, target);
        if (moved) continue;
        // With moves A, B and C where C fails, B is undone before A; C itself was not moved and so
        // can't appear in stuck.
        BatchMoveError error{move_failed(source, target, moved.error().message()), {}, {}};
        // Back the way they came, newest first; what refuses stays where it went.
        for (std::size_t j = i; j-- > 0;) {
            const auto& [was, now] = moves[j];
            if (!disk.rename_no_replace(now, was)) error.stuck.push_back(moves[j]);
        }
        return std::unexpected(std::move(error));
    }
    return {};
}

}  // namespace zorva::engine::rename
