// The Keywords tab's view switch, scope line and chip rows: the flat row of paths, the grouped
// view measured within its budget, broken into lines and collapsed, and the name chips.

#include "zorva/ui/panels/keyword_chip_rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/keyword_chip.h"
#include "zorva/ui/panels/keywording.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::keywording {
namespace {

using i18n::tr;
using kit::Rect;

// CHIP_GAP has to stay equal to the gap the line breaking uses, or a row could wrap again inside a
// line already measured to fit.
constexpr float TITLE_SIZE = 11.5f, CHIP_GAP = 6;

// By language; one without its text yet shows the English.
constexpr std::array<std::string_view, i18n::Locale::COUNT> SCOPE_TEXT = {"Keywords of {} selected photos"};
constexpr std::array<std::string_view, i18n::Locale::COUNT> MORE_TEXT = {"+{} more"};

// The pattern is picked at run time, so fmt cannot check it while compiling: a translation with a
// malformed placeholder throws when it is formatted.
std::string composed(const std::array<std::string_view, i18n::Locale::COUNT>& texts, std::size_t n) {
    const std::string_view t = texts[static_cast<std::size_t>(i18n::language())];
    return fmt::format(fmt::runtime(t.empty() ? texts[0] : t), n);
}

// Serves both to measure and to draw titles, so a fitted text has the same size on screen as in
// the measurement.
kit::Galley title_text(std::string_view text) {
    return kit::Galley::layout(text, {.size = TITLE_SIZE, .family = kit::PROPORTIONAL_FAMILY});
}

// A rounded text button: its outline, a fill while hovered, the text in `text`; keyed by `name`.
kit::Response pill(kit::Ui& ui, std::string_view name, const std::string& label) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    const kit::Galley g = kit::Galley::layout(label, {.size = 13, .family = kit::PROPORTIONAL_FAMILY});
    // The 20 added to the text's width is the inset of 10 on each side that the galley is drawn
    // with below.
    const kit::Rect rect = ui.allocate_space({g.size().x + 20, 22});
    const kit::Response r = ui.interact(rect, widgets::named_id(ui, name), kit::Sense::click_only());
    if (r.hovered()) ui.painter().rect_filled(rect, 10, t.control_hover);
    ui.painter().rect_stroke(rect, 10, {1, t.field_border});
    ui.painter().galley({rect.min.x + 10, rect.center().y - g.size().y / 2}, g, t.text_dim);
    widgets::announce(ui.ctx(), r, label);
    widgets::register_widget(ui.ctx(), std::string(name), rect);
    return r;
}

// An empty `name` leaves the line unregistered; names_row uses that, while chip_row passes a name.
void empty_line(kit::Ui& ui, std::string_view text, std::string_view name) {
    const kit::Response r = ui.label(text, theme::tokens(ui.ctx()).text_weak);
    if (!name.empty()) widgets::register_widget(ui.ctx(), std::string(name), r.rect);
}

void title_line(kit::Ui& ui, const std::string& parent, float width) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    const std::string whole = shown(parent);
    // Fitting is measured with title_text, the same layout that draws the line, so the result
    // holds for `width`.
    const std::string text =
        chip_label(parent, false, [](std::string_view s) { return title_text(s).size().x; }, width);
    const auto [rect, r] = ui.allocate_exact_size({width, 18}, kit::Sense::hover());
    const kit::Galley g = title_text(text);
    ui.painter().galley({rect.min.x, rect.center().y - g.size().y / 2}, g, t.text_dim);
    widgets::announce(ui.ctx(), r, whole);
    // The tooltip appears just when the fitted text differs from the whole title, that is, when
    // something was left out.
    if (text != whole) ui.on_hover_text(r, whole);
    // Registered under the raw parent path, not the display form, so the key does not depend on
    // how the title is shown or shortened.
    widgets::register_widget(ui.ctx(), "keywordGroup:", parent, rect);
}

// Measures the groups, breaks them into lines and draws those. `groups` stays held for the whole
// call because the lines carry only indices into it.
void grouped_view(const ChipsScope& scope, kit::Ui& ui, Ids ids) {
    const auto groups = scope.caches.keyword_groups(scope.session.library.catalog, ids);
    const std::uint64_t h = Caches::ids_hash(ids);
    // The expansion is remembered as the hash of the ids it was opened for. Another selection
    // hashes differently and so starts collapsed, with no reset needed when the selection changes.
    const bool expanded = scope.expanded_for == h;
    const float width = ui.available_width();
    const std::vector<MeasuredGroup> measured =
        chip_groups(*groups, width, expanded, [&](const Chip& c, std::string_view label) {
            // Takes the same label, partial flag, `true` and width that are passed to chip() when
            // drawing. A change to one call has to be made in the other, or the lines will not fit
            // their chips.
            return chip_size(ui, label, c.partial(), true, width).width;
        });
    // Keeps the space above headers and chip lines from being added before the first line.
    bool first = true;
    for (const Line& line : lines(measured, width, expanded)) {
        switch (line.kind) {
            case Line::Kind::Header:
                if (!first) ui.add_space(8);
                title_line(ui, (*groups)[line.group].parent, width);
                break;
            case Line::Kind::Chips: {
                if (!first) ui.add_space(4);
                const auto& members = (*groups)[line.group].members;
                // The line is already broken to fit, so the row gets just the members in [start,
                // end) and sets the horizontal gap the breaking assumed. The row's own vertical
                // spacing is kept.
                ui.horizontal_wrapped([&](kit::Ui& row) {
                    row.set_spacing({CHIP_GAP, row.spacing().y});
                    for (std::size_t i = line.start; i < line.end; ++i) {
                        // `label` is the name without the group's parent, while `c.name` is the
                        // full name; the chip is given both.
                        const auto& [label, c] = members[i];
                        const ChipResponse r = chip(row, c.name, label, c.partial(), true, width);
                        chip_acts(scope, row, c, r);
                    }
                });
                break;
            }
            case Line::Kind::More: {
                ui.add_space(6);
                const kit::Response r = pill(ui, "keywordChipsMore", composed(MORE_TEXT, line.hidden));
                ui.on_hover_text(r, tr("Show every keyword of the selected photos"));
                // The lines of this pass are already computed, so the expansion shows the next
                // time the view is drawn.
                if (r.clicked() || r.activated()) scope.expanded_for = h;
                break;
            }
            case Line::Kind::Fewer: {
                ui.add_space(6);
                const kit::Response r = pill(ui, "keywordChipsFewer", std::string(tr("Show fewer")));
                // Clearing the stored hash collapses the view for the present ids; the next pass
                // then finds no match.
                if (r.clicked() || r.activated()) scope.expanded_for.reset();
                break;
            }
        }
        first = false;
    }
}

}  // namespace

// Hands over the expansion record kept in the app's panel state, the one grouped_view reads and
// sets, so the choice outlasts this short-lived scope.
ChipsScope::ChipsScope(ZorvaApp& app)
    : ChipsScope(panels::ToolsScope(app), app.panel_state().keyword_chips_expanded_for) {}

// The three arrays are parallel: one index gives a button's id, its label and the view it selects.
// A new view needs an entry at the same place in each.
void view_switch(const ViewScope& view, kit::Ui& ui) {
    static constexpr std::array<std::string_view, 3> IDS = {"keywords", "containing", "willExport"};
    // translated
    static constexpr std::array<std::string_view, 3> LABELS = {"Keywords", "& Containing", "Will Export"};
    static constexpr std::array<state::KeywordingView, 3> VIEWS = {
        state::KeywordingView::Keywords, state::KeywordingView::Containing, state::KeywordingView::WillExport};
    ui.horizontal_wrapped([&](kit::Ui& row) {
        row.set_spacing({8, 4});  // wrapped rows apart
        for (std::size_t i = 0; i < IDS.size(); ++i) {
            const kit::Response r = widgets::text_button(row, fmt::format("keywordView-{}", IDS[i]), LABELS[i],
                                                         view.state.keywording_view == VIEWS[i]);
            widgets::register_widget(row.ctx(), "keywordView:", IDS[i], r.rect);
            // Set after the button is drawn with its old highlight, so the buttons drawn before it
            // in this pass still show the previous view.
            if (r.clicked() || r.activated()) view.state.keywording_view = VIEWS[i];
        }
    });
}

void scope(const panels::ToolsScope& scope, kit::Ui& ui, Ids ids) {
    const std::size_t n = scope.caches.distinct_photos(scope.session.library.catalog, ids);
    // With one photo or none, nothing is drawn, and the space below the line is not added either.
    if (n <= 1) return;
    const kit::Galley g = title_text(composed(SCOPE_TEXT, n));
    const auto [rect, r] = ui.allocate_exact_size(g.size(), kit::Sense::hover());
    ui.painter().galley(rect.min, g, theme::tokens(ui.ctx()).text_dim);
    // Announced with the same composed text that is drawn, so the accessible text carries the same
    // count.
    widgets::announce(ui.ctx(), r, composed(SCOPE_TEXT, n));
    widgets::register_widget(ui.ctx(), "keywordScope", rect);
    ui.add_space(4);
}

// Serves both the Containing and the Will Export view; `exported` picks the list, the empty text
// and the registration prefix. Unlike chip_row it takes no ids and reads the session's selection.
void names_row(const panels::ToolsScope& scope, kit::Ui& ui) {
    const auto ids = scope.session.selected();
    const bool exported = scope.state.keywording_view == state::KeywordingView::WillExport;
    const auto names = scope.caches.keyword_names(scope.session.library.catalog, ids, exported);
    if (names->empty()) {
        empty_line(ui, tr(exported ? "No keywords are exported" : "No keywords yet"), {});
        return;
    }
    const std::string_view prefix = exported ? "keywordExport:" : "keywordContaining:";
    const float width = ui.available_width();
    ui.horizontal_wrapped([&](kit::Ui& row) {
        for (const Chip& c : *names) {
            // The flag after the partial one is false here and true in chip_row, and no chip_acts
            // call follows: these names are shown without the acts the keyword chips have.
            const ChipResponse r = chip(row, c.name, c.name, c.partial(), false, width);
            widgets::register_widget(row.ctx(), prefix, c.name, r.body.rect);
            // The name is in the tooltip in either case; a keyword carried by part of the photos
            // gets a second line with its count and total.
            row.on_hover_text(r.body, c.partial() ? c.name + "\n" + partial_text_in(i18n::language(), c.count, c.total)
                                                  : c.name);
        }
    });
}

void chip_row(const ChipsScope& scope, kit::Ui& ui, Ids ids) {
    const auto chips = scope.caches.keyword_chips(scope.session.library.catalog, ids);
    // Tested before the grouped setting is looked at, so both layouts share one empty text and
    // grouped_view is not entered without chips.
    if (chips->empty()) {
        empty_line(ui, tr("No keywords yet"), "keywordChipsEmpty");
        return;
    }
    if (scope.state.settings.keyword_chips == state::KeywordChips::Grouped) {
        grouped_view(scope, ui, ids);
        return;
    }
    const float width = ui.available_width();
    ui.horizontal_wrapped([&](kit::Ui& row) {
        for (const Chip& c : *chips) {
            // The flat row passes the full name as the label too, where the grouped view passes
            // the name cut after its group's parent.
            const ChipResponse r = chip(row, c.name, c.name, c.partial(), true, width);
            chip_acts(scope, row, c, r);
        }
    });
}

}  // namespace zorva::ui::keywording
