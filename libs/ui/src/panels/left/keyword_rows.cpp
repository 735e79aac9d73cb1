// Keyword rows with their menu, the date rows and the By Date loop, and the create-keyword
// dialog of the Keywords header.

#include "zorva/ui/panels/left/keyword_rows.h"

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/dates/group_by.h"
#include "zorva/catalog/keywords/library.h"
#include "zorva/catalog/keywords/listed.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/ui/panels/left/left.h"
#include "zorva/ui/panels/left/level_rows.h"
#include "zorva/ui/panels/left/rows.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/texts/labels.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/panels/left/sidebar_scope.h"

namespace zorva::ui::panels::left {

namespace {

using catalog::keywords::KeywordNode;
using nlohmann::json;

// The indent added per level. Date rows use it as well: 0 for years, 16 for months, 32 for days.
constexpr float KEYWORD_LEVEL = 16;
// A day's key, "YYYY-MM-DD": shorter keys are years and months, which open.
constexpr std::size_t DAY_KEY = 10;

// Draws the entries first and notes what was picked, then acts once at the end. Adding and
// removing need an active photo; the other entries work on the keyword itself and are always
// enabled.
void keyword_menu(const SidebarScope& scope, kit::Ui& menu, const std::string& path) {
    const bool active = scope.session.active().has_value();
    std::optional<std::pair<std::string_view, json>> run;
    // Each entry is registered for the control channel as "keywordSourceMenu:" and its key.
    const auto item = [&](std::string_view key, std::string_view label, bool enabled) {
        bool clicked = false;
        // The scope keeps set_enabled to this one entry; otherwise a disabled "add" would grey out
        // the entries after it.
        menu.scope([&](kit::Ui& s) {
            s.set_enabled(enabled);
            const kit::Response r = s.selectable(false, label);
            widgets::register_widget(menu.ctx(), "keywordSourceMenu:", key, r.rect);
            clicked = r.clicked() && enabled;
        });
        return clicked;
    };
    if (item("add", i18n::tr("Add to Selected Photos"), active)) run = {"photo.setMeta", json{{"addKeywords", {path}}}};
    if (item("remove", i18n::tr("Remove from Selected Photos"), active))
        run = {"photo.setMeta", json{{"removeKeywords", {path}}}};
    widgets::menu_separator(menu);
    // Tracks any pick, whether it runs a command or opens a dialog, because the menu has to close
    // in both cases.
    bool chosen = run.has_value();
    if (item("rename", i18n::tr("Rename Keyword…"), true)) {
        scope.state.dialog = state::Dialog(state::dialogs::RenameKeyword{path, path});
        chosen = true;
    }
    if (item("merge", i18n::tr("Merge into…"), true)) {
        scope.state.dialog = state::Dialog(state::dialogs::MergeKeywords{{path}, ""});
        chosen = true;
    }
    if (item("delete", i18n::tr("Delete Keyword"), true)) {
        run = {"keyword.delete", json{{"keyword", path}}};
        chosen = true;
    }
    // Rename and merge leave run empty: they only put up a dialog here, and no command is sent for
    // them.
    if (run) (void)scope.commands.run_for_user(run->first, std::move(run->second));
    if (chosen) kit::close_current_menu();
}

// A click on a filter row: All Photos first unless the row was selected, then its filter.
void filter_by(const SidebarScope& scope, std::string_view key, const std::string& value, bool selected) {
    // The row works as a switch: a click on a selected one sends null for its key in place of the
    // value, which takes the filter off.
    browse_all_photos(scope, !selected);
    (void)scope.commands.run_for_user("library.filter", json{{key, selected ? json(nullptr) : json(value)}});
}

}  // namespace

std::string keyword_hover(const KeywordNode& node) {
    return node.children.empty() ? node.path : node.path + " (includes the keywords below it)";
}

kit::Id keyword_widths_id() { return kit::Id::of("keyword-widths"); }

// Draws one level of the keyword tree and calls itself for the children of open keywords. Rows out
// of sight are not built, yet their open children are still gone through.
void keyword_rows(const SidebarScope& scope, kit::Ui& ui, std::span<const KeywordNode> nodes, float indent) {
    const auto& filter_keyword = scope.session.library.view.filter.keyword;
    // Lowercased so that a keyword keeps its open state when only the case of its path changes.
    // The selected check below ignores ASCII case as well.
    const auto open_id_of = [](const KeywordNode& node) { return kit::Id::of("kw-open").with(base::to_lower(node.path)); };
    const auto is_open = [&](kit::Id open_id) {
        // Without a stored state a keyword is closed, unlike folders, which may start open.
        const bool* stored = ui.ctx().get_temp<bool>(open_id);
        return stored && *stored;
    };
    note_level_width(ui, keyword_widths_id(), nodes.data(), indent, [&] {
        float widest = 0;
        for (const KeywordNode& node : nodes)
            widest = std::max(widest, row_width(scope.state.show_counts, node.name, node.count, false, indent));
        return widest;
    });
    const auto row = [&](std::size_t i) {
        const KeywordNode& node = nodes[i];
        const bool parent = !node.children.empty();
        const kit::Id open_id = open_id_of(node);
        // A keyword that has lost its children counts as closed, even if an open state is still
        // stored for it.
        bool open = parent && is_open(open_id);
        const std::string row_id = "keyword:" + node.path;
        if (!out_of_sight(scope, ui, row_id, node.name, node.count, false, indent)) {
            const bool selected = filter_keyword && base::ascii_iequals(*filter_keyword, node.path);
            const kit::Response r = row_sensed(scope.state.show_counts, ui,
                                               {.id = row_id, .icon = icons::Icon::Tag, .label = node.name,
                                                .indent = indent, .count = node.count, .selected = selected});
            if (parent) tree_toggle(ui, r, open_id, open, "keywordToggle:" + node.path, indent);
            ui.on_hover_text(r, keyword_hover(node));
            if (r.clicked() || r.activated()) filter_by(scope, "keyword", node.path, selected);
            ui.context_menu(r, [&](kit::Ui& menu) { keyword_menu(scope, menu, node.path); });
        }
        // The check uses the flag as it stands after the toggle was drawn, and it is made for rows
        // out of sight too, since their children may be in view.
        if (open) keyword_rows(scope, ui, node.children, indent + KEYWORD_LEVEL);
    };
    // A scroll aimed at a keyword row has to find it, so the shortcut below is not taken and the
    // rows are gone through one by one.
    if (scroll_asked_within(ui, "keyword:")) {
        for (std::size_t i = 0; i < nodes.size(); ++i) row(i);
        return;
    }
    // Only keywords with keywords below can be open; the runs between them skip what is out of view.
    std::vector<std::size_t> visit;
    // Holds the indices of the open keywords in ascending order. A keyword missing here could have
    // its children passed over along with the closed rows around it.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (!nodes[i].children.empty() && is_open(open_id_of(nodes[i]))) visit.push_back(i);
    level_rows(ui, nodes.size(), visit, row);
}

// Draws a year, month or day row and returns whether it is open, which is how date_rows decides to
// go one level deeper. The key serves as filter value, row id and open state at once, so it must
// differ for each row.
bool date_row(const SidebarScope& scope, kit::Ui& ui, std::string_view key, std::string_view label, std::uint64_t count,
              float indent) {
    const kit::Id open_id = kit::Id::of("date-open").with(key);
    bool open = false;
    if (const bool* stored = ui.ctx().get_temp<bool>(open_id)) open = *stored;
    const auto& filter_date = scope.session.library.view.filter.date;
    // An exact match: with "2024-05" as the filter, only that month is marked, not the year above
    // it or the days inside.
    const bool selected = filter_date && *filter_date == key;
    const std::string row_id = "date:" + std::string(key);
    const kit::Response r = row_sensed(scope.state.show_counts, ui,
                                       {.id = row_id, .icon = icons::Icon::Clock, .label = label, .indent = indent,
                                        .count = count, .selected = selected});
    // "2024" and "2024-05" are shorter than ten characters and get a toggle; "2024-05-17" has
    // exactly ten and gets none.
    if (key.size() < DAY_KEY) tree_toggle(ui, r, open_id, open, "dateToggle:" + std::string(key), indent);
    if (r.clicked() || r.activated()) filter_by(scope, "date", std::string(key), selected);
    return open;
}

void date_rows(const SidebarScope& scope, kit::Ui& ui, std::span<const catalog::dates::DateGroup> groups) {
    for (const auto& year : groups) {
        if (!date_row(scope, ui, year.year, i18n::date_group_label(year.year, false), year.count, 0)) continue;
        for (const auto& [month, month_count] : year.months) {
            if (!date_row(scope, ui, month, i18n::date_group_label(month, true), month_count, KEYWORD_LEVEL)) continue;
            // A year keeps its days in one list for all its months, so each open month picks out
            // its own by prefix: "2024-05" takes "2024-05-17" and leaves "2024-06-01".
            for (const auto& [day, day_count] : year.days)
                if (day.starts_with(month)) date_row(scope, ui, day, i18n::date_group_label(day, true), day_count, 2 * KEYWORD_LEVEL);
        }
    }
}

// Only fills in the dialog's starting values; the catalog is read for a default parent but not
// changed. Without such a parent, inside starts off, so the keyword is not placed below another.
void new_keyword(const SidebarScope& scope) {
    state::dialogs::KeywordTag tag;
    tag.parent = catalog::keywords::default_keyword_parent(scope.session.library.catalog);
    tag.inside = tag.parent.has_value();
    // The three export options start on, while the person mark and adding to the selected photos
    // start off.
    tag.include_on_export = tag.export_containing = tag.export_synonyms = true;
    tag.person = tag.add_to_selected = false;
    scope.state.dialog = state::Dialog(std::move(tag));
}

}  // namespace zorva::ui::panels::left
