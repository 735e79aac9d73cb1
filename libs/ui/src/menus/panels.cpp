// The right-hand panel commands ("panel.") and the develop section commands ("section.").

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/app/ui_commands.h"

namespace zorva::ui::menus {

namespace {

using nlohmann::json;
using state::RightPanel;
using state::ViewMode;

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

// Panels do not dock yet, so there is no workspace: a shown tab is always on screen.
Outcome profiles(ZorvaApp& app) {
    auto& ui = app.state;
    ui.right = ui.right == RightPanel::Profiles ? RightPanel::Edit : RightPanel::Profiles;
    ui.view = ViewMode::Detail;
    return answer({{"open", ui.right == RightPanel::Profiles}});
}

Outcome presets(ZorvaApp& app) {
    auto& ui = app.state;
    ui.presets = !ui.presets;
    if (ui.presets) ui.view = ViewMode::Detail;
    return answer(nullptr);
}

Outcome develop_section(ZorvaApp& app, std::string_view id, const json& params) {
    const json& solo = member(params, "solo");
    if (!solo.is_null() && !solo.is_boolean())
        return refuse(fmt::format("{}: `{}` must be true or false, not {}", id, "solo", solo.dump()));
    if (!commands::find(id)) return refuse(fmt::format("{}: no such Edit section", id));
    auto& ui = app.state;
    ui.right = RightPanel::Edit;
    const auto name = id.substr(std::string_view("section.").size());
    if (solo.is_boolean() && solo.get<bool>())
        ui.solo_section(name);
    else
        ui.toggle_section(name);
    return answer(nullptr);
}

}  // namespace

Outcome panel_command(ZorvaApp& app, std::string_view id, const json& params) {
    for (std::size_t i = 0; i < PANEL_TABS.size(); ++i) {
        const auto& entry = PANEL_TABS[i];
        if (entry.id != id) continue;
        panel(app, entry.tab, PANEL_TITLES[i]);
        if (entry.tab == RightPanel::Remove && app.state.right == RightPanel::Remove && app.state.tool.empty())
            app.state.tool = "remove";
        return answer(nullptr);
    }
    if (id == "panel.profiles") return profiles(app);
    if (id == "panel.presets") return presets(app);
    if (id == "panel.close") {
        app.state.right = RightPanel::None;
        app.state.presets = false;
        return answer(nullptr);
    }
    if (id.starts_with("section.")) return develop_section(app, id, params);
    return std::nullopt;
}

}  // namespace zorva::ui::menus
