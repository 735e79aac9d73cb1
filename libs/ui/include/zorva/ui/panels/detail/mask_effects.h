#pragma once
// The mask-effect preset dialogs: opening New Effect Preset and Manage Effect Presets with
// their starting state, their bodies inside the dialog host, New Effect Preset's Create; and
// the summary a preset import shows for the effect presets it brought in.

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/kit/id.h"
#include "zorva/ui/panels/detail/loupe_scope.h"

namespace zorva::ui {
struct ViewScope;
}
namespace zorva::ui::kit {
class Context;
class Ui;
}
namespace zorva::ui::state::dialogs {
struct NewEffectPreset;
struct ManageEffectPresets;
}  // namespace zorva::ui::state::dialogs

namespace zorva::ui::panels::mask_effects {

// The slider keys New Effect Preset offers, in the order of a mask's effect fields. The
// colour's hue is never offered alone: it travels with "color_sat".
inline constexpr std::array<std::string_view, 18> CHECKLIST{
    "temp",     "tint",    "exposure", "contrast",   "highlights", "shadows", "whites", "blacks",  "texture",
    "clarity",  "dehaze",  "hue",      "saturation", "sharpness",  "noise",   "moire",  "defringe", "color_sat"};

// New Effect Preset with no name or group, every slider ticked and the brush's size, feather
// and flow included while the brush is the tool; the dialog open before is dropped.
void open_save(const ViewScope& scope);
// Manage Effect Presets with nothing searched or selected.
void open_manage(const ViewScope& scope, kit::Context& kit);

// New Effect Preset's form for one frame; true when Return was pressed in the name field,
// which counts as Create.
bool save_body(const ViewScope& scope, kit::Ui& ui, state::dialogs::NewEffectPreset& form);
// The fields the session's selected mask changes (none without one).
std::vector<std::string> selected_mask_changes(const ViewScope& scope);

// New Effect Preset's Create: saves the selected mask's settings as preset `name` in `group`
// with the `settings` ticked ("color_hue" travelling with "color_sat"), the amount and the UI
// state's brush when included; the engine's answer, or the error text ("Name the preset",
// "Choose at least one setting to include", or the engine's refusal).
std::expected<nlohmann::json, std::string> save_confirm(const ViewScope& scope, std::string_view name, std::string_view group,
                                                        const std::vector<std::string>& settings, bool amount,
                                                        bool brush);

// Manage Effect Presets for one frame: search, list, selection, in-place rename and the
// action bar or the delete question.
void manage_body(const ViewScope& scope, kit::Ui& ui, state::dialogs::ManageEffectPresets& form);
// Where the open Manage dialog keeps whether its delete question shows.
kit::Id manage_confirm_id();

// "Imported 3 mask effects (Masking ▸ Effect) in 2 groups — kept but not applied: a, b", in the
// UI language, from a preset import's answer: its "effects" (else "imported") items, their
// groups and the settings they carry that no slider takes.
std::string import_toast(const nlohmann::json& answer);

}  // namespace zorva::ui::panels::mask_effects
