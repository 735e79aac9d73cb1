// The mask list's commands on one mask's properties, the selection and deleting.

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "handlers.h"
#include "zorva/develop/json_patch.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva::engine::cmd::masks {
namespace {

using Json = nlohmann::json;
namespace ds = zorva::develop::settings;

// Changes one mask's properties, the selection or the list itself. Property commands settle their
// target with mask_id, from the parameters and the current selection, and change it through
// masks_edit, which keeps the selection. Deleting goes to edit_document directly, because it
// alters the list and must choose a new selection once the edit is stored. Selecting touches only
// the session and makes no document edit.
constexpr std::string_view REFINE = "mask.refine", ADJUST = "mask.adjust", DELETE = "mask.delete",
                           DELETE_ALL = "mask.deleteAll", RENAME = "mask.rename", INVERT = "mask.invert",
                           VISIBLE = "mask.visible";

// Lets a lambda that cannot fail return the result type masks_edit expects without spelling it
// out.
std::expected<void, EngineError> edited(Mask&) { return {}; }

}  // namespace

Outcome refine(Session& s, const Json& params) {
    const auto id = mask_id(params, s.library.active_mask, REFINE);
    if (!id) return std::unexpected(id.error());
    // A missing value counts as 0 and so resets the refinement; 140 is stored as 100.
    const double value = std::clamp(number_or(params, "value", 0.0), 0.0, 100.0);
    return masks_edit(s, REFINE, *id, "Refine Edges", [&](Mask& m) {
        m.refine = value;
        return edited(m);
    });
}

Outcome adjust(Session& s, const Json& params) {
    const auto* values = param(params, "values");
    if (!values) return std::unexpected(bad(ADJUST, "missing values"));
    const Json patch = *values;
    const auto id = mask_id(params, s.library.active_mask, ADJUST);
    if (!id) return std::unexpected(id.error());
    return masks_edit(s, ADJUST, *id, "Mask Adjustment", [&](Mask& m) -> std::expected<void, EngineError> {
        // The patch is merged over the mask's present adjustments in JSON form, so fields it
        // leaves out keep their values. The result is read back before it is assigned, so a patch
        // of the wrong form fails with the mask unchanged.
        Json merged = zorva::json::to_value(m.adjust);
        zorva::develop::presets::deep_merge(merged, patch);
        auto read = zorva::json::from_value<LocalAdjustments>(merged);
        if (!read) return std::unexpected(bad(ADJUST, read.error().message()));
        // Clamped after the merge, so the ranges hold whatever the patch contained: an exposure of
        // 9 is stored as 4.
        m.adjust = clamp_local(*read);
        return {};
    });
}

// The id is not checked against the photo's masks. No usable id clears the selection, and the
// reply is null instead of the active mask.
Outcome select(Session& s, const Json& params) {
    s.library.active_mask = id_value(param(params, "id"));
    return nullptr;
}

Outcome remove(Session& s, const Json& params) {
    const auto id = mask_id(params, s.library.active_mask, DELETE);
    if (!id) return std::unexpected(id.error());
    // Stays empty when the deleted mask was the only one, which clears the selection below.
    std::optional<std::uint32_t> last;
    auto stored =
        edit_document(s, DELETE, "Delete Mask", [&](ds::DevelopSettings& doc) -> std::expected<void, EngineError> {
            const auto it =
                std::find_if(doc.masks.begin(), doc.masks.end(), [&](const Mask& m) { return m.id == *id; });
            if (it == doc.masks.end()) return std::unexpected(bad(DELETE, fmt::format("no mask {}", *id)));
            doc.masks.erase(it);
            // Read after the erase, so it names a mask that still exists. Of masks 1, 2 and 3,
            // deleting 3 selects 2 and deleting 1 selects 3, whichever was selected before.
            if (!doc.masks.empty()) last = doc.masks.back().id;
            return {};
        });
    if (!stored) return std::unexpected(std::move(stored.error()));
    s.library.active_mask = last;
    return active_reply(s);
}

Outcome remove_all(Session& s, const Json&) {
    auto stored = edit_document(s, DELETE_ALL, "Delete All Masks", [](ds::DevelopSettings& doc) {
        doc.masks.clear();
        return std::expected<void, EngineError>{};
    });
    if (!stored) return std::unexpected(std::move(stored.error()));
    // Reached only once the edit is stored; a failed one leaves the selection alone.
    s.library.active_mask.reset();
    return active_reply(s);
}

Outcome rename(Session& s, const Json& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(RENAME, "missing name"));
    const auto id = mask_id(params, s.library.active_mask, RENAME);
    if (!id) return std::unexpected(id.error());
    return masks_edit(s, RENAME, *id, "Rename Mask", [&](Mask& m) {
        m.name = std::string(*name);
        return edited(m);
    });
}

Outcome invert(Session& s, const Json& params) {
    const auto id = mask_id(params, s.library.active_mask, INVERT);
    if (!id) return std::unexpected(id.error());
    return masks_edit(s, INVERT, *id, "Invert Mask", [](Mask& m) {
        // Flips the flag of the whole mask; the inversion of its single components is separate and
        // stays.
        m.invert = !m.invert;
        return edited(m);
    });
}

Outcome visible(Session& s, const Json& params) {
    const auto id = mask_id(params, s.library.active_mask, VISIBLE);
    if (!id) return std::unexpected(id.error());
    const auto* given = param(params, "visible");
    // Only a real boolean sets the state. Anything else counts as not given and toggles, so the
    // text "true" sent for a visible mask hides it.
    const std::optional<bool> shown = given && given->is_boolean() ? std::optional(given->get<bool>()) : std::nullopt;
    return masks_edit(s, VISIBLE, *id, "Toggle Mask", [&](Mask& m) {
        m.visible = shown.value_or(!m.visible);
        return edited(m);
    });
}

}  // namespace zorva::engine::cmd::masks
