#include "zorva/ui/panels/detail/mask_effects.h"

#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::panels::mask_effects {

namespace kinds = state::dialogs;

void open_save(ZorvaApp& app) {
    kinds::NewEffectPreset preset;
    for (const auto key : CHECKLIST) preset.settings.emplace_back(key);
    preset.include_brush = app.state.tool == "brush";
    app.state.dialog = state::Dialog(std::move(preset));
}

void open_manage(ZorvaApp& app) { app.state.dialog = state::Dialog(kinds::ManageEffectPresets{}); }

std::expected<nlohmann::json, std::string> save_confirm(ZorvaApp&, std::string_view name, std::string_view,
                                                        const std::vector<std::string>& settings, bool amount, bool) {
    if (base::trim_white(name).empty()) return std::unexpected(std::string("Name the preset"));
    if (settings.empty() && !amount) return std::unexpected(std::string("Choose at least one setting to include"));
    return std::unexpected(std::string("Saving effect presets isn't available yet"));
}

}  // namespace zorva::ui::panels::mask_effects
