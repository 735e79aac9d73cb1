// The keyword set block of the Keywords tab: the set chooser whose menu uses, edits, saves and
// deletes sets, and a grid of the current set's slots, each showing whether the selection
// carries its keyword; a click toggles it (Alt+1 to Alt+9 do the same from the shortcuts).

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/right/parts.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/engine/cmd/library/keywords.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/app/caches.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/keyword_chip.h"
#include "zorva/ui/panels/keywording.h"
#include "zorva/ui/panels/right/keywording.h"
#include "zorva/ui/panels/right/right.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::ui::panels::right {
namespace {

using nlohmann::json;
using i18n::tr;

// The name as it stands in the data, compared untranslated here and in the menu and the form.
// set_title translates it for display alone, so commands must be given the name and not the title.
constexpr std::string_view RECENT = "Recent Keywords";
// The form for editing a set has nine slots, and the grid shows three to a row.
constexpr std::size_t SLOTS = 9, PER_ROW = 3;
constexpr float SLOT_HEIGHT = 22, SLOT_GAP = 4;

// By language; one without its text yet shows the English.
constexpr std::array<std::string_view, i18n::Locale::COUNT> DELETE_SET_TEXT = {"Delete “{}”"};

// Gives an empty string when the view is no object, lacks the key or holds something other than a
// string there, so callers need no checks of their own.
std::string text_of(const json& view, std::string_view key) {
    const auto it = view.is_object() ? view.find(key) : view.end();
    return it != view.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Empty strings are kept, as they stand for empty slots: the position in this list plus one is the
// slot's number on screen and in the command.
std::vector<std::string> slot_keywords(const json& view) {
    std::vector<std::string> out;
    const auto it = view.is_object() ? view.find("keywords") : view.end();
    if (it != view.end() && it->is_array())
        for (const json& k : *it)
            if (k.is_string()) out.push_back(k.get<std::string>());
    return out;
}

std::string set_title(std::string_view name) { return name == RECENT ? std::string(tr(RECENT)) : std::string(name); }

// "A|B|C" gives "C", and a keyword without a bar is returned whole. The result points into the
// argument, which must outlive it.
std::string_view last_level_of(std::string_view keyword) {
    const auto bar = keyword.rfind('|');
    return bar == std::string_view::npos ? keyword : keyword.substr(bar + 1);
}

// Lists the sets, with the current one marked, and below them what can be done with sets. A view
// without a list of sets still gets the lower entries.
void set_menu(const ViewScope& scope, kit::Ui& menu, const json& view, const std::string& current) {
    const auto sets = view.is_object() ? view.find("sets") : view.end();
    if (sets != view.end() && sets->is_array())
        for (const json& set : *sets) {
            // The raw name is compared and sent to the command; only the label goes through
            // set_title.
            const std::string name = text_of(set, "name");
            const kit::Response r = menu.selectable(name == current, set_title(name));
            if (r.clicked() || r.activated()) {
                kit::close_current_menu();
                (void)scope.commands.run_for_user("keyword.useSet", json{{"name", name}});
            }
        }
    widgets::menu_separator(menu);
    const kit::Response edit = menu.selectable(false, tr("Edit Set…"));
    widgets::register_widget(menu.ctx(), "keywordSetMenu:edit", edit.rect);
    if (edit.clicked() || edit.activated()) {
        kit::close_current_menu();
        scope.state.dialog = state::Dialog(edit_set_form(view));
    }
    const kit::Response save = menu.selectable(false, tr("Save Current Keywords as Set…"));
    if (save.clicked() || save.activated()) {
        kit::close_current_menu();
        dialogs::prompt(scope.state, "Save Keyword Set", "Set name", "", "keyword.saveSet", json::object(), "name");
    }
    // The recent keywords are not a saved set, so the menu ends here for them and offers no
    // delete.
    if (current == RECENT) return;
    const kit::Response remove = menu.selectable(false, delete_set_text(current));
    if (remove.clicked() || remove.activated()) {
        kit::close_current_menu();
        (void)scope.commands.run_for_user("keyword.deleteSet", json{{"name", current}});
    }
}

// One slot: a button `width` wide, selected when every selected photo carries the keyword.
void slot_button(const ViewScope& scope, kit::Ui& ui, std::size_t n, const std::string& keyword, SlotState state, float width) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const std::string number = std::to_string(n);
    if (keyword.empty()) {
        // An empty slot is drawn at the same size, so the others keep their places in the grid. It
        // is disabled and has no command.
        ui.scope([&](kit::Ui& off) {
            off.set_enabled(false);
            const auto [rect, r] = off.allocate_exact_size({width, SLOT_HEIGHT}, kit::Sense::click_only());
            off.painter().rect_filled(rect, 4, t.control);
            off.painter().rect_stroke(rect.shrink(0.5f), 4, {1, t.field_border});
            widgets::announce(ctx, r, "");
            widgets::register_widget(ctx, "kwSetEmpty:", number, rect);
        });
        return;
    }
    const bool all = state == SlotState::All;
    // The star marks a keyword that some of the selected photos carry but not all: "Places|Berlin"
    // reads "Berlin *".
    const std::string label = std::string(last_level_of(keyword)) + (state == SlotState::Some ? " *" : "");
    const auto [rect, r] = ui.allocate_exact_size({width, SLOT_HEIGHT}, kit::Sense::click_only());
    kit::Painter& p = ui.painter();
    p.rect_filled(rect, 4, all ? t.control_pressed : r.hovered() ? t.control_hover : t.control);
    p.rect_stroke(rect.shrink(0.5f), 4, {1, all ? t.accent : t.control_border});
    if (r.has_focus()) p.rect_stroke(rect, 4, {1.5f, t.accent});
    // The 12 taken off leaves 6 free on each side of the centred label when it fills the button.
    const kit::Galley g = widgets::one_line(label, {.size = 11.5f, .family = kit::PROPORTIONAL_FAMILY}, width - 12);
    p.galley({rect.center().x - g.size().x / 2, rect.center().y - g.size().y / 2}, g, all ? t.text : t.text_dim);
    widgets::announce_selected(ctx, r, label, all);
    ui.on_hover_text(r, slot_hover_text(keyword, n));
    widgets::register_widget(ctx, "kwSet:", number, rect);
    // A filled slot is registered under its plain name and, when it is carried, a second time
    // under a name that tells the state.
    if (state == SlotState::All) widgets::register_widget(ctx, "kwSetOn:", number, rect);
    if (state == SlotState::Some) widgets::register_widget(ctx, "kwSetSome:", number, rect);
    // Only the slot number is sent, counted from 1, not the keyword. The number must therefore
    // match the keyword's position in the current set.
    if (r.clicked() || r.activated()) (void)scope.commands.run_for_user("keyword.toggleFromSet", json{{"index", n}});
}

// The drop-down choosing the current set, with the set menu as its list. The list opens under
// it, kept inside the window at the panel's edge.
void set_chooser(const ViewScope& scope, kit::Ui& row, const json& view, const std::string& current) {
    kit::Context& ctx = row.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const kit::Response face = widgets::dropdown_within(row, "kw-set", set_title(current),
                                                        {.size = 13, .family = kit::PROPORTIONAL_FAMILY}, t.text,
                                                        row.available_width());
    widgets::register_widget(ctx, "keywordSetCombo", face.rect);
    // The popup's id is derived from the drop-down's own, and the toggle and the popup call below
    // must use the same one. A second click on the drop-down closes the list again.
    const kit::Id popup = face.id.with("kw-set-menu");
    if (face.clicked() || face.activated()) kit::Ui::toggle_popup(ctx, popup);
    row.popup_below_fitting(popup, face, [&](kit::Ui& menu) { set_menu(scope, menu, view, current); });
}

}  // namespace

// The keyword is cleaned before it is compared with the chips. No matching chip means None, which
// also covers an empty selection of chips; a chip with 2 of 5 photos gives Some, and 5 of 5 gives
// All.
SlotState slot_state(std::span<const keywording::Chip> chips, std::string_view keyword) {
    const std::string cleaned = catalog::keywords::clean(keyword);
    const auto it = std::ranges::find_if(chips, [&](const keywording::Chip& c) { return catalog::keywords::same(c.name, cleaned); });
    if (it == chips.end()) return SlotState::None;
    return it->count >= it->total ? SlotState::All : SlotState::Some;
}

std::string slot_hover_text(std::string_view keyword, std::size_t slot) {
    return keywording::shown(keyword) + key_text(fmt::format(" — ⌥{}", slot));
}

// The 8 stands for the two gaps of 4 between three columns, so it goes together with SLOT_GAP and
// PER_ROW. A width of 300 gives 97.33, rounded down to 97 so that the row still fits. Below 128
// the columns stay at 40 and the row becomes wider than the space.
float set_column_width(float available) { return std::max(std::floor((available - 8) / 3), 40.0f); }

state::dialogs::KeywordSet edit_set_form(const json& view) {
    std::vector<std::string> keywords = slot_keywords(view);
    // The form works on nine slots: a shorter set is filled up with empty strings, and a longer
    // one is cut.
    keywords.resize(SLOTS);
    const std::string current = text_of(view, "current");
    // The recent keywords have no name of their own to edit, so the form gets an empty name and no
    // value in the third place. A saved set passes its name in both.
    if (current == RECENT) return {"", std::move(keywords), std::nullopt, false};
    return {current, std::move(keywords), current, false};
}

std::string delete_set_text(std::string_view name) {
    // Languages without a text hold an empty view, as the array names just its first entry, and
    // fall back to that one.
    const std::string_view t = DELETE_SET_TEXT[static_cast<std::size_t>(i18n::language())];
    return fmt::format(fmt::runtime(t.empty() ? DELETE_SET_TEXT[0] : t), name);
}

// The view is read once per frame, and the chooser, its menu and the slots all work from it, so
// they agree with each other even when a command changes the set while they are drawn.
void keyword_set(const panels::ToolsScope& scope, kit::Ui& ui) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    const auto ids = scope.session.selected();
    const auto chips = scope.caches.keyword_chips(scope.session.library.catalog, ids);
    const json view = engine::cmd::keywords::keyword_sets_json(scope.session);
    const std::string current = text_of(view, "current");
    ui.horizontal([&](kit::Ui& row) {
        row.label(tr("Keyword Set"), t.text_weak);
        set_chooser(scope, row, view, current);
    });
    const std::vector<std::string> keywords = slot_keywords(view);
    // This tests for a list without entries; a set whose slots are all empty strings still gets
    // its grid.
    if (keywords.empty()) {
        ui.label(key_text(tr("Keywords you add appear here; ⌥1–⌥9 apply them.")), t.text_weak);
        return;
    }
    ui.add_space(SLOT_GAP);
    const float width = set_column_width(ui.available_width());
    // The scope confines the tighter spacing to the grid.
    ui.scope([&](kit::Ui& block) {
        block.set_spacing({SLOT_GAP, SLOT_GAP});
        block.grid("kw-set-grid", PER_ROW, false, {}, [&](kit::Grid& grid) {
            for (std::size_t i = 0; i < keywords.size(); ++i) {
                const std::size_t n = i + 1;
                grid.cell([&](kit::Ui& cell) { slot_button(scope, cell, n, keywords[i], slot_state(*chips, keywords[i]), width); });
                // The row ends after slots 3, 6 and 9, going by the number counted from 1; testing
                // the index itself would end the first row after a single slot.
                if (n % PER_ROW == 0) grid.end_row();
            }
        });
    });
}

}  // namespace zorva::ui::panels::right
