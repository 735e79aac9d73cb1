// Moving steps between the undo and redo stacks, and the automatic versions kept when
// the user leaves an edited photo.

#include <algorithm>

#include "zorva/catalog/dates/dates.h"
#include "zorva/engine/session.h"

namespace zorva::engine {
namespace {

// The step's catalog operation applied, with any follow-up operations folded in.
std::expected<catalog::Op, EngineError> apply_step(Session& session, UndoEntry& step) {
    auto applied = session.catalog.apply(step.inverse);
    if (!applied) return std::unexpected(std::move(applied.error()));
    if (step.follow_ops.empty()) return std::move(*applied);
    catalog::ops::Batch batch;
    if (auto* inner = std::get_if<catalog::ops::Batch>(&applied->value)) {
        batch.ops = std::move(inner->ops);
    } else {
        batch.ops.push_back(std::move(*applied));
    }
    for (auto& op : step.follow_ops) batch.ops.push_back(std::move(op));
    step.follow_ops.clear();
    return catalog::Op(std::move(batch));
}

std::expected<std::string, EngineError> move_step(Session& session, std::vector<UndoEntry>& from,
                                                  std::vector<UndoEntry>& to, const char* nothing) {
    if (from.empty()) return std::unexpected(EngineError::Failed{nothing});
    auto step = std::move(from.back());
    from.pop_back();
    auto redone = apply_step(session, step);
    if (!redone) {
        from.push_back(std::move(step));
        return std::unexpected(std::move(redone.error()));
    }
    session.queued.push_back(step.inverse);
    std::optional<FolderMove> folder;
    if (step.folder) folder = FolderMove{step.folder->to, step.folder->from};
    to.push_back({std::move(*redone), step.label, {}, std::move(folder)});
    return std::move(step.label);
}

}  // namespace

std::expected<std::string, EngineError> Session::undo_step() {
    return move_step(*this, stacks.undo, stacks.redo, "nothing to undo");
}

std::expected<std::string, EngineError> Session::redo_step() {
    return move_step(*this, stacks.redo, stacks.undo, "nothing to redo");
}

void Session::auto_version(PhotoId id) {
    const auto* photo = catalog.find_photo(id);
    if (!photo || !photo->is_edited()) return;
    if (!photo->versions.empty() && photo->versions.back().settings == photo->develop) return;

    const auto time = now();
    auto versions = photo->versions;
    versions.push_back({catalog::dates::display_time(time), time, photo->develop, true});
    const auto automatic = std::count_if(versions.begin(), versions.end(), [](const auto& v) { return v.automatic; });
    if (static_cast<std::size_t>(automatic) > AUTO_VERSION_LIMIT) {
        versions.erase(std::find_if(versions.begin(), versions.end(), [](const auto& v) { return v.automatic; }));
    }
    catalog::ops::SetVersions change{id, std::move(versions)};
    catalog::Op op(change);
    if (catalog.apply(std::move(change))) queued.push_back(std::move(op));
}

}  // namespace zorva::engine
