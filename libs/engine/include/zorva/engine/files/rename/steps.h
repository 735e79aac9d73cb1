#pragma once
// The per-item steps of renaming and moving photo files: the file-setting operations and the
// file moves they imply, plans by path, and the sidecar records kept while a photo moves.

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/catalog/ops/op.h"
#include "zorva/engine/files/rename.h"

namespace zorva::catalog {
class Catalog;
}

namespace zorva::engine::rename {

// The last file-setting operation recorded for the photo, when it names one of `paths`.
std::optional<catalog::Op> set_file_op_of(catalog::model::PhotoId id,
                                          const std::map<catalog::model::PhotoId, catalog::Op>& last_set_file,
                                          const std::set<std::string>& paths);

// Appends to `out` the last file-setting operation of each photo in the operation (batches
// opened), in the order the photos first appear, that points the photo at one of `paths`.
void set_file_ops_to(const catalog::Op& op, const std::set<std::string>& paths, std::vector<catalog::Op>& out);

// The photo's move to the new path recorded for it, unless it has no file, is there already,
// or its old path already gave a move (added to `used`).
std::optional<FileMove> file_move_of(catalog::model::PhotoId id,
                                     const std::map<catalog::model::PhotoId, std::optional<std::string>>& new_paths,
                                     const catalog::Catalog& catalog, std::set<std::string>& used);

// A plan's move, when it has both paths and they differ.
std::optional<FileMove> file_move_of(const RenamePlan& plan);

// The plans by their old path, a later one replacing an earlier; plans without one left out.
std::map<std::string, RenamePlan> plans_by_path(std::span<const RenamePlan> plans);

// Each sidecar's path before the move with its version on the disk (none when unreadable).
std::vector<std::pair<std::string, std::optional<PacketVersion>>> retained_versions(MoveFs& disk,
                                                                                   std::span<const SidecarMove> moves);

// Where the carried-out sidecar moves put each sidecar, as text.
std::vector<std::string> sidecar_destinations(std::span<const SidecarMove> carried);

}  // namespace zorva::engine::rename
