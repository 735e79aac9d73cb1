/*
 * Turns catalog operations and rename plans into the lists a rename works from: which SetFile
 * operations lead to given paths, which files move where, and which sidecars are involved.
 * Operations are first flattened out of nested batches and reduced to the last SetFile of each
 * photo, then filtered by path. The moves come either from a photo's current catalog path or from
 * a plan's own pair of paths, and a move between equal paths is dropped. Only the sidecar version
 * lookup touches the disk.
 */
#include "zorva/engine/files/rename/steps.h"

#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"

namespace zorva::engine::rename {

namespace {

std::optional<std::string> file_of(const catalog::model::Source& source) {
    if (const auto* file = source.as_file()) return file->path;
    return std::nullopt;
}

}  // namespace

// Gives a copy of the photo's recorded operation, and only if its source is a file whose path is
// in paths. An empty set matches nothing.
std::optional<catalog::Op> set_file_op_of(catalog::model::PhotoId id,
                                          const std::map<catalog::model::PhotoId, catalog::Op>& last_set_file,
                                          const std::set<std::string>& paths) {
    const auto found = last_set_file.find(id);
    if (found == last_set_file.end()) return std::nullopt;
    const auto* set = std::get_if<catalog::ops::SetFile>(&found->second.value);
    if (!set || paths.empty()) return std::nullopt;
    const auto source = file_of(set->source);
    if (!source || !paths.contains(*source)) return std::nullopt;
    return found->second;
}

namespace {

template <class F>
void each_set_file(const catalog::Op& op, F&& f) {
    // Batches can hold batches, so members are walked depth first, which keeps the order in which
    // they apply.
    if (const auto* batch = std::get_if<catalog::ops::Batch>(&op.value)) {
        for (const auto& member : batch->ops) each_set_file(member, f);
        return;
    }
    if (std::holds_alternative<catalog::ops::SetFile>(op.value)) f(op);
}

}  // namespace

// Only a photo's last SetFile counts. With A to x, B to y, A to z and paths {x, y}, A ends at z
// and is left out, so out gains B alone. Results are appended in the order photos first appear.
void set_file_ops_to(const catalog::Op& op, const std::set<std::string>& paths, std::vector<catalog::Op>& out) {
    std::vector<catalog::model::PhotoId> order;
    std::map<catalog::model::PhotoId, catalog::Op> last;
    each_set_file(op, [&](const catalog::Op& set) {
        const auto id = std::get<catalog::ops::SetFile>(set.value).id;
        // Has to be tested before the insert below, or no photo would ever enter order.
        if (!last.contains(id)) order.push_back(id);
        last.insert_or_assign(id, set);
    });
    for (const auto id : order)
        if (auto found = set_file_op_of(id, last, paths)) out.push_back(std::move(*found));
}

std::optional<FileMove> file_move_of(catalog::model::PhotoId id,
                                     const std::map<catalog::model::PhotoId, std::optional<std::string>>& new_paths,
                                     const catalog::Catalog& catalog, std::set<std::string>& used) {
    const auto found = new_paths.find(id);
    if (found == new_paths.end() || !found->second) return std::nullopt;
    const auto* photo = catalog.find_photo(id);
    if (!photo) return std::nullopt;
    const auto current = file_of(photo->source);
    if (!current || same_path(*current, *found->second)) return std::nullopt;
    // Two photos can share one file: the first claims its path in used and the second gets no
    // move. The claim comes last, so a photo turned away above doesn't block another.
    if (!used.insert(*current).second) return std::nullopt;
    return FileMove{*current, *found->second};
}

std::optional<FileMove> file_move_of(const RenamePlan& plan) {
    if (!plan.from_path || !plan.to_path || same_path(*plan.from_path, *plan.to_path)) return std::nullopt;
    return FileMove{*plan.from_path, *plan.to_path};
}

// If two plans start from the same path, the later one wins; plans without a from path are
// skipped.
std::map<std::string, RenamePlan> plans_by_path(std::span<const RenamePlan> plans) {
    std::map<std::string, RenamePlan> out;
    for (const auto& plan : plans)
        if (plan.from_path) out.insert_or_assign(*plan.from_path, plan);
    return out;
}

// Looks at each sidecar under its old path, so it belongs before the moves. A sidecar without a
// version still gets its entry, keeping the result in step with moves.
std::vector<std::pair<std::string, std::optional<PacketVersion>>> retained_versions(MoveFs& disk,
                                                                                   std::span<const SidecarMove> moves) {
    std::vector<std::pair<std::string, std::optional<PacketVersion>>> out;
    for (const auto& move : moves) {
        auto version = disk.packet_version(move.from);
        out.emplace_back(move.from, version ? std::optional<PacketVersion>(*version) : std::nullopt);
    }
    return out;
}

std::vector<std::string> sidecar_destinations(std::span<const SidecarMove> carried) {
    std::vector<std::string> out;
    for (const auto& move : carried) out.push_back(base::to_valid_utf8(move.to));
    return out;
}

}  // namespace zorva::engine::rename
