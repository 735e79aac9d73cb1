// The right-hand panel commands ("panel.") and the develop section commands ("section.").

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/app/ui_commands.h"

namespace zorva::ui::menus {

// With no docking workspace stored yet, the tools count as being on screen.
bool tools_on_screen(const ViewScope& scope) {
    return !scope.state.docking || scope.state.docking->exposed(docking::Panel::Tools);
}

namespace {

using nlohmann::json;
using state::RightPanel;
using state::ViewMode;

// Ties a command id to its tab. The position in PANEL_TABS also selects the title in PANEL_TITLES,
// so a new row needs its title at the same index in that array.
struct PanelTab {
    std::string_view id;
    RightPanel tab;
};
constexpr std::array<PanelTab, 9> PANEL_TABS{{
    {"panel.edit", RightPanel::Edit},
    {"panel.crop", RightPanel::Crop},
    {"panel.remove", RightPanel::Remove},
    {"panel.masking", RightPanel::Masking},
    {"panel.redeye", RightPanel::RedEye},
    {"panel.versions", RightPanel::Versions},
    {"panel.activity", RightPanel::Activity},
    {"panel.keywords", RightPanel::Keywords},
    {"panel.info", RightPanel::Info},
}};
// The titles the toggle shows, in the same order.
// translated
constexpr std::array<std::string_view, 9> PANEL_TITLES{
    "Edit", "Crop, Rotate, Geometry", "Remove", "Masking", "Red Eye", "Versions", "History", "Keywords", "Info",
};

// Opens the profile browser or, if it is already chosen and visible, goes back to Edit. When it is
// chosen but hidden, `right` stays as it is and the answer is still open: true.
Outcome profiles(const ViewScope& scope) {
    auto& ui = scope.state;
    // A browser behind another tab comes forward rather than closing.
    if (ui.right != RightPanel::Profiles)
        ui.right = RightPanel::Profiles;
    else if (tools_on_screen(scope))
        ui.right = RightPanel::Edit;
    // Set on both ways out, so closing the browser also leaves the user in the detail view.
    ui.view = ViewMode::Detail;
    return answer({{"open", ui.right == RightPanel::Profiles}});
}

// Toggles by what is visible, not by the stored flag. With the flag true but the panel behind
// another tab, `exposed` is false and the flag stays true.
Outcome presets(const ViewScope& scope) {
    auto& ui = scope.state;
    // Before the first frame stores a workspace the key alone says whether it shows.
    const bool exposed = ui.docking ? ui.docking->exposed(docking::Panel::Presets) : ui.presets;
    ui.presets = !exposed;
    if (ui.presets) ui.view = ViewMode::Detail;
    return answer(nullptr);
}

// Both checks come before the first change to the state, so a refused call leaves the panel and
// its sections as they were.
Outcome develop_section(const ViewScope& scope, std::string_view id, const json& params) {
    const json& solo = member(params, "solo");
    if (!solo.is_null() && !solo.is_boolean())
        return refuse(fmt::format("{}: `{}` must be true or false, not {}", id, "solo", zorva::json::dump_text(solo)));
    if (!commands::record(scope.session.command_table, id)) return refuse(fmt::format("{}: no such Edit section", id));
    auto& ui = scope.state;
    ui.right = RightPanel::Edit;
    const auto name = id.substr(std::string_view("section.").size());
    // Only an explicit true isolates the section; false, null and a missing key all toggle it.
    if (solo.is_boolean() && solo.get<bool>())
        ui.solo_section(name);
    else
        ui.toggle_section(name);
    return answer(nullptr);
}

}  // namespace

// The nine panels of PANEL_TABS.
Outcome arm::panel_toggle(const ViewScope& scope, std::string_view id, const json&) {
    // An id outside the table yields nullopt, which is neither an answer nor a refusal.
    const auto at = std::ranges::find(PANEL_TABS, id, &PanelTab::id);
    if (at == PANEL_TABS.end()) return std::nullopt;
    panel(scope, at->tab, PANEL_TITLES[static_cast<std::size_t>(at - PANEL_TABS.begin())]);
    // Runs after the toggle, so `right` tells whether the panel was opened or closed by it. A tool
    // already in hand is kept.
    if (at->tab == RightPanel::Remove && scope.state.right == RightPanel::Remove && scope.state.tool.empty())
        scope.state.tool = "remove";
    return answer(nullptr);
}
Outcome arm::panel_profiles(const ViewScope& scope, std::string_view, const json&) { return profiles(scope); }
Outcome arm::panel_presets(const ViewScope& scope, std::string_view, const json&) { return presets(scope); }
// Clears the right panel and the presets flag together and leaves the view mode alone.
Outcome arm::panel_close(const ViewScope& scope, std::string_view, const json&) {
    scope.state.right = RightPanel::None;
    scope.state.presets = false;
    return answer(nullptr);
}
Outcome arm::section_family(const ViewScope& scope, std::string_view id, const json& params) {
    return develop_section(scope, id, params);
}

}  // namespace zorva::ui::menus
