// The library folder tree of the Folders section: rows opened by default where a disk or a
// chain of single folders begins, selecting a folder as the view's source, photos dropped on a
// folder moved there (refused over a row spanning disks or with Local photos among them), a
// closed folder springing open under the drag; and the path helpers the folder rows share.

#include "zorva/ui/panels/left/folders.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/folders/paths.h"
#include "zorva/catalog/query/paths.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/grid/grid.h"
#include "zorva/ui/panels/label_swatch.h"
#include "zorva/ui/panels/left/album_drag.h"
#include "zorva/ui/panels/left/folder_menus.h"
#include "zorva/ui/panels/left/left.h"
#include "zorva/ui/panels/left/level_rows.h"
#include "zorva/ui/panels/left/rows.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/texts/labels.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/panels/left/sidebar_scope.h"

namespace zorva::ui::panels::left {

namespace {

using catalog::query::folder_key;
using nlohmann::json;

// In the order of i18n::Locale.
constexpr std::array<std::string_view, i18n::Locale::COUNT> DROP_MOVE = {
    "Move {n} photo{s} to “{name}”",             // en
    "将 {n} 张照片移到“{name}”",                 // zh-Hans
    "將 {n} 張照片移到「{name}」",               // zh-Hant
    "{n}枚を「{name}」に移動",                   // ja
    "Mover {n} foto{s} para “{name}”",           // pt-BR
    "Mover {n} foto{s} a “{name}”",              // es
    "{n} Foto{s} nach „{name}“ verschieben",     // de
    "Переместить в «{name}» фото: {n}",          // ru
    "Déplacer {n} photo{s} vers « {name} »",     // fr
    "Перемістити до «{name}» фото: {n}",         // uk
    "Przenieś do „{name}” — zdjęcia: {n}",       // pl
    "Přesunout do „{name}“ fotografie: {n}",     // cs
    "Move {n} photo{s} to “{name}”",             // it
    "Move {n} photo{s} to “{name}”",             // ka
};
// Indexed by the numeric value of the locale, so the entries have to keep the order of
// i18n::Locale, just as in DROP_MOVE. The one field here is {name}, and drop_already_text_in
// passes nothing else. An entry that named another field would make fmt throw while the hint is
// drawn.
constexpr std::array<std::string_view, i18n::Locale::COUNT> DROP_ALREADY = {
    "Already in “{name}”",        // en
    "已在“{name}”中",             // zh-Hans
    "已在「{name}」中",           // zh-Hant
    "すでに「{name}」にあります",  // ja
    "Já está em “{name}”",        // pt-BR
    "Ya está en “{name}”",        // es
    "Bereits in „{name}“",        // de
    "Уже в «{name}»",             // ru
    "Déjà dans « {name} »",       // fr
    "Уже в «{name}»",             // uk
    "Już w „{name}”",             // pl
    "Již v „{name}“",             // cs
    "Already in “{name}”",        // it
    "Already in “{name}”",        // ka
};

// The library folder row that dragged photos hover over, since when, last seen in which frame.
struct SpringSlot {
    std::string path;
    // Taken from ctx.input().time(), so it compares only with that clock. It is carried over from
    // pass to pass while the drag stays on the same path.
    double start = 0;
    // Holds ctx.pass() of the last sighting. A gap of more than one pass means the drag left the
    // row in between, and the wait starts anew.
    std::uint64_t frame = 0;
};

// An absolute path with nothing a folder key would change: its own key. The library's folder
// nodes are all such paths, and a frame looks up every open one's state.
bool is_own_key(std::string_view path) {
    // The root has to be let through first, because the test for a trailing slash below would turn
    // it down.
    if (path == "/") return true;
    // For example "/photos/2024" passes, while "/photos/2024/", "/photos//2024", "/photos/./2024"
    // and "photos" do not and take the longer way through folder_key.
    if (!path.starts_with('/') || path.ends_with('/') || path.find('\\') != std::string_view::npos ||
        path.find("//") != std::string_view::npos || path.find("/./") != std::string_view::npos ||
        path.find("/../") != std::string_view::npos || path.ends_with("/.") || path.ends_with("/.."))
        return false;
    return true;
}

// The id under which a folder's open state is stored. folder_rows reads it and open_all_above
// writes it, so both must come through here or a revealed folder would stay closed. The static
// spares hashing the constant part on each call.
kit::Id library_open_id(std::string_view path) {
    static const kit::Id open = kit::Id::of("libfolder-open");
    return is_own_key(path) ? open.with(path) : open.with(folder_key(path));
}

// The folder part of a file path, without a trailing slash: "/photos/a.jpg" gives "/photos". A
// file directly under the root gives "/" rather than an empty string, and a name without a slash
// gives an empty string.
std::string parent_of(std::string_view file) {
    const std::size_t slash = file.find_last_of('/');
    if (slash == std::string_view::npos) return {};
    return std::string(file.substr(0, slash == 0 ? 1 : slash));
}

// True just in the frame whose events hold a release, whichever button it was. drop_on_folder
// takes that frame as the moment of the drop.
bool pointer_released_now(const kit::Input& input) {
    const auto& events = input.pointer_events();
    return std::any_of(events.begin(), events.end(), [](const kit::PointerEvent& e) { return !e.pressed; });
}

// Opens a closed folder after the drag has rested on it long enough; true when it opened.
bool spring_open(kit::Context& ctx, std::string_view path, kit::Id open_id, bool& open) {
    const kit::Id slot_id = kit::Id::of("folder-spring-open");
    const double now = ctx.input().time();
    double start = now;
    // The earlier start counts only if the slot names this very path and was written in this pass
    // or the one before. Written in pass 41, it still holds in pass 42 but not in pass 43, so a
    // drag that leaves and comes back waits the full time again.
    if (const SpringSlot* slot = ctx.get_temp<SpringSlot>(slot_id); slot && slot->path == path && slot->frame + 1 >= ctx.pass())
        start = slot->start;
    if (now - start < SPRING_OPEN_SECONDS) {
        ctx.insert_temp(slot_id, SpringSlot{std::string(path), start, ctx.pass()});
        // A pointer resting on the row sends no events, so without this request no further frame
        // might come to notice that the time is up.
        ctx.request_repaint_after(0.1);
        return false;
    }
    // The flag is set for the caller, which can then draw the children in this same frame, and
    // stored for the frames that follow.
    open = true;
    ctx.insert_temp<bool>(open_id, true);
    ctx.remove_temp(slot_id);
    return true;
}

// Handles a drag over one row: spring-open, the hint beside the pointer, and on release the move,
// the refusal or nothing. Each release path empties the shared dragged list, so rows drawn later
// in the frame return at the first check and the drop is handled once.
void drop_on_folder(const SidebarScope& scope, kit::Ui& ui, const kit::Response& row, const FolderNode& node, kit::Id open_id,
                    bool& open) {
    auto& dragged = scope.state.runtime.library.dragged;
    if (dragged.empty() || !pointer_over_row(ui, row.rect)) return;
    kit::Context& ctx = ui.ctx();
    // Runs before the refusal is worked out, so a row that refuses photos still opens and the drag
    // can go on to a folder inside it.
    if (!open && !node.children.empty()) spring_open(ctx, node.path, open_id, open);
    const std::string name = folder_label(node.path);
    const auto& catalog = scope.session.library.catalog;
    std::vector<const catalog::model::Photo*> photos;
    for (const std::uint64_t id : dragged)
        if (const auto* photo = catalog.find_photo(catalog::model::PhotoId{id})) photos.push_back(photo);
    // The row's own reason comes first: over a row spanning disks, Local photos among the dragged
    // ones do not change the message.
    std::optional<std::string_view> refusal;
    if (!node.selectable)
        refusal = i18n::tr("This row covers more than one disk: drop on a folder inside it");
    else if (std::any_of(photos.begin(), photos.end(), [](const auto* p) { return p->local; }))
        refusal = i18n::tr("Local photos aren't in the library yet: Add to My Photos first, then move them");
    // all_of is true for an empty list, hence the check for empty. Every photo must lie directly
    // in this folder: with two of three there already, the drop still counts as a move of all
    // three. A photo whose source is not a file also makes this false.
    const bool already = !photos.empty() && std::all_of(photos.begin(), photos.end(), [&](const auto* p) {
        const auto* file = p->source.as_file();
        return file && same_folder(parent_of(file->path), node.path);
    });
    const i18n::Locale language = i18n::language();
    grid::drag_hint(ctx, refusal   ? std::string(i18n::tr("Can't be moved here"))
                         : already ? drop_already_text_in(language, name)
                                   : drop_move_text_in(language, photos.size(), name));
    const bool released = pointer_released_now(ctx.input());
    if (refusal) {
        ctx.set_cursor(kit::CursorIcon::NotAllowed);
        if (released) {
            scope.commands.toast_for(std::string(*refusal), toast::SHORT_SECONDS);
            dragged.clear();
        }
        return;
    }
    if (already) {
        if (released) dragged.clear();
        return;
    }
    const kit::Rect outline{{row.rect.min.x + 8, row.rect.min.y + 1}, {row.rect.max.x - 8, row.rect.max.y - 1}};
    ui.painter().rect_stroke(outline, 4, {1.5f, theme::tokens(ctx).accent});
    if (!released) return;
    // The ids are taken out of the shared state before anything is asked or moved, so the drag is
    // over even if confirm_move_first ends the drop here.
    const std::vector<std::uint64_t> ids = std::exchange(dragged, {});
    std::vector<catalog::model::PhotoId> moved;
    for (const std::uint64_t id : ids) moved.push_back(catalog::model::PhotoId{id});
    // A true result means that nothing is moved from here. Otherwise the move starts at once.
    if (confirm_move_first(scope, moved, node.path, name)) return;
    move_photos_here(scope, ctx, moved, node.path, name);
}

void folder_row(const SidebarScope& scope, kit::Ui& ui, const FolderNode& node, std::string_view row_id, std::string_view label,
                kit::Id open_id, float indent, bool& open) {
    const auto& view = scope.session.library.view;
    // The view's source kind is compared too, since the folder path alone does not say that the
    // view shows a folder. A row that can't be selected is never marked.
    const bool selected = view.source.kind == engine::view::LibrarySource::Kind::LibraryFolder && view.library_folder &&
                          node.selectable && same_folder(*view.library_folder, node.path);
    std::optional<kit::Color32> dot;
    std::string accessible(label);
    if (node.label) {
        dot = label_swatch(*node.label);
        accessible += ", " + i18n::color_label(scope.session.library.catalog, *node.label);
    }
    const kit::Response r = row_sensed(scope.state.show_counts, ui,
                                       {.id = row_id, .icon = icons::Icon::Folder, .label = label, .indent = indent,
                                        .accessible = accessible, .count = node.count, .selected = selected,
                                        .label_mark = dot});
    // Must come before the toggle and before folder_rows looks at open: a folder sprung open here
    // then shows its children in the same frame.
    drop_on_folder(scope, ui, r, node, open_id, open);
    bool toggled = false;
    if (!node.children.empty()) {
        const kit::Response t = tree_toggle(ui, r, open_id, open, "libraryFolderToggle:" + node.path, indent);
        toggled = t.clicked() || t.activated();
        row_menu(scope, ui, t, node);
    }
    ui.on_hover_text(r, node.children.empty()
                            ? node.path
                            : node.path + " (" + std::string(i18n::tr("includes the folders inside it")) + ")");
    // A press on the toggle can count as a press on the row under it. Without the toggled check,
    // opening a folder would also change the view's source.
    if ((r.clicked() || r.activated()) && !toggled) {
        if (node.selectable) {
            (void)scope.commands.run_for_user("library.source", json{{"kind", "libraryFolder"}, {"path", node.path}});
        } else {
            // A row that can't be a source opens or closes on a click instead. The new state is
            // stored, since open itself lasts for this frame only.
            open = !open;
            ui.ctx().insert_temp<bool>(open_id, open);
        }
    }
    row_menu(scope, ui, r, node);
}

// Opens each ancestor of the path but not the folder itself, whose own state stays as it was. For
// "/photos/2024/trip" it opens "/photos" and "/photos/2024". Branches that do not contain the path
// are passed over whole.
void open_all_above(kit::Context& ctx, std::span<const FolderNode> nodes, std::string_view path) {
    for (const FolderNode& node : nodes) {
        if (!catalog::query::folder_within(path, node.path) || same_folder(node.path, path)) continue;
        ctx.insert_temp<bool>(library_open_id(node.path), true);
        open_all_above(ctx, node.children, path);
    }
}

// Depth first, a node before its children. The pointer leads into the given tree, so it lasts only
// as long as those nodes do; null when no folder matches.
const FolderNode* first_same(std::span<const FolderNode> nodes, std::string_view path) {
    for (const FolderNode& node : nodes) {
        if (same_folder(node.path, path)) return &node;
        if (const FolderNode* inner = first_same(node.children, path)) return inner;
    }
    return nullptr;
}

// Finds the first folder with photos that lies within the path, for a path that may have no node
// of its own. Folders with a count of zero are passed over, but their children are still searched.
const FolderNode* first_inside(std::span<const FolderNode> nodes, std::string_view path) {
    for (const FolderNode& node : nodes) {
        if (node.count > 0 && catalog::query::folder_within(node.path, path)) return &node;
        if (const FolderNode* inner = first_inside(node.children, path)) return inner;
    }
    return nullptr;
}

}  // namespace

// The last part of a path, for showing: "/photos/2024/" gives "2024". For "/" no last part is
// left, so the path itself is shown. File names may hold any bytes, hence the conversion to valid
// UTF-8.
std::string folder_label(std::string_view path) {
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    const std::size_t slash = trimmed.find_last_of('/');
    const std::string_view last = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    return base::to_valid_utf8(last.empty() ? path : last);
}

// Three outcomes: a copy of the tree's node if it has photos, a node built here if only folders
// inside the path have some, and nullopt if there are none at all. The copy brings its children
// along; the built node has none.
std::optional<std::pair<FolderNode, std::string>> library_node_for(std::span<const FolderNode> nodes,
                                                                   std::string_view path) {
    if (const FolderNode* same = first_same(nodes, path); same && same->count > 0)
        return std::pair{*same, catalog::folders::folder_label(same->path)};
    if (first_inside(nodes, path)) {
        FolderNode made;
        made.name = folder_label(path);
        made.path = std::string(path);
        // No library row with photos stands for this exact path, so the row must not become the
        // view's source.
        made.selectable = false;
        // Copied before made is moved into the pair.
        std::string short_label = made.name;
        return std::pair{std::move(made), std::move(short_label)};
    }
    return std::nullopt;
}

kit::Id library_widths_id() { return kit::Id::of("libfolder-widths"); }

void folder_rows(const SidebarScope& scope, kit::Ui& ui, std::span<const FolderNode> nodes, float indent) {
    kit::Context& ctx = ui.ctx();
    const auto label_of = [](const FolderNode& node) {
        return node.selectable ? node.name : std::string(i18n::tr("This Computer"));
    };
    const auto open_of = [&](const FolderNode& node, kit::Id open_id) {
        // The default applies until a state is stored. A folder with no photos of its own and a
        // single folder inside starts open, so a chain such as "/media", "/media/disk",
        // "/media/disk/photos" unfolds by itself down to the first folder with photos or a choice.
        bool open = node.volume || (node.own == 0 && node.children.size() == 1);
        if (const bool* stored = ctx.get_temp<bool>(open_id)) open = *stored;
        return open;
    };
    note_level_width(ui, library_widths_id(), nodes.data(), indent, [&] {
        float widest = 0;
        for (const FolderNode& node : nodes)
            widest = std::max(widest, row_width(scope.state.show_counts, label_of(node), node.count, node.label.has_value(), indent));
        return widest;
    });
    const auto row = [&](std::size_t i) {
        const FolderNode& node = nodes[i];
        const kit::Id open_id = library_open_id(node.path);
        bool open = open_of(node, open_id);
        const std::string label = label_of(node);
        const std::string row_id = "libfolder:" + node.path;
        if (!out_of_sight(scope, ui, row_id, label, node.count, node.label.has_value(), indent))
            folder_row(scope, ui, node, row_id, label, open_id, indent, open);
        // Stands outside the visibility check: an open folder may itself be scrolled out above
        // while its children are in view.
        if (open && !node.children.empty()) folder_rows(scope, ui, node.children, indent + 16);
    };
    // While a scroll to a folder row is asked for, each row of the level is gone through in order,
    // so the one sought is reached even deep inside an open folder.
    if (scroll_asked_within(ui, "libfolder:")) {
        for (std::size_t i = 0; i < nodes.size(); ++i) row(i);
        return;
    }
    // Only folders with folders inside can be open; the runs between them skip what is out of view.
    std::vector<std::size_t> visit;
    // With ten folders of which the fourth and the eighth are open, visit is {3, 7}. It uses the
    // same default and stored state as the rows, otherwise an open folder's children could be
    // skipped.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (!nodes[i].children.empty() && open_of(nodes[i], library_open_id(nodes[i].path))) visit.push_back(i);
    level_rows(ui, nodes.size(), visit, row);
}

namespace reveal_chosen {
void open_above(kit::Context& ctx, std::span<const FolderNode> nodes, std::string_view path) {
    open_all_above(ctx, nodes, path);
}
}  // namespace reveal_chosen

// The text is picked at run time, so fmt checks it only then. Languages without {s} simply leave
// that argument unused, which fmt allows. In English, 1 gives "Move 1 photo to" and 3 gives "Move
// 3 photos to".
std::string drop_move_text_in(i18n::Locale language, std::uint64_t n, std::string_view name) {
    return fmt::format(fmt::runtime(DROP_MOVE[static_cast<std::size_t>(language)]), fmt::arg("n", n),
                       fmt::arg("s", n == 1 ? "" : "s"), fmt::arg("name", name));
}

std::string drop_already_text_in(i18n::Locale language, std::string_view name) {
    return fmt::format(fmt::runtime(DROP_ALREADY[static_cast<std::size_t>(language)]), fmt::arg("name", name));
}

}  // namespace zorva::ui::panels::left
