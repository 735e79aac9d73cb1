#include "zorva/engine/rename.h"

#include <filesystem>
#include <system_error>

#include "zorva/fsx/rename.h"

namespace zorva::engine::rename {
namespace {

namespace fs = std::filesystem;

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

std::string move_failed(const std::string& from, const std::string& to, const std::string& why) {
    return "can't move " + from + " to " + to + ": " + why;
}

}  // namespace

std::optional<std::string> RealFs::validate_repair(const SidecarMove& move) {
    if (!exists(move.from)) return move.from + " is no longer there";
    if (exists(move.to)) return move.to + " already exists";
    return std::nullopt;
}

std::optional<std::string> RealFs::apply_repair(std::vector<SidecarMove>& moves) {
    while (!moves.empty()) {
        const auto& move = moves.front();
        if (auto moved = fsx::rename_no_replace(move.from, move.to); !moved)
            return move_failed(move.from, move.to, moved.error().message());
        moves.erase(moves.begin());
    }
    return std::nullopt;
}

std::optional<std::string> RealFs::folder_on_disk(const std::string& from, const std::string& to) {
    std::error_code ec;
    if (from.empty()) {
        if (exists(to)) return to + " already exists";
        if (!fs::create_directories(to, ec) && ec) return "can't create " + to + ": " + ec.message();
        return std::nullopt;
    }
    if (to.empty()) {
        if (!fs::is_directory(fs::symlink_status(from, ec))) return from + " is not a folder";
        if (!fs::remove(from, ec) && ec) return "can't remove " + from + ": " + ec.message();
        return std::nullopt;
    }
    if (auto moved = fsx::rename_no_replace(from, to); !moved) return move_failed(from, to, moved.error().message());
    return std::nullopt;
}

std::expected<void, MoveError> RealFs::move_all(std::span<const FileMove> moves) {
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const auto& [source, target] = moves[i];
        auto moved = fsx::rename_no_replace(source, target);
        if (moved) continue;
        MoveError error{move_failed(source, target, moved.error().message()), {}, {}};
        // Back the way they came, newest first; what refuses stays where it went.
        for (std::size_t j = i; j-- > 0;) {
            const auto& [was, now] = moves[j];
            if (!fsx::rename_no_replace(now, was)) error.stuck.push_back(moves[j]);
        }
        return std::unexpected(std::move(error));
    }
    return {};
}

}  // namespace zorva::engine::rename
