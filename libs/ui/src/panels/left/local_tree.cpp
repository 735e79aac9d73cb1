// The Local trees: one row per folder on disk, a click browsing it, the folders above the
// browsed one opened once, subfolders from the background listing. A listing may hold a
// million folders, so closed rows out of view are skipped in runs by arithmetic: only the
// open rows and the one leading to the browsed folder are looked up, only drawn rows cost.

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/catalog/query/paths.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/left/folder_menus.h"
#include "zorva/ui/panels/left/folders.h"
#include "zorva/ui/panels/left/fs_cached.h"
#include "zorva/ui/panels/left/left.h"
#include "zorva/ui/panels/left/level_rows.h"
#include "zorva/ui/panels/left/local.h"
#include "zorva/ui/panels/left/rows.h"
#include "zorva/ui/panels/left/subfolders.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/pick/file_dialogs.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/panels/left/sidebar_scope.h"

namespace zorva::ui::panels::left {

namespace {

using nlohmann::json;
using Listing = std::vector<Subfolder>;
// The open Local rows of one place, by path: the rows of a listing that need a look of their own.
using OpenRows = std::set<std::string, std::less<>>;

// One set per place, kept beside the open flag of each row. set_local_open writes both.
kit::Id open_rows_id(std::string_view root) { return kit::Id::of("folder-open-rows").with(root); }

// The closing slash keeps "/a/bc" from passing as something below "/a/b". The root folder keeps
// its single slash.
std::string child_prefix(std::string_view path) {
    std::string prefix(path);
    if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
    return prefix;
}

// The index of the listed folder with this raw name, by the listing's own order.
std::optional<std::size_t> listed_index(const Listing& listing, std::string_view prefix, std::string_view raw) {
    // The binary search needs the listing sorted by lower-cased name, so the raw name is turned
    // into valid text and lower-cased before it is compared.
    const std::string key = base::to_lower(base::to_valid_utf8(raw));
    auto it = std::lower_bound(listing.begin(), listing.end(), key,
                               [](const Subfolder& s, const std::string& k) { return base::to_lower(s.name) < k; });
    // "Photos" and "photos" share one key, so the whole run of equal keys is walked and the path's
    // raw bytes pick the folder.
    for (; it != listing.end() && base::to_lower(it->name) == key; ++it)
        if (it->path.size() == prefix.size() + raw.size() && it->path.ends_with(raw)) return it - listing.begin();
    return std::nullopt;
}

// The rows of `listing` that cannot be skipped: open ones, and the one leading to `current`.
std::vector<std::size_t> rows_to_visit(kit::Context& ctx, const LocalRow& row, const Listing& listing) {
    const std::string prefix = child_prefix(row.path);
    std::vector<std::string_view> names;
    if (const OpenRows* open = ctx.get_temp<OpenRows>(open_rows_id(row.root))) {
        // The set is sorted, so the paths below the prefix lie next to each other. Each gives only
        // its first part: below "/a/", an open "/a/b/c" gives "b", the row of this level through
        // which it is reached.
        for (auto it = open->lower_bound(prefix); it != open->end() && it->starts_with(prefix); ++it) {
            const std::string_view rest = std::string_view(*it).substr(prefix.size());
            names.push_back(rest.substr(0, rest.find('/')));
        }
    }
    // Owns the text that names only views, so it must be filled before the views are taken and
    // must live until the lookups are done.
    std::vector<std::string> below;
    if (row.reveal && row.current)
        if (auto rest = catalog::query::folder_rest(*row.current, row.path); rest && !rest->empty())
            below.push_back(std::move(rest->front()));
    for (const auto& name : below) names.push_back(name);
    std::vector<std::size_t> out;
    for (const std::string_view name : names)
        if (!name.empty())
            if (const auto i = listed_index(listing, prefix, name)) out.push_back(*i);
    // level_rows walks the indices upwards and draws whatever lies between them as runs, so it
    // needs them sorted. Several open folders below one child give the same index more than once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Draws one level by calling folder_tree for its rows, and folder_tree comes back here for each
// open one. Every level adds 16 to the indent, which is also what ends the descent.
void subfolder_rows(const SidebarScope& scope, kit::Ui& ui, const LocalRow& row, const Listing& listing) {
    level_rows(ui, listing.size(), rows_to_visit(ui.ctx(), row, listing), [&](std::size_t i) {
        const Subfolder& s = listing[i];
        folder_tree(scope, ui, {row.root, s.name, s.path, row.indent + 16, row.current, row.reveal, false});
    });
}

void browse_row(const SidebarScope& scope, kit::Ui& ui) {
    const kit::Response r = row_sensed(scope.state.show_counts, ui,
                                       {.id = "local:browse", .icon = icons::Icon::Plus, .label = i18n::tr("Browse Folder…")});
    if (!r.clicked() && !r.activated()) return;
    file_dialogs::choose(TaskScope(scope, scope.tasks, ui.ctx(), scope.now), FileDialogKind{FileDialogKind::Kind::folder, {}},
                         [](ZorvaApp& a, kit::Context&, const PathList& paths) {
                             const std::string& chosen = paths.front();
                             const auto browsed = a.run_typed("library.browse", json{{"path", chosen}});
                             // A folder that could not be browsed is reported and not added as a
                             // root.
                             if (!browsed) {
                                 a.toast_for(browsed.error().message, toast::SHORT_SECONDS);
                                 return;
                             }
                             // The path the command reports is preferred to the chosen one, which
                             // serves only when the answer holds no path as text.
                             const bool named = browsed->is_object() && browsed->contains("path") &&
                                                browsed->at("path").is_string();
                             (void)a.run_for_user("local.addRoot",
                                               json{{"path", named ? browsed->at("path").get<std::string>() : chosen}});
                         });
}

void restore_row(const SidebarScope& scope, kit::Ui& ui) {
    const auto n = scope.state.hidden_locations.size();
    const std::string label = hidden_text_in(i18n::language(), n);
    const kit::Response r =
        row_sensed(scope.state.show_counts, ui, {.id = "local:restoreHidden", .icon = icons::Icon::Folder, .label = label});
    ui.on_hover_text(r, i18n::tr("Put the locations you removed from Local back (no files change)"));
    if (r.clicked() || r.activated()) (void)scope.commands.run_for_user("local.restoreHidden", json::object());
}

}  // namespace

// The place's root is part of the id, so a folder reachable from two places opens and closes in
// each on its own.
kit::Id local_open_id(std::string_view root, std::string_view path) {
    return kit::Id::of("folder-open").with(root).with(path);
}

// The flag says how the row is drawn, the set tells rows_to_visit which rows must not be skipped.
// Written apart, an open row scrolled out of view would be given the height of a single row and
// its children would vanish from the layout.
void set_local_open(kit::Context& ctx, std::string_view root, std::string_view path, bool open) {
    ctx.insert_temp<bool>(local_open_id(root, path), open);
    OpenRows& rows = ctx.get_temp_mut_or<OpenRows>(open_rows_id(root), {});
    if (open)
        rows.emplace(path);
    else if (const auto it = rows.find(path); it != rows.end())
        rows.erase(it);
}

void folder_tree(const SidebarScope& scope, kit::Ui& ui, const LocalRow& row) {
    kit::Context& ctx = ui.ctx();
    const kit::Id open_id = local_open_id(row.root, row.path);
    bool open = false;
    if (const bool* stored = ctx.get_temp<bool>(open_id)) open = *stored;
    bool selected = false;
    // Without a browsed folder the row is neither selected nor opened. The browsed folder's own
    // row is selected but not opened; only the rows above it are.
    if (!row.current || same_folder(*row.current, row.path)) {
        selected = row.current.has_value();
    } else if (row.reveal && catalog::query::folder_within(*row.current, row.path)) {
        const kit::Id revealed_id = kit::Id::of("folder-revealed").with(row.root).with(row.path);
        std::optional<std::string>& revealed = ctx.get_temp_mut_or<std::optional<std::string>>(revealed_id, std::nullopt);
        // Opens the row once per browsed folder. With "/a/b/c" browsed, "/a" opens on the first
        // frame; if the user then closes it, it stays closed until another folder below it is
        // browsed.
        if (revealed != *row.current) {
            revealed = std::string(*row.current);
            open = true;
            set_local_open(ctx, row.root, row.path, true);
        }
    }
    const std::string row_id = "local:" + std::string(row.path);
    const kit::Response r = row_sensed(scope.state.show_counts, ui,
                                       {.id = row_id, .icon = icons::Icon::Folder, .label = row.label,
                                        .indent = row.indent, .selected = selected});
    ui.on_hover_text(r, row.path);
    const kit::Response t = tree_toggle(ui, r, open_id, open, "folderToggle:" + std::string(row.path), row.indent);
    const bool toggled = t.clicked() || t.activated();
    // Goes through set_local_open so that the set of open rows learns of the toggle as well as the
    // flag.
    if (toggled) set_local_open(ctx, row.root, row.path, open);
    // A click that hit the toggle must not browse the folder too.
    if (!toggled && (r.clicked() || r.activated())) {
        if (const auto done = scope.commands.run_typed("library.browse", json{{"path", row.path}}); !done)
            scope.commands.toast_for(done.error().message, toast::SHORT_SECONDS);
    }
    // Comes before the early return, so closed rows and rows at the indent limit have their menu
    // too.
    local_menu(scope, ui, r, row.path, row.label, row.indent, row.temporary_root);
    // The indent limit bounds the recursion, however deep the folders go.
    if (!open || row.indent >= LOCAL_INDENT_LIMIT) return;
    const auto listing = fs_cached<Listing>(scope.tasks.tasks, ctx, "subfolders", row.path,
                                            [](const std::string& p) { return list_subfolders(p); },
                                            SUBFOLDERS_MAX_AGE, scope.now);
    // Until the background listing arrives the row is open with nothing below it.
    if (listing) subfolder_rows(scope, ui, row, *listing);
}

void local_rows(const SidebarScope& scope, kit::Ui& ui, const LocalPlaces& places) {
    // A view into places, which must outlive the drawing of all rows.
    const std::optional<std::string_view> current =
        places.now ? std::optional<std::string_view>(places.now->path) : std::nullopt;
    for (std::size_t i = 0; i < places.places.size(); ++i) {
        const LocalPlace& place = places.places[i];
        // An empty owner or temporary equals no index, so at most one place reveals the browsed
        // folder and at most one is marked temporary.
        folder_tree(scope, ui, {place.path, place.label, place.path, 0, current, places.owner == i, places.temporary == i});
    }
    if (file_dialogs::can_pick_folder(scope)) browse_row(scope, ui);
    if (!scope.state.hidden_locations.empty()) restore_row(scope, ui);
}

}  // namespace zorva::ui::panels::left
