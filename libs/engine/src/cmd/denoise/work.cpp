// The denoise commands that change what is made: AI Denoise on or off for one photo, queueing
// photos and cancelling their work.

#include <fmt/format.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/denoise/work.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/denoise/work.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::denoise {

namespace dn = engine::denoise;
using catalog::model::PhotoId;
using nlohmann::json;

namespace {

constexpr std::string_view TOGGLE_ID = "denoise.toggle";
constexpr std::string_view QUEUE_ID = "denoise.queue";
constexpr std::string_view LABEL = "AI Denoise";
// Starting strength for a photo switched on for the first time with no amount set. An amount of 0
// with no stored flag becomes 50, while an amount of 0 whose flag was already stored stays 0.
constexpr double FIRST_AMOUNT = 50;

std::optional<PhotoId> photo_id(const json& params) {
    const json* value = param(params, "id");
    if (!value) return std::nullopt;
    const auto number = whole_number(*value);
    return number ? std::optional(PhotoId{*number}) : std::nullopt;
}

}  // namespace

// Works in a fixed order: find the photo, settle the wanted state, commit the edit if something
// differs, then queue or cancel the work. Each refusal about the parameters or the model returns
// before anything is committed.
Outcome toggle(Session& session, const json& params) {
    PhotoId id;
    if (const json* value = param(params, "id")) {
        const auto number = whole_number(*value);
        if (!number) return std::unexpected(bad(TOGGLE_ID, "`id` must be a photo id"));
        id = PhotoId{*number};
    } else {
        const auto active = session.active();
        if (!active) return std::unexpected(bad(TOGGLE_ID, "select a raw photo"));
        id = *active;
    }
    const auto* photo = session.library.catalog.find_photo(id);
    if (!photo) return std::unexpected(bad(TOGGLE_ID, "no such photo"));
    if (!dn::candidate(*photo))
        return std::unexpected(bad(TOGGLE_ID, "AI Denoise applies to raw photos developed from their sensor data"));

    develop::settings::DevelopSettings doc = *photo->develop;
    const double amount_before = doc.enhance().denoise;
    const std::optional<bool> on_before = doc.enhance().denoise_on;
    // The flag may be unset, and then the amount decides. With no flag and an amount of 30 the
    // photo counts as on, so a call without `enabled` turns it off.
    const bool on_now = on_before ? *on_before : amount_before > 0;
    bool wanted = !on_now;
    if (const json* value = param(params, "enabled")) {
        if (!value->is_boolean()) return std::unexpected(bad(TOGGLE_ID, "`enabled` must be true or false"));
        wanted = value->get<bool>();
    }
    double amount = amount_before;
    if (wanted) {
        // Only turning on needs a finite amount and a model. Turning off skips this whole block,
        // so it still works on a photo with a NaN amount or when no model is active.
        if (!std::isfinite(amount)) return std::unexpected(bad(TOGGLE_ID, "the photo has an invalid Denoise amount"));
        // The active model is refreshed first because the next test reads
        // `session.denoise.active`.
        DenoiseWork{session}.refresh_active(true);
        if (!session.denoise.active)
            return std::unexpected(bad(TOGGLE_ID, "AI Denoise needs a model: install one in Settings > AI Denoise"));
        if (amount <= 0 && !on_before) amount = FIRST_AMOUNT;
    }
    // A NaN amount being turned off compares unequal to itself, and is written back as it is.
    const bool amount_same = amount == amount_before || (std::isnan(amount) && std::isnan(amount_before));
    // An unset flag differs from both true and false, so the first explicit choice is written even
    // when the amount stays the same. When flag and amount both match already, no commit is made.
    if (on_before != wanted || !amount_same) {
        if (auto ended = DevelopEdits{session}.end_interaction(); !ended) return std::unexpected(ended.error());
        doc.enhance().denoise = amount;
        doc.enhance().denoise_on = wanted;
        auto op = DevelopEdits{session}.develop_op(id, std::move(doc), LABEL);
        if (!op) return std::unexpected(bad(TOGGLE_ID, "no such photo"));
        if (auto committed = session.commit(LABEL, std::move(*op)); !committed)
            return std::unexpected(committed.error());
    }
    // Runs whether or not an edit was committed: asking for `enabled: true` on a photo that is
    // already on still queues it, and asking for false still cancels its work.
    if (wanted) {
        const PhotoId one[] = {id};
        DenoiseWork{session}.enqueue(one, true, false);
    } else {
        DenoiseWork{session}.cancel(id, false);
    }
    return json{{"id", id.value}, {"enabled", wanted}, {"amount", amount}};
}

// Needs an active model and a products folder before it looks at the photos. An `ids` array wins
// over `scope`; an `ids` that isn't an array is ignored and the scope, `selected` by default, is
// used.
Outcome queue(Session& session, const json& params) {
    DenoiseWork{session}.refresh_active(true);
    if (!session.denoise.active)
        return std::unexpected(bad(QUEUE_ID, "no denoise model is chosen: install one first (`denoise.models.download` "
                                             "or `denoise.models.install`)"));
    if (!DenoiseFacts{session}.products_dir())
        return std::unexpected(
            bad(QUEUE_ID, "denoise keeps its pictures in the library's folder: open a library on disk first"));

    std::vector<PhotoId> photos;
    if (const json* ids = param(params, "ids"); ids && ids->is_array()) {
        // An element that is no whole number is passed over and the others are still queued: [3,
        // "x", 5] gives photos 3 and 5.
        for (const json& element : *ids)
            if (const auto number = whole_number(element)) photos.push_back(PhotoId{*number});
    } else {
        const auto scope = str_param(params, "scope").value_or("selected");
        if (scope == "selected") {
            // The active photo goes first, and is listed twice when the selection holds it too.
            if (const auto active = session.active()) photos.push_back(*active);
            const auto& selection = session.library.view.selection;
            photos.insert(photos.end(), selection.begin(), selection.end());
        } else if (scope == "visible") {
            photos = session.visible_cloned();
        } else if (scope == "withAmount") {
            for (const auto& [id, photo] : session.library.catalog.photos())
                if (photo->develop->denoise_amount() > 0.0F) photos.push_back(id);
        } else {
            return std::unexpected(
                bad(QUEUE_ID, fmt::format("unknown scope `{}`: use selected, visible or withAmount", scope)));
        }
    }
    const json* retry = param(params, "retry");
    // Only the JSON value true asks for a retry; 1 or "true" doesn't compare equal to it.
    const std::size_t added = DenoiseWork{session}.enqueue(photos, false, retry && *retry == true);
    // Read after the enqueue, so the status takes in what was just added.
    json out = status_json(session, std::nullopt);
    out["added"] = added;
    return out;
}

Outcome cancel(Session& session, const json& params) {
    const auto photo = photo_id(params);
    // Without a photo the call means all work, with one just that photo, and a boolean `all`
    // overrides either: {} gives all, {"id": 7} gives photo 7 alone. An `all` of another type is
    // ignored.
    bool all = !photo;
    if (const json* value = param(params, "all"); value && value->is_boolean()) all = value->get<bool>();
    return json{{"cancelled", DenoiseWork{session}.cancel(photo, all)}};
}

}  // namespace zorva::engine::cmd::denoise
