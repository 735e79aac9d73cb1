// The dynamic submenus of View: radio groups mirroring the grid info, the sidebar sections,
// the layout image, the appearance, the tool overlay and the view's sort.

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menubar_parts.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::menubar::parts {
namespace {

using nlohmann::json;
using i18n::tr;

// `id` is a literal; `params` compact JSON text, none for null.
MenuNode choice(std::string_view id, std::optional<std::string> params, NodeText label, bool enabled,
                std::optional<bool> on) {
    // The nullopt is the shortcut: items made here have none, so rows that show one from the
    // keymap are made with item instead. An `on` of nullopt marks a command without a ticked
    // state, such as a reset.
    return lasting_item(id, std::move(params), std::move(label), std::nullopt, enabled, on);
}

// The state holds the key itself, so a value outside these three leaves every row unticked.
Nodes grid_info(const ViewScope& scope) {
    constexpr std::pair<std::string_view, std::string_view> KEYS[] = {
        {"filename", "File Name"}, {"exposure", "Exposure (shutter · aperture · ISO)"}, {"date", "Capture Date"}};
    Nodes out;
    for (const auto& [key, label] : KEYS)
        out.push_back(choice("view.gridInfo", string_param("info", key), NodeText::borrowed(label), true,
                             scope.state.grid_info == key));
    return out;
}

// Not a radio group: each section is ticked on its own while it is not hidden, and the rows follow
// the order of the layout's entries.
Nodes sidebar_sections(const ViewScope& scope) {
    const auto& layout = scope.state.sidebar;
    Nodes out;
    for (const auto& entry : layout.entries)
        out.push_back(choice("view.sidebarSection", string_param("section", sidebar::id_of(entry.section)),
                             std::string(sidebar::title_of(entry.section)), true, !entry.hidden));
    out.push_back(MenuNode::separator());
    // Enabled only while the entries differ from those of a default-constructed SidebarLayout, so
    // it is disabled when there is nothing to reset.
    out.push_back(choice("view.sidebarReset", std::nullopt, "Reset Sidebar Sections",
                         !(layout.entries == sidebar::SidebarLayout{}.entries), std::nullopt));
    return out;
}

// "25%": v × 100 without decimals.
std::string percent(double v) { return fmt::format("{}%", static_cast<int>(std::lround(v * 100))); }

// Everything except "Choose Layout Image…" depends on has_image: without an image the other items
// are disabled and unticked, even if the state still says to show it.
Nodes loupe_overlay(const ViewScope& scope) {
    const auto& image = scope.state.layout_image;
    // A path of nothing but whitespace counts as no image, the same as an empty one.
    const bool has_image = image.path.find_first_not_of(" \t\r\n\f\v") != std::string::npos;
    Nodes out{
        choice("view.chooseLayoutImage", std::nullopt, "Choose Layout Image…", true, std::nullopt),
        item("view.layoutImage", nullptr, "Show Layout Image",
             shortcuts::shortcut_of(scope.state.settings.keymap, "view.layoutImage"), has_image,
             has_image && image.show),
        MenuNode::separator(),
    };
    // The value 0.5 gives the params {"opacity":0.5} and the label "Opacity 50%". The tolerance of
    // half a percent absorbs rounding in the stored value: 0.503 still ticks 50%. The steps lie
    // 0.25 apart, so two can never be ticked together, and 0.6 ticks none.
    for (const double v : {0.25, 0.5, 0.75, 1.0})
        out.push_back(choice("view.layoutImageOpacity", zorva::json::dump_text(json{{"opacity", v}}), fmt::format("{} {}", tr("Opacity"), percent(v)),
                             has_image, has_image && std::abs(image.opacity - v) < 0.005));
    out.push_back(MenuNode::separator());
    // These steps start at 0 and stop at 0.75, unlike the opacities, because 0 is a choice of its
    // own here.
    for (const double v : {0.0, 0.25, 0.5, 0.75}) {
        // Comparing a double with 0 exactly is reliable here, since v comes straight from the
        // literals in the loop.
        std::string label = v == 0 ? std::string(tr("No Matte")) : fmt::format("{} {}", tr("Matte"), percent(v));
        out.push_back(choice("view.layoutImageMatte", zorva::json::dump_text(json{{"matte", v}}), std::move(label), has_image,
                             has_image && std::abs(image.matte - v) < 0.005));
    }
    return out;
}

// Three independent groups in one list: the mode, the dark theme and the light theme. Each has its
// own tick, so Sync with System, Midnight and Paper can be ticked together. Both theme settings
// are shown whichever mode is chosen.
Nodes appearance(const ViewScope& scope) {
    const auto& s = scope.state.settings;
    using state::AppearanceMode;
    // The three modes and "Next Appearance Mode" share one command id and differ only in their
    // params: a mode names itself, the last row passes none. The theme rows likewise share
    // "view.theme", where the theme's name alone tells a dark one from a light one.
    Nodes out{
        choice("view.appearance", R"({"mode":"auto"})", NodeText::borrowed("Sync with System"), true,
               s.appearance_mode == AppearanceMode::Auto),
        choice("view.appearance", R"({"mode":"light"})", NodeText::borrowed("Light Mode"), true,
               s.appearance_mode == AppearanceMode::Light),
        choice("view.appearance", R"({"mode":"dark"})", NodeText::borrowed("Dark Mode"), true,
               s.appearance_mode == AppearanceMode::Dark),
        choice("view.appearance", std::nullopt, NodeText::borrowed("Next Appearance Mode"), true, std::nullopt),
        MenuNode::separator(),
        choice("view.theme", R"({"theme":"charcoal"})", NodeText::borrowed("Charcoal"), true,
               s.dark_theme == state::DarkTheme::Charcoal),
        choice("view.theme", R"({"theme":"midnight"})", NodeText::borrowed("Midnight"), true,
               s.dark_theme == state::DarkTheme::Midnight),
        MenuNode::separator(),
        choice("view.theme", R"({"theme":"silver"})", NodeText::borrowed("Silver"), true,
               s.light_theme == state::LightTheme::Silver),
        choice("view.theme", R"({"theme":"paper"})", NodeText::borrowed("Paper"), true,
               s.light_theme == state::LightTheme::Paper),
    };
    return out;
}

Nodes tool_overlay(const ViewScope& scope) {
    using state::ToolOverlay;
    // The first string goes into the params and must stay as it is, while the second is only the
    // label: Always sends {"mode":"always"}.
    constexpr std::tuple<std::string_view, std::string_view, ToolOverlay::Value> MODES[] = {
        {"auto", "Auto", ToolOverlay::Auto},
        {"always", "Always", ToolOverlay::Always},
        {"selected", "Selected", ToolOverlay::Selected},
        {"never", "Never", ToolOverlay::Never}};
    Nodes out;
    for (const auto& [key, label, mode] : MODES)
        out.push_back(choice("view.toolOverlay", string_param("mode", key), NodeText::borrowed(label), true,
                             scope.state.tool_overlay == mode));
    out.push_back(MenuNode::separator());
    // The same id as the modes above, but with null params. The keymap's shortcut belongs to this
    // form, so it is shown on this row and not on the modes.
    out.push_back(item("view.toolOverlay", nullptr, "Cycle Tool Overlay",
                       shortcuts::shortcut_of(scope.state.settings.keymap, "view.toolOverlay"), true, std::nullopt));
    return out;
}

// The key, direction and group rows all use "library.sort", each with a single entry in its
// params, so a row names just the one part of the sort that it is about.
Nodes sort(const ViewScope& scope) {
    using catalog::query::SortKey;
    using catalog::dates::GroupBy;
    const auto& sort = scope.session.library.view.sort;
    // A random order has no direction. This flag therefore enables Reshuffle and disables
    // Ascending and Descending, and the reverse for every other key.
    const bool random = sort.key == SortKey::Random;
    constexpr std::tuple<std::string_view, std::string_view, SortKey> KEYS[] = {
        {"captureDate", "Capture Date", SortKey::CaptureDate}, {"importDate", "Import Date", SortKey::ImportDate},
        {"editDate", "Modified Date", SortKey::EditDate},      {"fileName", "File Name", SortKey::FileName},
        {"rating", "Rating", SortKey::Rating},                 {"fileSize", "File Size", SortKey::FileSize},
        {"random", "Random", SortKey::Random}};
    constexpr std::tuple<std::string_view, std::string_view, GroupBy> GROUPS[] = {
        {"auto", "Group by Date: Automatic", GroupBy::Auto}, {"day", "Group by Day", GroupBy::Day},
        {"month", "Group by Month", GroupBy::Month},         {"year", "Group by Year", GroupBy::Year},
        {"none", "No Date Groups", GroupBy::None}};
    Nodes out;
    for (const auto& [key, label, k] : KEYS)
        out.push_back(choice("library.sort", string_param("key", key), NodeText::borrowed(label), true, sort.key == k));
    // The params are an empty object and not absent: params_of turns "{}" into an object, but
    // nullopt into a JSON null.
    out.push_back(choice("library.shuffle", "{}", NodeText::borrowed("Reshuffle"), random, std::nullopt));
    out.push_back(MenuNode::separator());
    // In random order the ticked state is nullopt and not false, so neither direction claims a
    // state. Otherwise exactly one of the two is ticked, as the second tests the negation.
    out.push_back(choice("library.sort", R"({"ascending":true})", NodeText::borrowed("Ascending"), !random,
                         random ? std::nullopt : std::optional(sort.ascending)));
    out.push_back(choice("library.sort", R"({"ascending":false})", NodeText::borrowed("Descending"), !random,
                         random ? std::nullopt : std::optional(!sort.ascending)));
    out.push_back(MenuNode::separator());
    // The group rows stay enabled for every sort key, random included.
    for (const auto& [key, label, g] : GROUPS)
        out.push_back(choice("library.sort", string_param("group", key), NodeText::borrowed(label), true,
                             sort.group == g));
    return out;
}

}  // namespace

// The titles are the English ones, without the "@" of the layout table. A title of View that is
// not listed, such as "Stacks" or "Before/After Settings", gets nullopt, so a new submenu needs
// both a line in the table and a branch that answers for it.
std::optional<Nodes> view_submenu(const ViewScope& scope, std::string_view title) {
    if (title == "Grid Info") return grid_info(scope);
    if (title == "Sidebar Sections") return sidebar_sections(scope);
    if (title == "Loupe Overlay") return loupe_overlay(scope);
    if (title == "Appearance") return appearance(scope);
    if (title == "Tool Overlay") return tool_overlay(scope);
    if (title == "Sort") return sort(scope);
    return std::nullopt;
}

}  // namespace zorva::ui::menubar::parts
