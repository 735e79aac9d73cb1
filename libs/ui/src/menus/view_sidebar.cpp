// The library sidebar's sections (shown, collapsed, their order), the appearance mode and the
// theme.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::menus {

namespace {

using nlohmann::json;
using sidebar::SidebarLayout;
using sidebar::SidebarSection;
using state::AppearanceMode;

// An optional boolean: none when missing or null, else the value or the refusal.
std::expected<std::optional<bool>, std::string> optional_flag(std::string_view id, const json& params,
                                                              const char* key) {
    // The result has two layers: the outer one holds the refusal text, the inner one tells "not
    // given" from a given false. Callers need that difference to know when to toggle.
    const json& value = member(params, key);
    if (value.is_null()) return std::optional<bool>();
    if (value.is_boolean()) return std::optional<bool>(value.get<bool>());
    return std::unexpected(fmt::format("{}: `{}` must be true or false, not {}", id, key, zorva::json::dump_text(value)));
}

// Sets one section's visibility, its collapsed state or both. All three parameters are read before
// the state is touched, so a refusal changes nothing.
Outcome section(const ViewScope& scope, std::string_view id, const json& params) {
    auto which = sidebar_section_param(id, params);
    if (!which) return refuse(std::move(which.error()));
    auto show = optional_flag(id, params, "show");
    if (!show) return refuse(std::move(show.error()));
    auto collapsed = optional_flag(id, params, "collapsed");
    if (!collapsed) return refuse(std::move(collapsed.error()));
    auto& entries = scope.state.sidebar.entries;
    const auto entry = std::ranges::find(entries, *which, &sidebar::SectionState::section);
    // A section with no entry in the list is answered as shown and expanded, and no entry is added
    // for it.
    if (entry == entries.end())
        return answer({{"section", sidebar::id_of(*which)}, {"show", true}, {"collapsed", false}});
    // The first star opens the checked result, the second the optional inside it. The state stores
    // the opposite of the parameter, so show = true becomes hidden = false.
    if (*show) entry->hidden = !**show;
    if (*collapsed) entry->collapsed = **collapsed;
    // With neither flag given the command toggles visibility. A call with only `collapsed` does
    // not get here, so folding a section never hides it.
    if (!*show && !*collapsed) entry->hidden = !entry->hidden;
    return answer({{"section", sidebar::id_of(*which)}, {"show", !entry->hidden}, {"collapsed", entry->collapsed}});
}

// Moves a section either one way by `direction` or to a place given by `before`, then answers with
// the full resulting order.
Outcome move_section(const ViewScope& scope, std::string_view id, const json& params) {
    auto which = sidebar_section_param(id, params);
    if (!which) return refuse(std::move(which.error()));
    const bool has_direction = params.contains("direction"), has_before = params.contains("before");
    // Equal flags mean that both keys or neither were given, and both cases are refused. Presence
    // is tested, not value, because a null `before` is a valid request for the last place.
    if (has_direction == has_before)
        return refuse(fmt::format("{}: give either `direction` (up|down) or `before` (a section, or null for last)", id));
    auto& layout = scope.state.sidebar;
    bool moved = false;
    if (has_before) {
        const json& before = params["before"];
        // Stays empty for null, which move_before receives as "last". A string that from_id does
        // not know leaves it empty too, so the next check must look at the JSON value to tell the
        // two apart.
        std::optional<SidebarSection> target;
        if (before.is_string()) target = sidebar::from_id(before.get_ref<const std::string&>());
        if (!before.is_null() && !target)
            return refuse(fmt::format("{}: `before` must be a section ({}) or null, not {}", id, sidebar::ids(),
                                      zorva::json::dump_text(before)));
        // `moved` is the layout's own report and goes into the answer unchanged, so a caller can
        // tell a move from a request without effect.
        moved = layout.move_before(*which, target);
    } else {
        const json& direction = params["direction"];
        if (direction != "up" && direction != "down")
            return refuse(fmt::format("{}: `direction` must be \"up\" or \"down\", not {}", id, zorva::json::dump_text(direction)));
        moved = layout.move_by(*which, direction == "up");
    }
    // Built after the move by walking the entries, so the ids appear in their new order. Hidden
    // sections are listed too.
    json order = json::array();
    for (const auto& entry : layout.entries) order.push_back(sidebar::id_of(entry.section));
    return answer({{"section", sidebar::id_of(*which)}, {"moved", moved}, {"order", std::move(order)}});
}

}  // namespace

// The common answer of the appearance and theme commands. Both themes are given whatever the mode
// is, since each is stored separately.
json appearance_json(const state::AppSettings& settings) {
    return {{"mode", state::text_of(settings.appearance_mode)},
            {"darkTheme", state::text_of(settings.dark_theme)},
            {"lightTheme", state::text_of(settings.light_theme)}};
}

// Sets the named mode, or steps to the next one when `mode` is missing or null. Any other value,
// including a non-string, is refused with the settings unchanged.
std::expected<json, std::string> appearance_command(const ViewScope& scope, const json& params) {
    auto& settings = scope.state.settings;
    const json& mode = member(params, "mode");
    if (mode.is_null()) {
        // auto → light → dark → auto
        settings.appearance_mode = settings.appearance_mode == AppearanceMode::Auto    ? AppearanceMode::Light
                                   : settings.appearance_mode == AppearanceMode::Light ? AppearanceMode::Dark
                                                                                       : AppearanceMode::Auto;
    } else if (mode == "auto") {
        settings.appearance_mode = AppearanceMode::Auto;
    } else if (mode == "dark") {
        settings.appearance_mode = AppearanceMode::Dark;
    } else if (mode == "light") {
        settings.appearance_mode = AppearanceMode::Light;
    } else {
        return std::unexpected(fmt::format("view.appearance: unknown mode {} (auto|light|dark)", zorva::json::dump_text(mode)));
    }
    return appearance_json(settings);
}

// The theme name also decides the mode: each name belongs to either the dark or the light pair,
// and choosing it switches the appearance to that side, even from Auto.
std::expected<json, std::string> theme_command(const ViewScope& scope, const json& params) {
    auto& settings = scope.state.settings;
    const json& theme = member(params, "theme");
    if (!theme.is_string()) return std::unexpected(std::string("view.theme: `theme` is required (charcoal|midnight|silver|paper)"));
    const auto& name = theme.get_ref<const std::string&>();
    if (name == "charcoal" || name == "midnight") {
        // Only the dark slot is written, so the light theme chosen earlier is still there when the
        // mode changes back. For example, "midnight" sets dark_theme to Midnight and the mode to
        // Dark.
        settings.dark_theme = name == "charcoal" ? state::DarkTheme::Charcoal : state::DarkTheme::Midnight;
        settings.appearance_mode = AppearanceMode::Dark;
    } else if (name == "silver" || name == "paper") {
        settings.light_theme = name == "silver" ? state::LightTheme::Silver : state::LightTheme::Paper;
        settings.appearance_mode = AppearanceMode::Light;
    } else {
        // Unlike `mode`, a missing theme never cycles: it is refused above, and an unknown name is
        // refused here before anything is stored.
        return std::unexpected(fmt::format("view.theme: unknown theme `{}` (charcoal|midnight|silver|paper)", name));
    }
    return appearance_json(settings);
}

Outcome arm::view_sidebar_section(const ViewScope& scope, std::string_view id, const json& params) {
    return section(scope, id, params);
}
Outcome arm::view_sidebar_move_section(const ViewScope& scope, std::string_view id, const json& params) {
    return move_section(scope, id, params);
}
Outcome arm::view_sidebar_reset(const ViewScope& scope, std::string_view, const json&) {
    // A default-constructed layout replaces the old one, so order, hidden and collapsed states all
    // go back together.
    scope.state.sidebar = SidebarLayout();
    return answer({{"sidebar", zorva::json::to_value(scope.state.sidebar)}});
}
Outcome arm::view_appearance(const ViewScope& scope, std::string_view, const json& params) {
    return appearance_command(scope, params);
}
Outcome arm::view_theme(const ViewScope& scope, std::string_view, const json& params) {
    return theme_command(scope, params);
}

}  // namespace zorva::ui::menus
