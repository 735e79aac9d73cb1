// The albums tree: folder rows that open and close, album and smart-album rows with their
// counts, target mark and rule problems, the drags that start and end on them, and the
// header's "+" menu.

#include "zorva/ui/panels/left/albums.h"

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/rules/problem.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/caches.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/ui/panels/dialogs/rules_editor.h"
#include "zorva/ui/panels/left/album_drag.h"
#include "zorva/ui/panels/left/album_menu.h"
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

using catalog::model::Album;
using nlohmann::json;

// The indent added for each step down the tree: top-level rows start at 0, their children at 16,
// the next level at 32.
constexpr float ALBUM_LEVEL = 16;

// In the order of i18n::Locale.
constexpr std::array<std::string_view, i18n::Locale::COUNT> SMART_ALBUM = {
    "Smart album: {}",        "智能相册：{}",      "智慧型相簿：{}",      "スマートアルバム：{}", "Álbum inteligente: {}",
    "Álbum inteligente: {}",  "Smart-Album: {}",  "Смарт-альбом: {}",   "Album dynamique : {}", "Смарт-альбом: {}",
    "Album inteligentny: {}", "Inteligentní album: {}", "Album smart: {}", "სმარტ-ალბომი: {}",
};

// The key under which a folder's open state is kept. It depends on the id alone, so a rename
// doesn't lose the state. Both folder_row and albums_tree read it and must agree on it.
kit::Id folder_open_id(AlbumId id) { return kit::Id::of("folder-open").with(id.value); }

// This frame's reveal: the ancestors the panel collected when it took a pending one.
std::vector<AlbumId> reveal_now(kit::Context& ctx) {
    const auto* pass = ctx.get_temp<std::uint64_t>(kit::Id::of("left-open-albums-pass"));
    const auto* ids = ctx.get_temp<std::vector<AlbumId>>(kit::Id::of("left-open-albums"));
    // The list stays in the temporary store after its pass, so the pass number kept beside it
    // decides whether it still counts. An older list is ignored; otherwise a revealed folder could
    // not be closed again.
    if (!pass || !ids || *pass != ctx.pass()) return {};
    return *ids;
}

void folder_row(const SidebarScope& scope, kit::Ui& ui, const AlbumChildren& children, const Album& album,
                std::span<const AlbumId> reveal, float indent) {
    kit::Context& ctx = ui.ctx();
    const kit::Id open_id = folder_open_id(album.id);
    // A folder with no stored state counts as open. albums_tree repeats this rule when it picks
    // the rows to visit, so the two must change together.
    bool open = true;
    if (const bool* stored = ctx.get_temp<bool>(open_id)) open = *stored;
    // Stored as well as set, so that a folder opened to reveal an album stays open in later
    // passes, when the reveal list is empty.
    if (!open && std::find(reveal.begin(), reveal.end(), album.id) != reveal.end()) {
        open = true;
        ctx.insert_temp<bool>(open_id, true);
    }
    const std::string row_id = fmt::format("folder:{}", album.id.value);
    // Out of view: only its place kept, and its open children's rows.
    if (out_of_sight(scope, ui, row_id, album.name, std::nullopt, false, indent)) {
        // A folder scrolled past the top can still have children in view, so the walk goes on
        // below a row that is not drawn.
        if (open && indent < ALBUM_INDENT_LIMIT) albums_tree(scope, ui, children, album.id, reveal, indent + ALBUM_LEVEL);
        return;
    }
    const kit::Response r =
        row_sensed(scope.state.show_counts, ui,
                   {.id = row_id, .icon = icons::Icon::Folder, .label = album.name, .indent = indent},
                   kit::Sense::click_and_drag());
    const auto kids = children.find(album.id);
    // A missing key and an empty list both mean no children: the row then gets no toggle, and the
    // drag code gets no open flag.
    const bool has_children = kids != children.end() && !kids->second.empty();
    if (r.drag_started()) scope.state.runtime.library.dragged_album = album.id;
    // A true answer from the drag code opens the folder for the passes to come, so that a drag can
    // go on into its children.
    if (album_drag_over(scope, ui, r, album, has_children ? &open : nullptr, indent)) ctx.insert_temp<bool>(open_id, true);
    // Remembers that the click was on the toggle. Without it, a click that also counts for the row
    // would flip the folder in the block below too.
    bool toggled = false;
    if (has_children) {
        const kit::Response t =
            tree_toggle(ui, r, open_id, open, fmt::format("albumToggle:{}", album.id.value), indent);
        toggled = t.clicked() || t.activated();
        // The toggle has its own response, so it needs the same menu as the row; a right click on
        // it would otherwise bring up none.
        ui.context_menu(t, [&](kit::Ui& menu) { folder_menu(scope, menu, album); });
    }
    if ((r.clicked() || r.activated()) && !toggled) {
        // The local is flipped along with the stored value because the recursion at the end reads
        // the local, so the children appear or vanish in this same pass.
        open = !open;
        ctx.insert_temp<bool>(open_id, open);
    }
    ui.context_menu(r, [&](kit::Ui& menu) { folder_menu(scope, menu, album); });
    if (open && indent < ALBUM_INDENT_LIMIT) albums_tree(scope, ui, children, album.id, reveal, indent + ALBUM_LEVEL);
}

// The label an album row shows: the target's mark, and a warning while its rules need fixing.
std::string album_label(const Album& album, std::optional<AlbumId> target, bool troubled) {
    // The target's mark goes behind the name and the warning in front: a target named Trips with
    // rule problems reads "⚠ Trips +". An empty target equals no id, so no album is marked then.
    std::string label = target == album.id ? fmt::format("{} +", album.name) : album.name;
    if (troubled) label = "\u26A0 " + label;
    return label;
}

bool has_problems(const AlbumProblems& problems, AlbumId id) {
    const auto found = problems.find(id);
    // An album may be listed with an empty set of problems, which counts as having none.
    return found != problems.end() && !found->second.empty();
}

std::uint64_t count_of(const AlbumCounts& counts, AlbumId id) {
    const auto counted = counts.find(id);
    // An album the counts don't mention is shown with 0.
    return counted == counts.end() ? 0 : counted->second;
}

void album_row(const SidebarScope& scope, kit::Ui& ui, const Album& album, float indent, std::optional<AlbumId> target,
               const AlbumCounts& counts, const AlbumProblems& problems) {
    kit::Context& ctx = ui.ctx();
    const auto& catalog = scope.session.library.catalog;
    const bool selected = scope.session.library.view.source.album_id() == album.id;
    // Kept for the hover text further down, which dereferences it only when `troubled` is true,
    // and that already proves the album was found.
    const auto found = problems.find(album.id);
    const bool troubled = has_problems(problems, album.id);
    const std::string label = album_label(album, target, troubled);
    const std::string row_id = fmt::format("album:{}", album.id.value);
    const std::uint64_t count = count_of(counts, album.id);
    // The label with its marks and the count are passed on, so that a row out of view is measured
    // as it would be drawn. Sensing, drops and the menu are left to rows in view.
    if (out_of_sight(scope, ui, row_id, label, count, false, indent)) return;
    const kit::Response r = row_sensed(
        scope.state.show_counts, ui,
        {.id = row_id, .icon = album.smart ? icons::Icon::SmartAlbum : icons::Icon::Album, .label = label,
         .indent = indent, .count = count, .selected = selected},
        kit::Sense::click_and_drag());
    // Registered only while there are problems, so the name's presence tells whether the warning
    // shows.
    if (troubled) widgets::register_widget(ctx, fmt::format("albumProblem:{}", album.id.value), r.rect);
    if (r.drag_started()) scope.state.runtime.library.dragged_album = album.id;
    // An album row has nothing to open, hence the null flag and the unused answer.
    album_drag_over(scope, ui, r, album, nullptr, indent);
    // What a smart album holds follows from its rules, so photos can be dropped only on the other
    // kind.
    if (!album.smart) drop_target(scope, ui, r, album);
    if (album.smart)
        ui.on_hover_text(r, smart_album_hover(catalog, album, troubled ? std::span(found->second)
                                                                       : std::span<const catalog::rules::Problem>()));
    if (r.clicked() || r.activated())
        (void)scope.commands.run_for_user("library.source", json{{"kind", "album"}, {"id", album.id.value}});
    ui.context_menu(r, [&](kit::Ui& menu) { folder_menu(scope, menu, album); });
}

// The rows of a level the list skips still widen it: measured only when one of them could.
void note_level(const SidebarScope& scope, kit::Ui& ui, std::span<const Album> albums, float indent, std::optional<AlbumId> target,
                const AlbumCounts& counts, const AlbumProblems& problems) {
    // The largest count stands in for the whole level in the cheap test below. Counts of 3, 40 and
    // 1200 ask once with 1200, and if that can't widen the panel, no label is laid out. Folders
    // are left out because their rows show no count.
    std::uint64_t most = 0;
    for (const Album& album : albums)
        if (!album.folder) most = std::max(most, count_of(counts, album.id));
    if (!may_widen(scope, ui, most, false, indent)) return;
    for (const Album& album : albums) {
        const bool folder = album.folder;
        const bool troubled = !folder && has_problems(problems, album.id);
        // Must match what the row functions show: a folder has its bare name and no count, an
        // album its marked label and its count. Otherwise the noted width would differ from the
        // drawn row's.
        const std::optional<std::uint64_t> count = folder ? std::nullopt : std::optional(count_of(counts, album.id));
        note_width(ui, row_width(scope.state.show_counts, folder ? album.name : album_label(album, target, troubled), count,
                                 false, indent));
    }
}

}  // namespace

std::string smart_album_text_in(i18n::Locale language, std::string_view filter) {
    // The format string is picked at run time, so fmt::runtime is needed, and the table must
    // follow the order of the Locale values used as its index.
    return fmt::format(fmt::runtime(SMART_ALBUM[static_cast<std::size_t>(language)]), filter);
}

std::string smart_album_hover(const catalog::Catalog& catalog, const Album& album,
                              std::span<const catalog::rules::Problem> problems) {
    // An album without rules has nothing to dereference, so its filter text is empty.
    std::string text = smart_album_text_in(i18n::language(), album.smart ? i18n::filter_label(*album.smart, catalog) : "");
    if (problems.empty()) return text;
    text += "\n\n";
    text += i18n::tr("Some rules need fixing (Edit Smart Album…):");
    for (const auto& problem : problems) text += "\n" + i18n::problem_line(problem);
    return text;
}

std::optional<AlbumId> shown_target(const SidebarScope& scope) {
    const auto& catalog = scope.session.library.catalog;
    // The stored target may name an album the catalog no longer has. It then counts as unset, and
    // the quick collection is used, if there is one.
    if (const auto target = scope.session.library.target_album; target && catalog.album(*target)) return target;
    return catalog.quick_collection();
}

// Draws one level, the children of `parent`, with an empty parent for the top. It and folder_row
// call each other to go deeper, adding ALBUM_LEVEL each time, and the indent limit ends the
// descent.
void albums_tree(const SidebarScope& scope, kit::Ui& ui, const AlbumChildren& children, std::optional<AlbumId> parent,
                 std::span<const AlbumId> reveal, float indent) {
    if (indent > ALBUM_INDENT_LIMIT) return;
    const auto level = children.find(parent);
    if (level == children.end()) return;
    const auto& catalog = scope.session.library.catalog;
    // The counts and problems stay in locals for the whole function, since `row` hands them on by
    // reference.
    const auto counts = scope.caches.album_counts(catalog, scope.session.now());
    const auto problems = scope.caches.smart_album_problems(catalog);
    const std::optional<AlbumId> target = shown_target(scope);
    const std::vector<Album>& albums = level->second;
    // Shared by the full loop and level_rows, so a row is drawn the same way whichever of them
    // calls it.
    const auto row = [&](std::size_t i) {
        const Album& album = albums[i];
        if (album.folder) {
            folder_row(scope, ui, children, album, reveal, indent);
        } else {
            album_row(scope, ui, album, indent, target, *counts, *problems);
        }
    };
    // A pending scroll may aim at a row that is out of view. level_rows could skip that row, so
    // all of them are run here instead.
    if (scroll_asked_within(ui, "album:") || scroll_asked_within(ui, "folder:")) {
        for (std::size_t i = 0; i < albums.size(); ++i) row(i);
        return;
    }
    note_level(scope, ui, albums, indent, target, *counts, *problems);
    // Only folders with albums inside have rows below them; the runs between skip what is out of view.
    kit::Context& ctx = ui.ctx();
    std::vector<std::size_t> visit;
    for (std::size_t i = 0; i < albums.size(); ++i) {
        const Album& album = albums[i];
        if (!album.folder) continue;
        const auto kids = children.find(album.id);
        if (kids == children.end() || kids->second.empty()) continue;
        const bool* stored = ctx.get_temp<bool>(folder_open_id(album.id));
        // Collects, in ascending order, the folders that have rows below them. With an open folder
        // holding albums, an album, a closed folder and an empty folder, `visit` is {0}. A closed
        // folder in the reveal list is included because folder_row is about to open it.
        if (!stored || *stored || std::find(reveal.begin(), reveal.end(), album.id) != reveal.end()) visit.push_back(i);
    }
    level_rows(ui, albums.size(), visit, row);
}

void albums_rows(const SidebarScope& scope, kit::Ui& ui) {
    // Kept in a local for the whole walk, because the levels below work on references into this
    // map. The reveal list, too, is read once and passed down.
    const auto children = scope.caches.album_children(scope.session.library.catalog);
    const std::vector<AlbumId> reveal = reveal_now(ui.ctx());
    albums_tree(scope, ui, *children, std::nullopt, reveal, 0);
}

void new_album_menu(const SidebarScope& scope, kit::Ui& menu) {
    namespace kinds = state::dialogs;
    const auto item = [&](std::string_view label) { return menu.selectable(false, label); };
    // Set by the item clicked, so that replacing the dialog and closing the menu happen in one
    // place at the end.
    std::optional<state::Dialog> open;
    if (item(i18n::tr("Create Album…")).clicked()) open = state::Dialog(kinds::NewAlbum{std::nullopt, "", false, true});
    if (item(i18n::tr("Create Smart Album…")).clicked()) {
        catalog::rules::RuleSet rules;
        // One rule is put in beforehand, so the dialog doesn't start with an empty rule set.
        rules.rules.push_back(rules_editor::new_rule());
        open = state::Dialog(kinds::SmartAlbum{std::nullopt, std::nullopt, "", std::move(rules)});
    }
    if (item(i18n::tr("Create Smart Album from Filter…")).clicked())
        open = state::Dialog(kinds::CreateSmartAlbum{std::nullopt, ""});
    if (item(i18n::tr("Create Folder…")).clicked()) open = state::Dialog(kinds::NewAlbum{std::nullopt, "", true, false});
    if (scope.session.library.catalog.album_children_are_ordered(std::nullopt)) {
        widgets::menu_separator(menu);
        const kit::Response sort = item(i18n::tr("Sort Albums A–Z"));
        menu.on_hover_text(sort, i18n::tr("Go back to listing them by name"));
        // Sorting opens no dialog, so `open` stays empty and the function returns before its last
        // lines; the menu has to be closed here.
        if (sort.clicked()) {
            (void)scope.commands.run_for_user("album.sort", json::object());
            kit::close_current_menu();
        }
    }
    if (!open) return;
    scope.state.dialog = std::move(open);
    kit::close_current_menu();
}

}  // namespace zorva::ui::panels::left
