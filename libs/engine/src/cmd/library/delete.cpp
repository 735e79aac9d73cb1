// Deleting in two stages: photos marked deleted (shown only in Recently Deleted, all their
// data kept) and restored, or removed from the catalog for good. No file is touched.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "library.h"
#include "zorva/catalog/model/photo_id_set.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::library {
namespace {

using Json = nlohmann::json;
namespace ops = catalog::ops;

// Marks photos deleted, restores them or removes them for good, each as one commit, and then
// repairs the selection. The two deleting commands copy the visible list before they commit,
// because select_after_deletion needs the old order to find a neighbour of the photo that
// vanished. Restoring leaves the selection alone.
std::vector<catalog::Op> set_deleted_ops(std::span<const PhotoId> ids, bool deleted) {
    return for_targets(ids, [deleted](PhotoId id) { return ops::SetDeleted{id, deleted}; });
}

}  // namespace

std::expected<std::size_t, EngineError> mark_deleted(Session& s, std::span<const PhotoId> ids,
                                                     std::string_view label) {
    // No targets means no commit, and so no empty undo step.
    if (ids.empty()) return 0;
    std::vector<catalog::Op> changes = set_deleted_ops(ids, true);
    // Leaving the stacks goes into the same batch as the deletion marks, so one undo takes back
    // both.
    for (auto& op : s.library.catalog.remove_from_stacks_ops(ids)) changes.push_back(std::move(op));
    if (auto done = s.commit(label, catalog::Op(ops::Batch{std::move(changes)})); !done)
        return std::unexpected(std::move(done.error()));
    return ids.size();
}

// Call it after the commit, with the view's order from before it. The active photo stays if it is
// still shown; failing that, the first surviving selected photo takes over, and only then a
// neighbour.
void select_after_deletion(Session& s, std::span<const PhotoId> before) {
    auto& view = s.library.view;
    std::optional<std::size_t> was_at;
    if (view.active) {
        const auto at = std::find(before.begin(), before.end(), *view.active);
        if (at != before.end()) was_at = static_cast<std::size_t>(at - before.begin());
    }
    const catalog::model::PhotoIdSet shown(s.visible());
    std::erase_if(view.selection, [&](PhotoId id) { return !shown.contains(id); });
    if (view.active && shown.contains(*view.active)) return;
    if (!view.selection.empty()) {
        view.active = view.selection.front();
        return;
    }
    view.active.reset();
    // An active photo that was not in the old view has no neighbours there, so nothing is
    // selected.
    if (!was_at) return;
    // The photo that followed the one looked at, else the nearest one before it.
    std::optional<PhotoId> next;
    // With A B C D before and C active, deleting C selects D; deleting C and D selects B.
    for (std::size_t i = *was_at; i < before.size() && !next; ++i)
        if (shown.contains(before[i])) next = before[i];
    // The test decrements after comparing, so the body runs from the index just before the old
    // place down to 0 without wrapping the unsigned counter.
    for (std::size_t i = *was_at; i-- > 0 && !next;)
        if (shown.contains(before[i])) next = before[i];
    if (!next) return;
    view.selection = {*next};
    view.active = next;
}

Outcome delete_photos(Session& s, const Json& params) {
    const std::vector<PhotoId> before = s.visible_cloned();
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    if (auto marked = mark_deleted(s, *targets, "Delete"); !marked) return std::unexpected(std::move(marked.error()));
    select_after_deletion(s, before);
    // Counts the targets, including any that were already marked deleted.
    return Json{{"changed", targets->size()}};
}

Outcome restore(Session& s, const Json& params) {
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    if (!targets->empty()) {
        if (auto done = s.commit("Restore", catalog::Op(ops::Batch{set_deleted_ops(*targets, false)})); !done)
            return std::unexpected(std::move(done.error()));
    }
    return Json{{"changed", targets->size()}};
}

Outcome delete_permanently(Session& s, const Json& params) {
    const std::vector<PhotoId> before = s.visible_cloned();
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    // The operations are worked out while the photos are still in the catalog, then committed as
    // one batch.
    auto removal = s.library.catalog.delete_photos_permanently_ops(*targets);
    if (auto done = s.commit("Delete Permanently", std::move(removal.batch)); !done)
        return std::unexpected(std::move(done.error()));
    select_after_deletion(s, before);
    return Json{{"deleted", targets->size()}};
}

}  // namespace zorva::engine::cmd::library
