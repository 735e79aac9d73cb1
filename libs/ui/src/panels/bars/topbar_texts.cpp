// The title bar's geometry rules and texts.

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "panels/text.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/bars/topbar.h"
#include "zorva/ui/state/settings.h"

namespace zorva::ui::panels::topbar {
namespace {

// Supplies the title bar with its margins, search width, tooltips, appearance names and icons, and
// with the themes for its menu. The functions work from their arguments, plus the translations for
// some texts; they draw nothing and run no command.
constexpr float MIN_SEARCH = 190, MAX_SEARCH = 640;

}  // namespace

float left_margin(bool drawn_title_bar, bool fullscreen) {
    if (!drawn_title_bar) return 10;
    return fullscreen ? 16 : 78;
}

float search_width(float left, float right, std::optional<float> menu_width) {
    float w = std::max(std::min(right - left - 620, MAX_SEARCH), MIN_SEARCH);
    if (menu_width) {
        const float centre = (left + right) / 2;
        // The box is centred, so the room between the menu and the centre counts twice. With edges
        // 10 and 1188 and a menu 200 wide, the centre is 599, the menu side ends at 374, and the
        // width drops from 558 to 450. The minimum wins even when there is less room.
        w = std::max(std::min(w, 2 * (centre - (left + 140 + *menu_width + 24))), MIN_SEARCH);
    }
    return w;
}

std::string filter_hover(std::size_t chips) {
    if (chips == 0) return std::string(i18n::tr("Filter bar"));
    return fmt::format("Filter bar \u2014 {} active filter{}", chips, plural_s(chips));
}

std::string cloud_hover(const std::optional<std::pair<std::size_t, std::string>>& unsaved) {
    if (!unsaved) return std::string(i18n::tr("Local library — no cloud account needed"));
    const auto& [n, reason] = *unsaved;
    return fmt::format("{} change{} saved in memory but not written to disk: {}\n"
                       "Kelvara Zorva retries automatically; quitting now would lose {}.",
                       n, plural_s(n), reason, n == 1 ? "it" : "them");
}

std::string import_hover(const std::optional<std::string>& shortcut) {
    std::string text(i18n::tr("Import Photos…"));
    if (shortcut) text += fmt::format(" ({})", *shortcut);
    return text;
}

std::string_view appearance_name(state::AppearanceMode mode) {
    // By mode.
    // translated
    static constexpr std::array<std::string_view, 3> NAMES{"Sync with System", "Dark Mode", "Light Mode"};
    // Indexed by the enum's value, so the names must stay in the order of the modes.
    return NAMES[static_cast<std::size_t>(mode)];
}

icons::Icon appearance_icon(state::AppearanceMode mode) {
    switch (mode) {
        case state::AppearanceMode::Auto: return icons::Icon::Display;
        case state::AppearanceMode::Dark: return icons::Icon::Moon;
        case state::AppearanceMode::Light: return icons::Icon::Sun;
    }
    // Reached only by a value outside the three cases, as each of them returns.
    return icons::Icon::Moon;
}

theme::ThemeKind theme_in_effect(const state::AppSettings& settings, std::optional<bool> system_dark) {
    // An empty optional is not equal to false, so an unknown system setting counts as dark.
    const bool system_light = system_dark == false;
    return state::theme_kind_for(settings.appearance_mode, settings.dark_theme, settings.light_theme, system_light);
}

std::pair<std::vector<theme::ThemeKind>, std::vector<theme::ThemeKind>> favourite_groups(
    const std::vector<std::string>& favorites) {
    std::pair<std::vector<theme::ThemeKind>, std::vector<theme::ThemeKind>> groups;
    // Walking the known kinds instead of the favourites gives a fixed order, lists a repeated
    // favourite once and drops texts that match no theme.
    for (const theme::ThemeKind kind : theme::ALL_KINDS) {
        if (std::ranges::find(favorites, state::theme_text(kind)) == favorites.end()) continue;
        (theme::is_dark(kind) ? groups.first : groups.second).push_back(kind);
    }
    return groups;
}

}  // namespace zorva::ui::panels::topbar
