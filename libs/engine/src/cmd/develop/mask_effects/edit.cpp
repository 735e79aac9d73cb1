// Presets made from the selected mask, overwritten from it, renamed, copied and deleted.

#include <fmt/format.h>

#include <algorithm>

#include "handlers.h"
#include "params.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::mask_effects {
namespace {

// Creates and changes presets in the list that the library preferences hold. The handlers read and
// check their parameters first, so a refused request leaves the stored presets as they were, and
// finish through saved_listing. Presets are found by name, which is why renaming and duplicating
// refuse a name in use. The defaults per mask tool also refer to presets by name, so renaming and
// deleting must carry their change over to that map.
constexpr std::string_view SAVE = "mask.saveEffect", UPDATE = "mask.updateEffect", RENAME = "mask.renameEffect",
                           DUPLICATE = "mask.duplicateEffect", DELETE = "mask.deleteEffect";
constexpr int MAX_COPY_NUMBER = 9999;

std::vector<MaskEffect>& presets(Session& s) { return s.library.prefs.mask_effects.edit(); }

// `besides` exempts one position, so that a preset being renamed does not collide with itself.
// Left out, it equals no index and the whole list is compared.
bool name_taken(const Session& s, std::string_view name, std::optional<std::size_t> besides = std::nullopt) {
    const auto& effects = s.library.prefs.mask_effects;
    for (std::size_t i = 0; i < effects.size(); ++i)
        if (i != besides && same_name(name, effects[i].name)) return true;
    return false;
}

EngineError exists_already(std::string_view command, std::string_view name) {
    return bad(command, fmt::format("an effect named `{}` exists already", name));
}

}  // namespace

// A new preset takes its adjustment from the mask, and its field list from fields_param, which is
// called even when `fields` is absent. There is no check for a taken name as in rename_effect; the
// finished preset goes to upsert.
Outcome save_effect(Session& s, const Json& params) {
    auto name = name_of(params, "name", SAVE);
    if (!name) return std::unexpected(std::move(name.error()));
    auto mask = selected_mask(s, params, SAVE);
    if (!mask) return std::unexpected(std::move(mask.error()));
    MaskEffect effect;
    effect.name = std::move(*name);
    effect.adjust = mask->adjust;
    if (const auto group = str_param(params, "group")) effect.group = std::string(base::trim_white(*group));
    auto fields = fields_param(params, mask->adjust, SAVE);
    if (!fields) return std::unexpected(std::move(fields.error()));
    effect.fields = std::move(*fields);
    // Anything but a boolean is ignored and leaves the preset's own default.
    if (const auto* amount = param(params, "amount"); amount && amount->is_boolean()) effect.with_amount = amount->get<bool>();
    auto brush = brush_param(params, SAVE);
    if (!brush) return std::unexpected(std::move(brush.error()));
    effect.brush = *brush;
    upsert(s, std::move(effect).normalized());
    return saved_listing(s);
}

// Refreshes a stored preset from the mask; its name, group and star stay, subject to normalized().
// What the request leaves out is kept, unlike in save_effect, which starts from an empty preset.
Outcome update_effect(Session& s, const Json& params) {
    auto name = name_of(params, "name", UPDATE);
    if (!name) return std::unexpected(std::move(name.error()));
    const auto index = effect_index(s, *name, UPDATE);
    if (!index) return std::unexpected(index.error());
    auto mask = selected_mask(s, params, UPDATE);
    if (!mask) return std::unexpected(std::move(mask.error()));
    auto brush = brush_param(params, UPDATE);
    if (!brush) return std::unexpected(std::move(brush.error()));
    // Worked on as a copy: fields_param can still fail below, and the stored preset must not be
    // left half updated.
    MaskEffect effect = presets(s)[*index];
    effect.adjust = mask->adjust;
    // Values held in `extra` go with the old adjustment, so none of them outlives the new one.
    effect.extra.clear();
    // Absent and null both mean that the stored field list stays.
    if (const auto* fields = param(params, "fields"); fields && !fields->is_null()) {
        auto list = fields_param(params, mask->adjust, UPDATE);
        if (!list) return std::unexpected(std::move(list.error()));
        effect.fields = std::move(*list);
    }
    if (const auto* amount = param(params, "amount"); amount && amount->is_boolean()) effect.with_amount = amount->get<bool>();
    // No brush in the request keeps the stored one, so this command cannot remove a brush by
    // leaving it out.
    if (*brush) effect.brush = *brush;
    presets(s)[*index] = std::move(effect).normalized();
    return saved_listing(s);
}

Outcome rename_effect(Session& s, const Json& params) {
    auto name = name_of(params, "name", RENAME);
    if (!name) return std::unexpected(std::move(name.error()));
    auto to = name_of(params, "to", RENAME);
    if (!to) return std::unexpected(std::move(to.error()));
    const auto index = effect_index(s, *name, RENAME);
    if (!index) return std::unexpected(index.error());
    // The preset's own position is exempt, which lets it take a new spelling that same_name treats
    // as equal to the old one.
    if (name_taken(s, *to, *index)) return std::unexpected(exists_already(RENAME, *to));
    MaskEffect& effect = presets(s)[*index];
    // `effect` refers to the stored preset, so the old name must be copied before the next line
    // overwrites it; the loop over the tool defaults still compares against it.
    const std::string old = effect.name;
    effect.name = *to;
    for (auto& [tool, chosen] : s.library.prefs.mask_tool_effects)
        if (same_name(chosen, old)) chosen = *to;
    return saved_listing(s);
}

Outcome duplicate_effect(Session& s, const Json& params) {
    auto name = name_of(params, "name", DUPLICATE);
    if (!name) return std::unexpected(std::move(name.error()));
    const auto index = effect_index(s, *name, DUPLICATE);
    if (!index) return std::unexpected(index.error());
    // A copy by value, as a reference into the list could dangle once push_back makes it grow.
    MaskEffect copy = presets(s)[*index];
    std::string new_name;
    // A blank `to` counts as absent and leads to a generated name, whereas a given name that is
    // taken is refused and not numbered.
    if (const auto to = str_param(params, "to"); to && !base::trim_white(*to).empty()) {
        new_name = std::string(base::trim_white(*to));
        if (name_taken(s, new_name)) return std::unexpected(exists_already(DUPLICATE, new_name));
    } else {
        // The first copy has no number: for "Soft" the candidates are "Soft copy", "Soft copy 2",
        // "Soft copy 3" and so on. The loop ends at the first free one, so a gap left by a deleted
        // copy is filled again.
        for (int n = 1; n <= MAX_COPY_NUMBER && new_name.empty(); ++n) {
            std::string candidate = n == 1 ? copy.name + " copy" : fmt::format("{} copy {}", copy.name, n);
            if (!name_taken(s, candidate)) new_name = std::move(candidate);
        }
        // Every candidate taken: a copy under a taken name would be out of reach of every lookup.
        if (new_name.empty()) return std::unexpected(exists_already(DUPLICATE, copy.name + " copy"));
    }
    copy.name = new_name;
    // The star stays with the original.
    copy.favorite = false;
    presets(s).push_back(std::move(copy));
    auto reply = saved_listing(s);
    // The caller may not have chosen the name, so the reply says which one was used.
    if (reply) (*reply)["name"] = new_name;
    return reply;
}

Outcome delete_effect(Session& s, const Json& params) {
    auto names = names_param(params, DELETE);
    if (!names) return std::unexpected(std::move(names.error()));
    for (auto& n : *names) n = std::string(base::trim_white(n));
    // All names are looked up before anything is erased, so one unknown name deletes nothing.
    for (const auto& n : *names)
        if (const auto index = effect_index(s, n, DELETE); !index) return std::unexpected(index.error());
    // Matched by name and not by the positions found above, since erasing shifts them. A name
    // given twice does no harm.
    const auto named = [&](std::string_view stored) {
        return std::ranges::any_of(*names, [&](const std::string& n) { return same_name(n, stored); });
    };
    std::erase_if(presets(s), [&](const MaskEffect& e) { return named(e.name); });
    // A tool default that names a deleted preset goes too, or it would point at nothing.
    std::erase_if(s.library.prefs.mask_tool_effects, [&](const auto& entry) { return named(entry.second); });
    return saved_listing(s);
}

}  // namespace zorva::engine::cmd::mask_effects
