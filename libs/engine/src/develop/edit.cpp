// Develop-settings changes: one undo step with one history step each, slider drags that
// become one step when they end, automatic sync to the other selected photos, and the
// automatic versions kept when the user leaves an edited photo.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "zorva/catalog/dates/dates.h"
#include "zorva/develop/presets.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/session.h"

namespace zorva::engine {
namespace {

namespace ops = catalog::ops;
using catalog::model::SharedSettings;
using develop::settings::DevelopSettings;

// Going to a history step or restoring a version is never carried to other photos.
bool never_synced(std::string_view label) { return label.starts_with("History:") || label.starts_with("Restore "); }

// Members of the document that belong to one photo alone.
constexpr const char* PHOTO_OWN[] = {"spots", "red_eye", "version", "process"};

}  // namespace

// An interaction still open is ended first, so its change gets its own step; if that fails, no new
// one starts. The settings and edit time saved here are what ending and cancelling go back to.
std::expected<void, EngineError> DevelopEdits::begin_interaction(std::string_view label) {
    if (session_.library.interaction) {
        if (auto ended = end_interaction(); !ended) return ended;
    }
    const auto id = session_.active();
    if (!id) return std::unexpected(EngineError::Failed{"no active photo"});
    const auto* photo = session_.library.catalog.find_photo(*id);
    session_.library.interaction = Interaction{std::string(label), photo->develop, *id, photo->edited};
    return {};
}

// Puts the interaction's photo back to its start, outside the journal and the stacks.
std::expected<void, EngineError> DevelopEdits::restore_start(const Interaction& open) {
    auto restored = session_.library.catalog.apply(ops::SetDevelop{open.photo, open.start, open.label, open.start_edited});
    if (!restored) return std::unexpected(std::move(restored.error()));
    return {};
}

// Turns a whole drag into one step: the photo is put back to its start, then the final settings go
// through set_develop as a single change. A drag from 0 over 0.3 to 0.7 is recorded as 0 to 0.7.
std::expected<void, EngineError> DevelopEdits::end_interaction() {
    if (!session_.library.interaction) return {};
    const auto open = std::move(*session_.library.interaction);
    // Must be cleared before set_develop runs below, which would otherwise take its
    // open-interaction path and record nothing.
    session_.library.interaction.reset();
    const auto* photo = session_.library.catalog.find_photo(open.photo);
    if (!photo) return {};
    if (photo->develop == open.start) {
        // Nothing to record; the edit time the drag stamped in memory goes back too.
        if (photo->edited != open.start_edited) return restore_start(open);
        return {};
    }
    // Copied before the restore, which overwrites the photo's settings with the starting ones.
    auto current = *photo->develop;
    if (auto restored = restore_start(open); !restored) return restored;
    return set_develop(open.photo, std::move(current), open.label);
}

// Leaves no undo or history step, since the drag's changes were only applied to the catalogue and
// never committed.
std::expected<void, EngineError> DevelopEdits::cancel_interaction() {
    if (!session_.library.interaction) return {};
    const auto open = std::move(*session_.library.interaction);
    session_.library.interaction.reset();
    return restore_start(open);
}

// Two paths: during an interaction on this photo the settings are applied at once without a step,
// otherwise they are committed with history and, if due, synced to the rest of the selection.
// Cleaning comes first so that the difference sent to other photos is taken from the cleaned
// values.
std::expected<void, EngineError> DevelopEdits::set_develop(PhotoId id, DevelopSettings settings, std::string_view label) {
    settings.sanitize();
    const auto time = session_.now();
    // Only the photo being dragged takes this path; a change to another photo meanwhile is
    // committed as usual.
    if (session_.library.interaction && session_.library.interaction->photo == id) {
        auto applied =
            session_.library.catalog.apply(ops::SetDevelop{id, SharedSettings(std::move(settings)), std::string(label), time});
        if (!applied) return std::unexpected(std::move(applied.error()));
        return {};
    }
    const auto* photo = session_.library.catalog.find_photo(id);
    if (!photo) return std::unexpected(catalog::CatalogError::no_such_photo(id));
    std::optional<nlohmann::json> further_delta;
    if (session_.auto_sync && session_.library.view.active == id && session_.library.view.selection.size() >= 2 && !never_synced(label)) {
        // Only what this edit changed is carried over, so the other photos keep their own values
        // elsewhere. This has to happen before settings is moved into develop_op.
        further_delta = json_delta(photo->develop->to_json(), settings.to_json());
        if (further_delta && further_delta->is_object()) {
            for (const char* key : PHOTO_OWN) further_delta->erase(key);
            // An edit that touched only members such as spots leaves nothing to sync, and the
            // photo is then committed alone.
            if (further_delta->empty()) further_delta.reset();
        }
    }
    auto op = develop_op(id, std::move(settings), label);
    if (!op) return std::unexpected(catalog::CatalogError::no_such_photo(id));
    if (!further_delta) return session_.commit(label, std::move(*op));
    auto further = auto_sync_ops(id, *further_delta, label);
    if (further.empty()) return session_.commit(label, std::move(*op));
    // All photos go into one batch, so a single undo takes back the edit together with its synced
    // copies.
    ops::Batch batch;
    batch.ops.push_back(std::move(*op));
    for (auto& f : further) batch.ops.push_back(std::move(f));
    return session_.commit(label, catalog::Op(std::move(batch)));
}

// Builds operations without applying them. Photos that are gone, refuse the partial settings or
// would not change are left out, so they get no empty history step.
std::vector<catalog::Op> DevelopEdits::auto_sync_ops(PhotoId edited, const nlohmann::json& delta, std::string_view label) {
    std::vector<catalog::Op> out;
    for (PhotoId id : session_.library.view.selection) {
        if (id == edited) continue;
        const auto* photo = session_.library.catalog.find_photo(id);
        if (!photo) continue;
        auto synced = develop::presets::apply_partial(*photo->develop, delta, 1.0);
        if (!synced || *synced == *photo->develop) continue;
        if (auto op = develop_op(id, std::move(*synced), label)) out.push_back(std::move(*op));
    }
    return out;
}

std::optional<catalog::Op> DevelopEdits::develop_op(PhotoId id, DevelopSettings settings, std::string_view label) {
    if (!session_.library.catalog.find_photo(id)) return std::nullopt;
    // Needed here as well, because auto_sync_ops passes in merged settings that have not been
    // cleaned.
    settings.sanitize();
    const SharedSettings shared(std::move(settings));
    ops::Batch batch;
    batch.ops.push_back(ops::SetDevelop{id, shared, std::string(label), session_.now()});
    // The history step holds the same settings object as the change before it, so the two cannot
    // differ.
    batch.ops.push_back(ops::PushHistory{id, {std::string(label), shared}});
    return catalog::Op(std::move(batch));
}

std::optional<SharedSettings> DevelopReads::develop_of(PhotoId id) const {
    const auto* photo = session_.library.catalog.find_photo(id);
    if (!photo) return std::nullopt;
    return photo->develop;
}

// Does nothing for an unedited photo or while a drag is open, when the settings are not final.
// Only the newest version is compared, so returning to the settings of an older one does add a new
// version.
void DevelopEdits::auto_version(PhotoId id) {
    const auto* photo = session_.library.catalog.find_photo(id);
    if (!photo || !photo->is_edited() || session_.library.interaction) return;
    if (!photo->versions.empty() && photo->versions.back().settings == photo->develop) return;

    const auto time = session_.now();
    auto versions = photo->versions;
    versions.push_back({catalog::dates::display_time(time), time, photo->develop, true});
    const auto automatic = std::count_if(versions.begin(), versions.end(), [](const auto& v) { return v.automatic; });
    // Only automatic versions count towards the limit, and only they are dropped. New ones go to
    // the back, so the first automatic one found is the oldest. With the limit already reached,
    // the addition makes one too many and this single removal restores it.
    if (static_cast<std::size_t>(automatic) > Session::AUTO_VERSION_LIMIT) {
        versions.erase(std::find_if(versions.begin(), versions.end(), [](const auto& v) { return v.automatic; }));
    }
    ops::SetVersions change{id, std::move(versions)};
    // The operation is copied before change is moved into apply, and queued only if applying
    // worked. It bypasses commit, so keeping a version is not made a step of its own there.
    catalog::Op op(change);
    if (session_.library.catalog.apply(std::move(change))) session_.library.queued.push_back(std::move(op));
}

}  // namespace zorva::engine
