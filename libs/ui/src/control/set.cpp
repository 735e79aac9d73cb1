// "ui.set": any part of the persisted UI state changed by name, all or nothing.

#include <fmt/format.h>

#include "control/input.h"
#include "zorva/develop/json_patch.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/control/control.h"
#include "zorva/ui/docking/docking.h"
#include "zorva/ui/docking/handover.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/panels/left/sidebar.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::control {

namespace {

using nlohmann::json;

// Settings that name a program to start: only the settings window changes them, so that no
// client of the channel can make the app run a program of its choosing.
constexpr std::string_view PROGRAM_SETTINGS[] = {"externalEditor", "ostrelPath"};

// The older sidebar form: the ids of the collapsed sections; none when not given.
std::expected<std::optional<std::vector<sidebar::SidebarSection>>, std::string> collapsed_sections(const json& params) {
    const json& collapsed = param(params, "collapsedSidebar");
    if (!collapsed.is_array()) return std::nullopt;
    if (!param(params, "sidebar").is_null())
        return std::unexpected("ui.set: give `sidebar` or the older `collapsedSidebar`, not both");
    std::vector<sidebar::SidebarSection> out;
    for (const json& entry : collapsed) {
        const auto section = entry.is_string() ? sidebar::from_id(entry.get_ref<const std::string&>()) : std::nullopt;
        if (!section)
            return std::unexpected(
                fmt::format("ui.set: `collapsedSidebar`: unknown section {} ({})", zorva::json::dump_text(entry), sidebar::ids()));
        out.push_back(*section);
    }
    return out;
}

// Compared after the merge, so that replacing "settings" whole counts too.
std::optional<std::string> program_refusal(const json& current, const json& merged) {
    for (std::string_view key : PROGRAM_SETTINGS)
        if (param(param(current, "settings"), key) != param(param(merged, "settings"), key))
            return fmt::format("ui.set: `settings.{}` can only be changed in the settings window", key);
    return std::nullopt;
}

std::expected<state::UiState, std::string> changed_state(const state::UiState& now, const json& params) {
    std::optional<sidebar::SidebarLayout> layout;
    if (const json& given = param(params, "sidebar"); !given.is_null()) {
        auto parsed = sidebar::SidebarLayout::parse(given);
        if (!parsed) return std::unexpected(parsed.error());
        layout = std::move(*parsed);
    }
    const json current = now.to_value();
    json merged = current;
    json patch = params.is_object() ? params : json::object();
    // The older sidebar form is applied below, whole; the state's reader never sees it.
    patch.erase("collapsedSidebar");
    develop::presets::deep_merge(merged, patch);
    if (auto refusal = program_refusal(current, merged)) return std::unexpected(*refusal);
    auto next = state::UiState::read(merged);
    if (!next) return std::unexpected(next.error());
    if (auto widths = docking::set_widths(*next, params); !widths) return std::unexpected(widths.error());
    if (layout) next->sidebar = std::move(*layout);
    auto collapsed = collapsed_sections(params);
    if (!collapsed) return std::unexpected(collapsed.error());
    if (*collapsed)
        for (auto& entry : next->sidebar.entries)
            entry.collapsed = std::ranges::find(**collapsed, entry.section) != (*collapsed)->end();
    // Only a state read from ui.json carries the older list, adopted once at load.
    next->collapsed_sidebar.clear();
    return next;
}

}  // namespace

json set_state(const docking::DockScope& scope, const json& params) {
    auto next = changed_state(scope.state, params);
    if (!next) return err(next.error());
    // A drag over the layout being replaced ends with it.
    docking::cancel_replaced_gesture(scope, next->docking);
    if (auto adopted = scope.state.adopt(std::move(*next)); !adopted) return err(adopted.error());
    i18n::set_language(scope.state.language);
    shell::request_repaint();
    return ok(scope.state.to_value());
}

}  // namespace zorva::ui::control
