// The mask-effect group of the command table: its 13 rows in their fixed order.

#include "handlers.h"
#include "zorva/engine/cmd/develop/mask_effect_files.h"
#include "zorva/engine/cmd/develop/mask_effects.h"

namespace zorva::engine::cmd::mask_effects {

// Builds a new vector of command rows on each call, tying every command id to its title, help
// text, availability test and handler. The braces fill a row by position, so an entry added or
// swapped in the middle shifts the meaning of those after it. Commands that read or change the
// selected mask's sliders require has_active; the others, which work on the presets, are always
// available. The last text lists the parameter names from the help, in alphabetical order and
// separated by spaces, so a new parameter belongs in both. The listing row takes no parameters and
// leaves that text out.
std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, "mask.effects", "Mask Effect Presets", {},
         "{} \u2192 {effects: [{name, adjust, group?, favorite?, fields?, with_amount?, brush?, extra?}], groups: [{name, effects: [name]}] (menu order), current: the effect the selected mask matches or null, toolEffects: {tool: effect a new mask of that kind starts with}}",
         always, list, false, false},
        {std::nullopt, "mask.applyEffect", "Apply Mask Effect", {},
         "{name, id? | ids?: [maskId] | all?: bool, photos?: \"selected\" (also the masks of the same names on the other selected photos, one undo step), remember?: bool (true: new masks of this kind start with it)} \u2014 sets the effect's sliders (all, or the ones it keeps; Amount only if it carries it) \u2192 {name, masks, photos, brush}",
         has_active, apply_effect, true, false, "all id ids name photos remember"},
        {std::nullopt, "mask.saveEffect", "Save Mask Effect", {},
         "{name, id?, group?, fields?: \"all\" (default) | \"changed\" | [slider], amount?: bool (carry Amount), brush?: {size, feather, flow, density, auto_mask}} \u2014 the selected mask's sliders as an effect preset (replaces one of that name), saved with the library",
         has_active, save_effect, true, false, "amount brush fields group id name"},
        {std::nullopt, "mask.updateEffect", "Update Mask Effect", {},
         "{name, id?, fields?, amount?, brush?} \u2014 overwrite the effect with the selected mask's sliders (keeps its group, star and which sliders it carries unless given)",
         has_active, update_effect, true, false, "amount brush fields id name"},
        {std::nullopt, "mask.renameEffect", "Rename Mask Effect", {}, "{name, to}", always, rename_effect, true, false, "name to"},
        {std::nullopt, "mask.duplicateEffect", "Duplicate Mask Effect", {},
         "{name, to?} (default \"<name> copy\") \u2192 list + {name}", always, duplicate_effect, true, false, "name to"},
        {std::nullopt, "mask.deleteEffect", "Delete Mask Effect", {},
         "{name | names: [name]} \u2014 removes effect presets", always, delete_effect, true, false, "name names"},
        {std::nullopt, "mask.favoriteEffect", "Favorite Mask Effect", {},
         "{name | names, favorite?: bool (default: toggle)}", always, favorite_effect, true, false, "favorite name names"},
        {std::nullopt, "mask.setEffectGroup", "Move Mask Effect to Group", {},
         "{name | names, group: name (\"\" = none)}", always, set_group, true, false, "group name names"},
        {std::nullopt, "mask.renameEffectGroup", "Rename Mask Effect Group", {},
         "{group, to} (\"\" ungroups; an existing name merges)", always, rename_group, true, false, "group to"},
        {std::nullopt, "mask.toolEffect", "Set Effect for New Masks", {},
         "{tool: brush|linear|radial|subject|\u2026, name?} \u2014 the effect new masks of that kind start with (no name: none)",
         always, tool_effect, true, false, "name tool"},
        {std::nullopt, "mask.importEffects", "Import Mask Effects", {},
         "{path | paths: [file or folder], group?, dryRun?} \u2014 Lightroom Classic local adjustment presets (.lrtemplate), Camera Raw local correction presets (.xmp), .bneffect files and .zip bundles of these; folders and Lightroom's divider presets (\"10 ----- DETAIL ----- 10\") become groups; same-named effects are replaced \u2192 {imported: [{name, group, file, unmapped}], dividers: [{name, group, file}], failed: [[file, error]]}",
         always, mask_effect_files::import_effects, true, false, "dryRun group path paths"},
        {std::nullopt, "mask.exportEffects", "Export Mask Effects", {},
         "{path, names?: [name], group?: name (default: all)} \u2014 writes an .bneffect JSON file (groups, stars and kept Lightroom settings included) \u2192 {path, count}",
         always, mask_effect_files::export_effects, true, false, "group names path"},
    };
}

}  // namespace zorva::engine::cmd::mask_effects
