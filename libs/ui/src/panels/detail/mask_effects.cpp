/*
 * Opens the dialogs for saving and managing effect presets by assigning scope.state.dialog, which
 * replaces whatever dialog was there.
 */
#include "zorva/ui/panels/detail/mask_effects.h"

#include <nlohmann/json.hpp>

#include "zorva/ui/kit/context.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::panels::mask_effects {

namespace kinds = state::dialogs;

void open_save(const ViewScope& scope) {
    kinds::NewEffectPreset preset;
    for (const auto key : CHECKLIST) preset.settings.emplace_back(key);
    // Every CHECKLIST key is listed from the start, while the brush is included only if it is the
    // current tool.
    preset.include_brush = scope.state.tool == "brush";
    scope.state.dialog = state::Dialog(std::move(preset));
}

void open_manage(const ViewScope& scope, kit::Context& kit) {
    scope.state.dialog = state::Dialog(kinds::ManageEffectPresets{});
    // A question left showing by the last opening is not asked again.
    kit.remove_temp(manage_confirm_id());
}

}  // namespace zorva::ui::panels::mask_effects
