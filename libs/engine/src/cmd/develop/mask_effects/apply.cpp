// Listing the presets and putting one on masks: of the active photo, and of the same names on
// the other selected photos in one undo step.

#include <fmt/format.h>

#include <algorithm>

#include "handlers.h"
#include "params.h"
#include "zorva/engine/cmd/develop/masks.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/json/write.h"

namespace zorva::engine::cmd::mask_effects {
namespace {

namespace ds = zorva::develop::settings;
// Applies a stored preset in stages: the preset, the active photo and the target masks are settled
// first, then copies of the develop settings are changed, and only then is anything committed.
// Target ids belong to the active photo, so other selected photos are matched by the names of the
// target masks instead. After the commit the preset may be remembered for the tool kinds of those
// masks, and the preferences are saved.
constexpr std::string_view APPLY = "mask.applyEffect";

// An own copy that the caller may change freely; a photo without develop settings starts from the
// defaults.
ds::DevelopSettings settings_of(const Session& s, PhotoId photo) {
    const auto current = DevelopReads{s}.develop_of(photo);
    return current ? ds::DevelopSettings(**current) : ds::DevelopSettings::defaults();
}

// The target ids among the active photo's masks.
std::expected<std::vector<std::uint32_t>, EngineError> targets_of(const Session& s, const Json& params,
                                                                  const ds::DevelopSettings& doc) {
    // `all` set to true comes before `ids`, and the selected mask is used only when neither
    // applies. Entries of `ids` that are not ids are skipped, but a list that leaves nothing is an
    // error and does not fall back to the selected mask.
    std::vector<std::uint32_t> ids;
    if (const auto* all = param(params, "all"); all && all->is_boolean() && all->get<bool>()) {
        for (const auto& m : doc.masks) ids.push_back(m.id);
    } else if (const auto* list = param(params, "ids"); list && list->is_array()) {
        for (const auto& v : *list)
            if (const auto id = masks::id_value(&v)) ids.push_back(*id);
    } else {
        auto mask = selected_mask(s, params, APPLY);
        if (!mask) return std::unexpected(std::move(mask.error()));
        ids.push_back(mask->id);
    }
    if (ids.empty()) return std::unexpected(bad(APPLY, "no masks to apply the effect to"));
    // One id that the photo does not have refuses the whole request, before any mask is touched.
    for (const std::uint32_t id : ids)
        if (std::ranges::none_of(doc.masks, [&](const ds::Mask& m) { return m.id == id; }))
            return std::unexpected(bad(APPLY, fmt::format("no mask {}", id)));
    return ids;
}

// The effect is given the mask's present adjustment to work from, and the result goes through
// clamp_local before it is stored.
void put_on(ds::Mask& mask, const MaskEffect& effect) { mask.adjust = masks::clamp_local(effect.apply(mask.adjust)); }

}  // namespace

Outcome list(Session& s, const Json&) { return listing(s); }

Outcome apply_effect(Session& s, const Json& params) {
    auto name = name_of(params, "name", APPLY);
    if (!name) return std::unexpected(std::move(name.error()));
    const auto index = effect_index(s, *name, APPLY);
    if (!index) return std::unexpected(index.error());
    // Held by value, since its name and brush are still needed after the commit and the change to
    // the preferences.
    const MaskEffect effect = s.library.prefs.mask_effects[*index];
    const auto active = s.active();
    if (!active) return std::unexpected(bad(APPLY, "no active photo"));

    ds::DevelopSettings doc = settings_of(s, *active);
    const auto ids = targets_of(s, params, doc);
    if (!ids) return std::unexpected(ids.error());
    const std::string label = fmt::format("Mask Effect: {}", effect.name);

    // Collected while the effect is put on: the names find the masks on other photos, the tools
    // say which defaults to remember. A mask without a tool kind leaves an empty entry that is
    // skipped later.
    std::vector<std::string> names;
    std::vector<std::optional<std::string>> tools;
    for (auto& m : doc.masks)
        if (std::ranges::find(*ids, m.id) != ids->end()) {
            names.push_back(m.name);
            const auto tool = mask_tool(m);
            tools.push_back(tool ? std::optional<std::string>(*tool) : std::nullopt);
            put_on(m, effect);
        }

    std::vector<std::pair<PhotoId, ds::DevelopSettings>> others;
    if (const auto photos = str_param(params, "photos"); photos && *photos == "selected")
        for (const PhotoId id : s.selected()) {
            // The active photo is already handled in `doc`; an id that the catalog does not hold
            // is passed over.
            if (id == *active || !s.library.catalog.find_photo(id)) continue;
            // One matching name is enough, and it selects every mask that bears it. With targets
            // "Sky" and "Face", a photo with two masks named "Sky" gets the effect on both.
            const auto named = [&](const ds::Mask& m) {
                return std::ranges::any_of(names, [&](const std::string& n) { return same_text(n, m.name); });
            };
            // Only a photo with such a mask is copied: a large selection mostly has none.
            const auto current = DevelopReads{s}.develop_of(id);
            if (!current || std::ranges::none_of((**current).masks, named)) continue;
            ds::DevelopSettings other(**current);
            for (auto& m : other.masks)
                if (named(m)) put_on(m, effect);
            others.emplace_back(id, std::move(other));
        }

    // With other photos involved, the edits go into one batch under one label, so a single commit
    // covers them. Without any, the active photo takes the ordinary set_develop path. Either way
    // `doc` is moved from and must not be read afterwards.
    if (!others.empty()) {
        catalog::ops::Batch batch;
        if (auto op = DevelopEdits{s}.develop_op(*active, std::move(doc), label)) batch.ops.push_back(std::move(*op));
        for (auto& [id, settings] : others)
            if (auto op = DevelopEdits{s}.develop_op(id, std::move(settings), label)) batch.ops.push_back(std::move(*op));
        if (auto done = s.commit(label, catalog::Op(std::move(batch))); !done) return std::unexpected(std::move(done.error()));
    } else if (auto done = DevelopEdits{s}.set_develop(*active, std::move(doc), label); !done) {
        return std::unexpected(std::move(done.error()));
    }

    // Remembering is the default: only a boolean false turns it off, so a missing value or one of
    // another type still updates the tool defaults.
    const auto* remember = param(params, "remember");
    if (!(remember && remember->is_boolean() && !remember->get<bool>()))
        for (const auto& tool : tools)
            if (tool) s.library.prefs.mask_tool_effects[*tool] = effect.name;
    // Reached after the masks were committed, so an error from here does not undo the edit.
    if (auto saved = LibraryFiles{s}.save_prefs(); !saved) return std::unexpected(std::move(saved.error()));
    // `masks` lists the active photo's ids only, while `photos` counts that photo too: two others
    // give 3. The count still holds after the commit because only the settings were moved out of
    // `others`, not its entries.
    return Json{{"name", effect.name},
                {"masks", *ids},
                {"photos", others.size() + 1},
                {"brush", effect.brush ? zorva::json::to_value(*effect.brush) : Json(nullptr)}};
}

}  // namespace zorva::engine::cmd::mask_effects
