// Group i goes to the left column when i is even, to the right one when odd; the list keeps
// the order of ticking, which is the order the command receives.

#include "zorva/ui/panels/dialogs/group_checklist.h"

#include <algorithm>

#include <fmt/format.h>

#include "zorva/ui/kit/ui.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::dialogs {

// translated
const std::array<GroupEntry, 20> SETTINGS_GROUPS{{
    {"profile", "Profile"},       {"treatment", "Treatment"},     {"whiteBalance", "White Balance"},
    {"light", "Light"},           {"toneCurve", "Tone Curve"},    {"color", "Color"},
    {"colorMixer", "Color Mixer"}, {"colorGrading", "Color Grading"}, {"effects", "Effects"},
    {"vignette", "Vignette"},     {"grain", "Grain"},             {"detail", "Detail"},
    {"optics", "Optics"},         {"geometry", "Geometry"},       {"crop", "Crop"},
    {"masks", "Masking"},         {"spots", "Remove"},            {"redEye", "Red Eye"},
    {"lensBlur", "Lens Blur"},    {"calibration", "Calibration"},
}};

namespace {

// Membership of the key in `groups` is the tick itself; there is no separate flag. Unticking and
// ticking again moves a group to the end: from light, crop, doing so with light gives crop, light.
void group_box(kit::Ui& ui, std::string_view prefix, std::vector<std::string>& groups, const GroupEntry& entry) {
    const bool ticked = std::find(groups.begin(), groups.end(), entry.key) != groups.end();
    const auto asked = widgets::check_box(ui, fmt::format("{}:{}", prefix, entry.key), entry.label, ticked);
    // Stops when the box asks for nothing or for the state it already has, so a key can't be
    // appended twice.
    if (!asked || *asked == ticked) return;
    if (*asked) {
        groups.emplace_back(entry.key);
    } else {
        // Removes every equal entry, so a list that came in with duplicates still ends up
        // unticked.
        std::erase(groups, entry.key);
    }
}

// A text button also registered under the checklist's own id.
bool list_button(kit::Ui& ui, std::string_view prefix, std::string_view what, std::string_view label) {
    const std::string id = fmt::format("{}:{}", prefix, what);
    const auto r = widgets::text_button(ui, id, label, false);
    widgets::register_widget(ui.ctx(), id, r.rect);
    return r.clicked();
}

}  // namespace

// Edits the caller's list directly. A key that isn't in SETTINGS_GROUPS has no box and stays in
// the list until All or None clears it.
void group_checklist(kit::Ui& ui, std::string_view prefix, std::vector<std::string>& groups) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    ui.grid(fmt::format("{}-groups", prefix), 2, false, t.row, [&](kit::Grid& grid) {
        for (std::size_t i = 0; i < SETTINGS_GROUPS.size(); ++i) {
            grid.cell([&](kit::Ui& cell) { group_box(cell, prefix, groups, SETTINGS_GROUPS[i]); });
            // Closes the row after each right-hand box: 0 and 1 share the first row, 18 and 19 the
            // tenth. The table's even count leaves no row open.
            if (i % 2 == 1) grid.end_row();
        }
    });
    ui.horizontal([&](kit::Ui& row) {
        if (list_button(row, prefix, "all", "All")) {
            // Clearing first avoids duplicates and drops the order of ticking, so All gives the
            // table's order.
            groups.clear();
            for (const auto& entry : SETTINGS_GROUPS) groups.emplace_back(entry.key);
        }
        // The buttons come after the grid, so the boxes show the effect of All or None when they
        // are next drawn.
        if (list_button(row, prefix, "none", "None")) groups.clear();
    });
}

}  // namespace zorva::ui::panels::dialogs
