#pragma once
// The run handlers of the develop group, by file.

#include <nlohmann/json.hpp>

#include "zorva/develop/controls.h"
#include "zorva/engine/cmd/develop/develop.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/json/read.h"

namespace zorva::engine::cmd::develop {

// values.cpp: values, resets, the process update and section switches.
Outcome set(Session& session, const nlohmann::json& params);
Outcome adjust(Session& session, const nlohmann::json& params);
Outcome merge(Session& session, const nlohmann::json& params);
Outcome reset(Session& session, const nlohmann::json& params);
Outcome update_process(Session& session, const nlohmann::json& params);
Outcome reset_section(Session& session, const nlohmann::json& params);
Outcome reset_control(Session& session, const nlohmann::json& params);
Outcome section_enabled(Session& session, const nlohmann::json& params);

// history.cpp: versions, history moves and interactions.
Outcome version_create(Session& session, const nlohmann::json& params);
Outcome version_restore(Session& session, const nlohmann::json& params);
Outcome version_delete(Session& session, const nlohmann::json& params);
Outcome version_rename(Session& session, const nlohmann::json& params);
Outcome version_update(Session& session, const nlohmann::json& params);
Outcome history_clear(Session& session, const nlohmann::json& params);
Outcome history_restore(Session& session, const nlohmann::json& params);
Outcome history_previous(Session& session, const nlohmann::json& params);
Outcome history_next(Session& session, const nlohmann::json& params);
Outcome begin_interaction(Session& session, const nlohmann::json& params);
Outcome end_interaction(Session& session, const nlohmann::json& params);
Outcome cancel_interaction(Session& session, const nlohmann::json& params);

// looks.cpp: treatment, profiles, the point curve and HDR.
Outcome treatment(Session& session, const nlohmann::json& params);
Outcome profile(Session& session, const nlohmann::json& params);
Outcome profile_favorite(Session& session, const nlohmann::json& params);
Outcome curve(Session& session, const nlohmann::json& params);
Outcome hdr(Session& session, const nlohmann::json& params);

// estimates.cpp: settings measured from the photo's pixels.
Outcome auto_bw_mix(Session& session, const nlohmann::json& params);
Outcome auto_settings(Session& session, const nlohmann::json& params);
Outcome white_balance(Session& session, const nlohmann::json& params);
Outcome white_balance_pick(Session& session, const nlohmann::json& params);

// crop.cpp: the crop and its straightening.
Outcome crop_set(Session& session, const nlohmann::json& params);
Outcome crop_drag(Session& session, const nlohmann::json& params);
Outcome crop_straighten(Session& session, const nlohmann::json& params);
Outcome crop_auto_straighten(Session& session, const nlohmann::json& params);
Outcome crop_aspect(Session& session, const nlohmann::json& params);
Outcome crop_rotate_aspect(Session& session, const nlohmann::json& params);
Outcome crop_reset(Session& session, const nlohmann::json& params);

// upright.cpp: upright and its guides.
Outcome upright(Session& session, const nlohmann::json& params);
Outcome guides(Session& session, const nlohmann::json& params);

// transfer.cpp: copy, paste, sync, Quick Develop, matching exposures, automatic sync.
Outcome copy(Session& session, const nlohmann::json& params);
Outcome paste_previous(Session& session, const nlohmann::json& params);
Outcome paste(Session& session, const nlohmann::json& params);
Outcome sync(Session& session, const nlohmann::json& params);
Outcome quick_adjust(Session& session, const nlohmann::json& params);
Outcome match_exposure(Session& session, const nlohmann::json& params);
Outcome auto_sync(Session& session, const nlohmann::json& params);

// presets.cpp: develop presets.
Outcome preset_apply(Session& session, const nlohmann::json& params);
Outcome preset_create(Session& session, const nlohmann::json& params);
Outcome preset_delete(Session& session, const nlohmann::json& params);
Outcome preset_favorite(Session& session, const nlohmann::json& params);
Outcome preset_rename(Session& session, const nlohmann::json& params);
Outcome preset_move(Session& session, const nlohmann::json& params);
Outcome preset_update(Session& session, const nlohmann::json& params);

// The source the automatic estimates and analyses measure, and the one the editor shows.
inline constexpr Level ANALYSIS_SOURCE = Level::Preview;
inline constexpr Level EDITOR_SOURCE = Level::Thumbnail;

// The photo's pixel size as the settings turn it, each side at least 1.
std::pair<double, double> oriented_size(const catalog::model::Photo& photo, const DevelopSettings& settings);

// The single-photo path for a change that may refuse after the active photo is found: the
// change names the step, or its error is returned and nothing is stored.
using Labelled = std::expected<std::string_view, EngineError>;
using CheckedChange = std::function<Labelled(DevelopSettings&, const catalog::model::Photo&)>;
Outcome edit_checked(Session& session, std::string_view command, const CheckedChange& change);

// "mode" read by the JSON reader as a T (a name, or a one-key object naming it), `absent`
// when there is none; the reader's own report under the command's id.
template <class T>
std::expected<T, EngineError> mode_param(const nlohmann::json& params, std::string_view command, T absent) {
    const auto* value = param(params, "mode");
    if (!value) return absent;
    auto read = json::from_value<T>(*value);
    if (!read) return std::unexpected(bad(command, read.error().message()));
    return *read;
}

// A temperature or tint key.
bool is_wb_key(std::string_view key);
// White balance on the source's scale, with the as-shot values written out when the mode
// keeps the camera's white, so that a change of one of the two keeps the other.
void wb_from_source(DevelopSettings& doc, const Session& session, const catalog::model::Photo& photo);
// The crop refitted to the document's new angle from the geometry it had before.
void refit_crop(DevelopSettings& doc, const geom::crop::CropGeometry& before, const catalog::model::Photo& photo);
// The control moved by delta from its own value (its default when the document has none);
// the white balance first on the source's scale and then custom, a turned crop refitted.
void nudge(DevelopSettings& doc, std::string_view key, const zorva::develop::controls::ControlSpec& spec,
           double delta, const Session& session, const catalog::model::Photo& photo);

// Each held target's new document (none: skipped) as one develop operation, all committed
// as one step under the label; an empty batch only when commit_empty. The count built.
template <class Make>
std::expected<std::size_t, EngineError> commit_each(Session& session, const std::vector<PhotoId>& ids,
                                                    std::string_view label, bool commit_empty, Make make) {
    catalog::ops::Batch batch;
    for (const PhotoId id : ids) {
        const auto* photo = session.library.catalog.find_photo(id);
        if (!photo) continue;
        std::optional<DevelopSettings> doc = make(*photo);
        if (!doc) continue;
        if (auto op = DevelopEdits{session}.develop_op(id, std::move(*doc), label)) batch.ops.push_back(std::move(*op));
    }
    const auto count = batch.ops.size();
    if (count == 0 && !commit_empty) return 0;
    if (auto done = session.commit(label, catalog::Op(std::move(batch))); !done) {
        return std::unexpected(std::move(done.error()));
    }
    return count;
}

// The active photo the catalog holds, else "no active photo" under the command's id.
std::expected<PhotoId, EngineError> active_photo(const Session& session, std::string_view command);

// Null, or the store's error.
Outcome stored(std::expected<void, EngineError> result);

}  // namespace zorva::engine::cmd::develop
