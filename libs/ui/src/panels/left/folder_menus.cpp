// The folder rows' menus: their entries for each kind of row (a Local place, the temporary
// place, a subfolder, a library folder, a disk, "/"), what each runs, and the menu drawn from
// them. Prompts and confirmations replace the open dialog; they run their command later.

#include "zorva/ui/panels/left/folder_menus.h"

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/folders/paths.h"
#include "zorva/catalog/folders/tree.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/ui/panels/context_menu/context_menu.h"
#include "zorva/ui/panels/left/album_drag.h"
#include "zorva/ui/panels/left/folders.h"
#include "zorva/ui/panels/left/left.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/pick/file_dialogs.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/sync.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/panels/left/sidebar_scope.h"

namespace zorva::ui::panels::left {

namespace folder_menus {

namespace {

using catalog::folders::FolderNode;
using i18n::tr;
using nlohmann::json;
using K = Act::Kind;

// In the order of i18n::Locale.
constexpr std::array<std::string_view, i18n::Locale::COUNT> RENAME_TITLE = {
    "Rename “{x}”", "重命名“{x}”", "重新命名「{x}」", "「{x}」の名前を変更", "Renomear “{x}”",
    "Cambiar nombre de “{x}”", "„{x}“ umbenennen", "Переименовать «{x}»", "Renommer « {x} »",
    "Перейменувати «{x}»", "Zmień nazwę „{x}”", "Přejmenovat „{x}“", "Rinomina “{x}”", "„{x}“-ის გადარქმევა",
};
// Also indexed by Locale. The array's size comes from COUNT, so a language added there without a
// string here still compiles and gets an empty title.
constexpr std::array<std::string_view, i18n::Locale::COUNT> NEW_FOLDER_TITLE = {
    "New Folder in “{x}”", "在“{x}”中新建文件夹", "在「{x}」中新增資料夾", "「{x}」に新規フォルダ",
    "Nova pasta em “{x}”", "Nueva carpeta en «{x}»", "Neuer Ordner in „{x}“", "Новая папка в «{x}»",
    "Nouveau dossier dans « {x} »", "Нова тека в «{x}»", "Nowy folder w „{x}”", "Nová složka v „{x}“",
    "Nuova cartella in “{x}”", "ახალი საქაღალდე „{x}“-ში",
};
// The placeholder is named because its place differs by language: it comes early in the English
// text and last in the Russian one.
constexpr std::array<std::string_view, i18n::Locale::COUNT> RELINKED = {
    "Moved; {x} photo(s) relinked",
    "已移动；已重新链接 {x} 张照片",
    "已移動；已重新連結 {x} 張照片",
    "移動しました。{x}枚の写真の参照先を更新しました",
    "Movida; {x} foto(s) vinculada(s) novamente",
    "Movida; {x} foto(s) vinculada(s) de nuevo",
    "Verschoben; {x} Fotos neu verknüpft",
    "Перемещено; перепривязано фото: {x}",
    "Déplacé ; {x} photo(s) de nouveau associée(s)",
    "Переміщено; повторно пов’язано фото: {x}",
    "Przeniesiono; ponownie powiązano {x} zdjęć",
    "Přesunuto; znovu propojeno fotografií: {x}",
    "Spostata; foto ricollegate: {x}",
    "გადატანილია; ხელახლა დაკავშირდა ფოტო: {x}",
};

std::string filled(const std::array<std::string_view, i18n::Locale::COUNT>& table, i18n::Locale language,
                   std::string_view x) {
    // The text is chosen at run time, so the compiler can't check it against the argument. Each
    // string in the tables must use the name x; with another name fmt throws when the text is
    // shown.
    return fmt::format(fmt::runtime(table[static_cast<std::size_t>(language)]), fmt::arg("x", x));
}

// The parameters end with hover and name, but the aggregate takes the name before the hover. Both
// are strings, so a swap would compile unnoticed. The views are copied into strings, so an entry
// doesn't depend on the caller's text.
Entry entry(std::string_view label, Act act, std::string_view hover = {}, std::string_view name = {}) {
    return Entry{false, std::string(label), std::string(name), std::string(hover), std::move(act)};
}

Entry separator() { return Entry{.separator = true}; }

Act run(std::string id, json params) {
    return Act{.kind = K::Run, .id = std::move(id), .params = std::move(params)};
}

// The path and name are copied, because dialogs and the folder picker use them after the row they
// came from may be gone.
Act on_path(K kind, std::string_view path, std::string_view name = {}) {
    return Act{.kind = kind, .path = std::string(path), .name = std::string(name)};
}

Entry rename_entry(std::string_view path, std::string_view title_label, std::string_view initial) {
    // The title and the starting text can differ: library rows give a short label for the title
    // and the name for the field, Local rows give the same text for both. The parameters hold only
    // the path; "name" is the key handed to the prompt for what the user types.
    return entry(tr("Rename Folder…"),
                 Act{.kind = K::Prompt, .id = "folder.rename", .params = json{{"path", path}},
                     .title = rename_title_in(i18n::language(), title_label),
                     .field = std::string(tr("Folder name (renamed on disk; its photos follow)")),
                     .text = std::string(initial), .key = "name"});
}

void optional_entries(const SidebarScope& scope, std::string_view path, std::vector<Entry>& out, bool with_move) {
    // Moving asks for the destination with the folder picker, so the entry is left out where none
    // is available.
    if (with_move && file_dialogs::can_pick_folder(scope)) out.push_back(entry(tr("Move Folder To…"), on_path(K::MoveFolder, path)));
}

void reveal_entry(const SidebarScope& scope, std::string_view path, std::vector<Entry>& out) {
    // Left out when the service isn't set, so the menu offers nothing it can't carry out.
    if (scope.services.reveal) out.push_back(entry(tr("Show in Finder"), on_path(K::Reveal, path)));
}

Entry label_entry(const FolderNode& node) {
    // This act only marks the entry. draw turns it into a submenu before clicks are looked at, and
    // perform does nothing for its kind.
    return entry(tr("Set Color Label"), on_path(K::Label, node.path), {}, "folderLabelMenu");
}

Entry locate_entry(const FolderNode& node) {
    // The search is limited to this folder by passing its path as "within".
    return entry(tr("Locate Missing Files…"), run("file.findMissing", json{{"within", node.path}}), {},
                 "folderLocateMissing");
}

Entry synchronize_entry(const FolderNode& node, std::string_view short_label) {
    Act act = on_path(K::Synchronize, node.path, short_label);
    // True for a volume and for a row that can't be selected; false only for a selectable row that
    // is no volume. perform hands it to the synchronize dialog.
    act.disk = !node.selectable || node.volume;
    return entry(tr("Synchronize Folder…"), std::move(act),
                 tr("Find photos added to or missing from this folder on disk, and XMP sidecars changed by other apps"),
                 "folderSynchronize");
}

std::vector<Entry> disk_entries(const FolderNode& node) {
    // A disk gets neither renaming, moving nor a new folder; those are for library folders. What
    // is left concerns labels, finding files, synchronizing and removal.
    std::vector<Entry> out;
    out.push_back(label_entry(node));
    out.push_back(locate_entry(node));
    out.push_back(synchronize_entry(node, folder_label(node.path)));
    out.push_back(separator());
    // The count and the disk flag are for the confirmation that perform opens.
    out.push_back(entry(tr("Remove Disk from Library…"),
                        Act{.kind = K::Remove, .path = node.path, .name = folder_label(node.path),
                            .count = node.count, .disk = true},
                        tr("Moves every photo imported from this disk to Recently Deleted; no file is touched"),
                        "folderRemove"));
    return out;
}


// The label submenu: the grid's label items with the folder's label marked.
void label_menu(const SidebarScope& scope, kit::Ui& menu, const Entry& e) {
    // Looked up when the menu is drawn, because the act holds only a path. The mark thus follows
    // the label the catalog has now. The tree stays in a local while the node found in it is used.
    const auto tree = scope.caches.folder_tree(scope.session.library.catalog);
    std::optional<grid::LabelChoice> current;
    if (const auto found = library_node_for(*tree, e.act.path); found && same_folder(found->first.path, e.act.path))
        current = grid::LabelChoice{found->first.label};
    const kit::Response r = widgets::menu_button(menu, e.label, [&](kit::Ui& sub) {
        // Empty in frames where no label is clicked, so the command runs and the menu closes only
        // on an actual choice.
        const auto chosen = grid::label_items(scope, sub, current, "folderLabel");
        if (!chosen) return;
        (void)scope.commands.run_for_user("folder.label", json{{"path", e.act.path}, {"label", grid::label_param(*chosen)}});
        kit::close_current_menu();
    });
    widgets::register_widget(menu.ctx(), e.name, r.rect);
}

void draw(const SidebarScope& scope, kit::Ui& menu, const std::vector<Entry>& entries) {
    // The rows share the width of the widest label plus 12, with 120 as the least, so short menus
    // don't shrink to their text.
    float width = 120;
    for (const Entry& e : entries) width = std::max(width, kit::Galley::layout(e.label).size().x + 12);
    // The click is only noted inside the loop and acted on after it, so that the remaining rows
    // are drawn before a command can change anything.
    const Entry* chosen = nullptr;
    for (const Entry& e : entries) {
        if (e.separator) {
            widgets::menu_separator(menu);
            continue;
        }
        // Drawn apart because it opens a submenu and runs its own command. Such an entry doesn't
        // become `chosen`.
        if (e.act.kind == K::Label) {
            label_menu(scope, menu, e);
            continue;
        }
        const kit::Response r = widgets::menu_row(menu, e.label, width);
        if (!e.name.empty()) widgets::register_widget(menu.ctx(), e.name, r.rect);
        if (!e.hover.empty()) menu.on_hover_text(r, e.hover);
        if (r.clicked()) chosen = &e;
    }
    if (!chosen) return;
    // Copied first: what it runs may change the catalog the entries came from.
    const Act act = chosen->act;
    perform(scope, menu.ctx(), act);
    kit::close_current_menu();
}

}  // namespace

// This and the two functions below take the language as an argument, so a text can be had in one
// other than the language in use.
std::string rename_title_in(i18n::Locale language, std::string_view x) { return filled(RENAME_TITLE, language, x); }
std::string new_folder_title_in(i18n::Locale language, std::string_view x) {
    return filled(NEW_FOLDER_TITLE, language, x);
}
std::string relinked_text_in(i18n::Locale language, std::string_view x) { return filled(RELINKED, language, x); }

// Which of the first entries appear depends on the row. A temporary place at indent 0 gets "Keep
// in Local" and "Remove from Local", another place at indent 0 only the removal, and a subfolder
// at a deeper indent only "Add to Local".
std::vector<Entry> local_entries(const SidebarScope& scope, std::string_view path, std::string_view label, float indent,
                                 bool temporary_root) {
    std::vector<Entry> out;
    const std::string_view listing = tr("List this folder in Local from now on");
    // Tested before the indent, so the temporary place is offered "Keep" wherever it stands. Both
    // entries run the same command and differ only in wording.
    if (temporary_root)
        out.push_back(entry(tr("Keep in Local"), run("local.addRoot", json{{"path", path}}), listing));
    else if (indent > 0)
        out.push_back(entry(tr("Add to Local"), run("local.addRoot", json{{"path", path}}), listing));
    if (indent == 0)
        out.push_back(entry(tr("Remove from Local"), run("local.hide", json{{"path", path}}),
                            tr("Hides this shortcut only; the folder and its photos stay as they are")));
    out.push_back(rename_entry(path, label, label));
    optional_entries(scope, path, out, true);
    reveal_entry(scope, path, out);
    const auto tree = scope.caches.folder_tree(scope.session.library.catalog);
    // Offered only when the library has a node for this path. The node and label come from that
    // lookup, not from the Local row.
    if (const auto found = library_node_for(*tree, path)) out.push_back(synchronize_entry(found->first, found->second));
    return out;
}

std::vector<Entry> library_entries(const SidebarScope& scope, const FolderNode& node, std::string_view short_label,
                                   std::string_view name) {
    std::vector<Entry> out;
    // The short label goes into titles and the synchronize dialog; `name` fills the rename field
    // and is used for the move and removal messages.
    out.push_back(rename_entry(node.path, short_label, name));
    optional_entries(scope, node.path, out, true);
    // The new folder's parent is fixed now, and the prompt gets the key for its name. No starting
    // text is given, unlike for a rename.
    out.push_back(entry(tr("New Folder on Disk…"),
                        Act{.kind = K::Prompt, .id = "folder.create", .params = json{{"parent", node.path}},
                            .title = new_folder_title_in(i18n::language(), short_label),
                            .field = std::string(tr("Folder name (created on disk)")), .key = "name"}));
    // With nothing selected there is nothing to move, so the entry is left out. The selection
    // itself is read again when the entry is clicked.
    if (!scope.session.library.view.selection.empty())
        out.push_back(entry(tr("Move Selected Photos Here"), on_path(K::MoveSelected, node.path, name),
                            tr("Moves the files and their XMP sidecars into this folder; never overwrites")));
    reveal_entry(scope, node.path, out);
    out.push_back(label_entry(node));
    out.push_back(locate_entry(node));
    out.push_back(synchronize_entry(node, short_label));
    out.push_back(separator());
    // The count is the one the node has when the menu is drawn. Unlike for a disk, the disk flag
    // isn't set here.
    out.push_back(entry(tr("Remove from Library…"),
                        Act{.kind = K::Remove, .path = node.path, .name = std::string(name), .count = node.count},
                        tr("Moves the photos imported from this folder to Recently Deleted; no file is touched"),
                        "folderRemove"));
    return out;
}

std::vector<Entry> row_entries(const SidebarScope& scope, const FolderNode& node) {
    // The root volume has no entries at all. row_menu makes the same test before it attaches a
    // menu, so that no empty one opens.
    if (node.volume) return node.path == "/" ? std::vector<Entry>{} : disk_entries(node);
    return library_entries(scope, node, catalog::folders::folder_label(node.path), folder_label(node.path));
}

void move_folder_chosen(const SidebarScope& scope, std::string_view path, const std::vector<std::string>& chosen) {
    // An empty list means that no folder was picked, so nothing is moved and no message shows. Of
    // several, only the first is used.
    if (chosen.empty()) return;
    const auto done = scope.commands.run_for_user("folder.move", json{{"path", path}, {"into", chosen.front()}});
    if (!done) return;
    // The answer is checked for being an object before the field is read from it. An answer with
    // "relinked" at 12 shows "Moved; 12 photo(s) relinked" in English.
    const json relinked = done->is_object() && done->contains("relinked") ? done->at("relinked") : json(nullptr);
    scope.commands.toast_for(relinked_text_in(i18n::language(), zorva::json::dump_text(relinked)), toast::SHORT_SECONDS);
}

// Only some kinds act at once. Prompt and Remove put up a dialog that acts later, and MoveFolder
// waits for the picker, so returning from here doesn't mean the work is done.
void perform(const SidebarScope& scope, kit::Context& ctx, const Act& act) {
    switch (act.kind) {
        case K::Run: {
            // A refusal shows, in the user's words.
            (void)scope.commands.run_for_user(act.id, act.params.get());
            return;
        }
        case K::Prompt:
            // The dialog gets the command's id, the parameters known so far and the key for the
            // typed text, which is all it needs to run the command without this act.
            scope.state.dialog = state::Dialog(
                state::dialogs::Prompt{act.title, act.field, act.text, act.id, act.key, act.params});
            return;
        case K::MoveFolder:
            // The callback takes its own copy of the path, since the act is gone once the menu's
            // frame has ended. It also uses the app it is handed instead of holding on to `scope`.
            file_dialogs::choose(TaskScope(scope, scope.tasks, ctx, scope.now), FileDialogKind{FileDialogKind::Kind::folder, {}},
                                 [path = act.path](ZorvaApp& a, kit::Context&, const PathList& paths) {
                                     move_folder_chosen(a, path, paths);
                                 });
            return;
        case K::Reveal:
            // Tested again although reveal_entry leaves the entry out without the service, because
            // an act can reach this function without coming from that menu. Only a failure gives a
            // message.
            if (scope.services.reveal)
                if (auto shown = scope.services.reveal(act.path); !shown) scope.commands.toast_error(std::move(shown.error()));
            return;
        case K::MoveSelected: {
            // Asks first as a drop on the folder does.
            if (confirm_move_first(scope, scope.session.library.view.selection, act.path, act.name)) return;
            // Reached only when confirm_move_first answers false. When it answers true, the case
            // ends above and nothing has been moved from here.
            const auto moved = move_photos(scope, std::nullopt, act.path);
            if (moved) scope.commands.toast_for(moved_text(*moved, act.name), toast::SHORT_SECONDS);
            else scope.commands.toast_error(moved.error());
            return;
        }
        case K::Remove:
            // Nothing is removed yet: the dialog shows the name and count and asks first.
            scope.state.dialog = state::Dialog(state::dialogs::RemoveFolder{act.path, act.name, act.count, act.disk});
            return;
        case K::Synchronize:
            // The optional holds a text only when synchronizing was refused, and that text is
            // shown. An empty one needs no message.
            if (auto refused = sync::open(TaskScope(scope, scope.tasks, ctx, scope.now), act.path, act.name, act.disk))
                scope.commands.toast_for(std::move(*refused), toast::SHORT_SECONDS);
            return;
        // Label entries run their command from label_menu. The case is listed so that the switch
        // names this kind too.
        case K::Label: return;
    }
}

}  // namespace folder_menus

void row_menu(const SidebarScope& scope, kit::Ui& ui, const kit::Response& response, const catalog::folders::FolderNode& node) {
    if (node.volume && node.path == "/") return;
    ui.context_menu(response, [&scope, &node](kit::Ui& menu) {
        // The entries are built inside the callback, so each time it runs they follow the current
        // selection and library state.
        folder_menus::draw(scope, menu, folder_menus::row_entries(scope, node));
    });
}

void local_menu(const SidebarScope& scope, kit::Ui& ui, const kit::Response& response, std::string_view path,
                std::string_view label, float indent, bool temporary_root) {
    // The callback captures this function's own parameters by reference, among them the path and
    // label views and the indent, so it must run before local_menu returns.
    ui.context_menu(response, [&](kit::Ui& menu) {
        folder_menus::draw(scope, menu, folder_menus::local_entries(scope, path, label, indent, temporary_root));
    });
}

}  // namespace zorva::ui::panels::left
