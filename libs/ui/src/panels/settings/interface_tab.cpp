// The Display tab (the monitor profile chosen and described) and the Interface tab (the
// appearance, then how the filmstrip, grid, keyword chips and Detail view look).

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/render/display.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/panels/settings/appearance.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/button.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::settings {

namespace {

using nlohmann::json;
using state::GridBadges;
using state::InfoOverlay;
using state::KeywordChips;

// translated
constexpr Choice<GridBadges> GRID_BADGES[] = {
    {GridBadges::Auto, "When rated or hovered"}, {GridBadges::Always, "Always"}, {GridBadges::Never, "Never"}};
// translated
constexpr Choice<KeywordChips> KEYWORD_CHIPS[] = {{KeywordChips::Paths, "Whole names"},
                                                  {KeywordChips::Grouped, "Grouped by parent"}};
// translated
constexpr Choice<InfoOverlay> INFO_OVERLAYS[] = {
    {InfoOverlay::Off, "Off"}, {InfoOverlay::Basic, "File & date"}, {InfoOverlay::Exposure, "Exposure"}};

// translated
constexpr std::string_view PROFILE_TEXTS[] = {"Use Screen Profile", "Use sRGB", "LUT-based", "Matrix/TRC"};

// Reads one number of a coordinate pair and gives 0.0 for whatever can't be used: a null, a short
// array or an entry that isn't a number. The size is tested before the index, because indexing a
// const array past its end is undefined. With [0.64, 0.33], index 1 gives 0.33 and index 2 gives
// 0.0.
double coordinate(const json& pair, std::size_t i) {
    return pair.is_array() && pair.size() > i && pair[i].is_number() ? pair[i].get<double>() : 0.0;
}

// Both buttons only edit the display_profile setting; nothing here loads a profile or touches the
// renderer.
void profile_buttons(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    auto& chosen = scope.state.settings.display_profile;
    const bool picker = static_cast<bool>(scope.services.pick_monitor_profile);
    row(ui, tokens, "", [&](kit::Ui& line) {
        button::Button choose;
        choose.widget("button:settingsDisplayProfile");
        choose.label = "Choose Profile…";
        // Without a picker the button stays visible but disabled, so the missing service isn't
        // called below. The weak text at the end of the row gives the reason.
        choose.enabled = picker;
        choose.size = button::ButtonSize::Small;
        if (choose.show(line).clicked()) {
            // The frame loop loads the new setting on its next frame.
            const PathList paths = scope.services.pick_monitor_profile();
            // An empty list leaves the setting as it was; of several paths only the first counts.
            if (!paths.empty()) chosen = paths.front();
        }
        button::Button none;
        none.widget("button:settingsDisplayProfileNone");
        // Picks entry 0 or 1 of PROFILE_TEXTS, so the order of that table matters. The label
        // depends on the screen_icc service being there, not on a screen profile having been
        // found.
        none.label = PROFILE_TEXTS[scope.services.screen_icc ? 0 : 1];
        // An empty setting means no profile was chosen, which leaves nothing to clear.
        none.enabled = !chosen.empty();
        none.size = button::ButtonSize::Small;
        if (none.show(line).clicked()) chosen.clear();
        if (!picker) row_text(line, i18n::tr("not available here"), tokens.text_weak);
    });
}

}  // namespace

// Describes the display profile the renderer holds now, not the one in the settings, so a click in
// the button row shows here only once the frame loop has loaded the new setting.
void display_tab(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    const auto& display = scope.bridge.renderer().display();
    // "screen" stands in the path as a marker, not as a file name, so it brings a weak note beside
    // the name and leaves out the File row.
    const bool from_screen = display && display->path == "screen";
    // Stays null without a display. value() throws on a null json, so the uses below sit behind a
    // test of display.
    const json described = display ? engine::display::describe(*display) : json();
    heading(ui, tokens, "Monitor profile");
    row(ui, tokens, "Profile", [&](kit::Ui& line) {
        const std::string shown = display ? described.value("description", std::string())
                                          : std::string(i18n::tr("None (the display is treated as sRGB)"));
        row_text(line, shown, tokens.text);
        if (from_screen) row_text(line, i18n::tr("this screen's profile"), tokens.text_weak, 11);
    });
    profile_buttons(scope, ui, tokens);
    // Kept outside the display test, so a load error shows whether or not the renderer holds a
    // profile.
    if (const auto& failed = scope.bridge.profile().error) note(ui, *failed, tokens.danger);
    if (display) {
        if (!from_screen)
            row(ui, tokens, "File", [&](kit::Ui& line) {
                line.on_hover_text(row_text(line, display->path, tokens.text_weak, 11), display->path);
            });
        row(ui, tokens, "Type", [&](kit::Ui& line) {
            // "lut" takes entry 2 of PROFILE_TEXTS; another kind, or a missing one, takes entry 3.
            row_text(line, i18n::tr(PROFILE_TEXTS[described.value("kind", std::string()) == "lut" ? 2 : 3]), tokens.text);
        });
        row(ui, tokens, "Primaries (x, y)", [&](kit::Ui& line) {
            // The fallback needs a name because primaries below is a reference to it. The key is
            // tested first, since [] on a const object must not be given a missing key.
            const json none = json::object();
            const json& primaries = described.contains("primaries") ? described["primaries"] : none;
            std::string text;
            for (const auto& [letter, key] : {std::pair{"R", "red"}, {"G", "green"}, {"B", "blue"}}) {
                // A missing colour becomes null, which coordinate() turns into zeros, so the row
                // keeps its three entries.
                const json pair = primaries.is_object() ? primaries.value(key, json()) : json();
                if (!text.empty()) text += "   ";
                // Red at [0.64, 0.33] reads "R 0.640, 0.330"; three spaces part it from the next
                // colour.
                text += fmt::format("{} {:.3f}, {:.3f}", letter, coordinate(pair, 0), coordinate(pair, 1));
            }
            row_text(line, text, tokens.text_weak, 11);
        });
    }
    hint(ui, tokens,
         "Photos are shown through your monitor's ICC profile, so colours are right on wide-gamut and calibrated displays, and the Detail view uses the display's whole gamut. The histogram, the preview caches and exports are not affected.");
}

void interface_tab(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    auto& settings = scope.state.settings;
    appearance(scope, ui, tokens);
    ui.add_space(2);
    heading(ui, tokens, "Filmstrip");
    check(ui, "settings.filmNames", settings.film_names, "Show file names");
    check(ui, "settings.filmBadges", settings.film_badges, "Show ratings, flags and edit badges");
    heading(ui, tokens, "Grid");
    row(ui, tokens, "Ratings & flags",
        [&](kit::Ui& line) { choices(line, "settingsGridBadges", std::span(GRID_BADGES), settings.grid_badges); });
    // This flag lives on scope.state and is separate from film_names in the settings, which covers
    // the filmstrip. The Navigator and the info overlay below are kept on scope.state as well.
    check(ui, "settings.showFilenames", scope.state.show_filenames, "Square Grid: show file names and formats");
    heading(ui, tokens, "Keywords");
    row(ui, tokens, "Keywords of the selection",
        [&](kit::Ui& line) { choices(line, "settingsKeywordChips", std::span(KEYWORD_CHIPS), settings.keyword_chips); });
    hint(ui, tokens,
         "Grouped: keywords inside the same keyword share a line naming it, and long lists and the suggestions are shortened.");
    heading(ui, tokens, "Detail");
    check(ui, "settings.navigator", scope.state.navigator, "Show the Navigator while zoomed in");
    row(ui, tokens, "Info overlay",
        [&](kit::Ui& line) { choices(line, "settingsInfo", std::span(INFO_OVERLAYS), scope.state.info_overlay); });
}

}  // namespace zorva::ui::panels::settings
