// "ui.set": any part of the persisted UI state changed by name, all or nothing.

#include <fmt/format.h>

#include "control_input.h"
#include "zorva/develop/json_patch.h"
#include "zorva/ui/app.h"
#include "zorva/ui/control.h"
#include "zorva/ui/i18n.h"
#include "zorva/ui/shell.h"

namespace zorva::ui::control {

namespace {

using nlohmann::json;

// The sidebar's sections, in their default order.
constexpr std::string_view SIDEBAR_SECTIONS[] = {"albums", "local", "byDate", "folders", "keywords"};

// Settings that name a program to start: only the settings window changes them, so that no
// client of the channel can make the app run a program of its choosing.
constexpr std::string_view PROGRAM_SETTINGS[] = {"externalEditor", "ostrelPath"};

std::optional<std::string> collapsed_refusal(const json& params) {
    const json& collapsed = param(params, "collapsedSidebar");
    if (!collapsed.is_array()) return std::nullopt;
    if (!param(params, "sidebar").is_null()) return "ui.set: give `sidebar` or the older `collapsedSidebar`, not both";
    for (const json& entry : collapsed) {
        const bool known = entry.is_string() && std::ranges::find(SIDEBAR_SECTIONS, entry.get<std::string>()) !=
                                                    std::end(SIDEBAR_SECTIONS);
        if (!known)
            return fmt::format("ui.set: `collapsedSidebar`: unknown section {} ({})", entry.dump(),
                               fmt::join(SIDEBAR_SECTIONS, "|"));
    }
    return std::nullopt;
}

// Compared after the merge, so that replacing "settings" whole counts too.
std::optional<std::string> program_refusal(const json& current, const json& merged) {
    for (std::string_view key : PROGRAM_SETTINGS)
        if (param(param(current, "settings"), key) != param(param(merged, "settings"), key))
            return fmt::format("ui.set: `settings.{}` can only be changed in the settings window", key);
    return std::nullopt;
}

json state_json(const state::UiState& state) { return state.to_value(); }

}  // namespace

json set_state(ZorvaApp& app, const json& params) {
    if (auto refusal = collapsed_refusal(params)) return err(*refusal);
    const json current = state_json(app.state);
    json merged = current;
    json patch = params.is_object() ? params : json::object();
    // Not members of the state: the dock's side widths and the older sidebar form.
    for (const char* key : {"leftWidth", "rightWidth", "collapsedSidebar"}) patch.erase(key);
    develop::presets::deep_merge(merged, patch);
    if (auto refusal = program_refusal(current, merged)) return err(*refusal);
    if (auto replaced = app.state.replace_with(merged); !replaced) return err(replaced.error());
    i18n::set_language(app.state.language);
    shell::request_repaint();
    return ok(state_json(app.state));
}

}  // namespace zorva::ui::control
