// The photo context menu's entries: which are shown, which are enabled, what each runs.

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/services.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/panels/context_menu/context_menu.h"
#include "zorva/ui/panels/context_menu/entries.h"
#include "zorva/ui/panels/grid/grid.h"
#include "zorva/engine/export/presets.h"

namespace zorva::ui::panels::grid::photo_menu {
namespace {

using catalog::model::PhotoId;
using i18n::tr;
using nlohmann::json;
using Kind = engine::view::LibrarySource::Kind;

// Per language, in locale order: "Restore {n} Photos" and "Delete {n} Photos"; the languages
// without a form of their own use English.
struct CountLabels {
    // Views onto string literals, so nothing is owned here. The count is a named argument because
    // its place differs by language: it opens the Japanese text and sits inside the English one.
    std::string_view restore, remove;
};
// The row order is the contract, since count_labels() indexes with the numeric value of the
// language. A surplus row fails to compile, but a missing one does not: the array's tail would
// hold empty views and those languages would show a blank label.
constexpr std::array<CountLabels, i18n::Locale::COUNT> COUNT_LABELS = {{
    {"Restore {n} Photos", "Delete {n} Photos"},
    {"恢复 {n} 张照片", "删除 {n} 张照片"},
    {"復原 {n} 張照片", "刪除 {n} 張照片"},
    {"{n}枚の写真を復元", "{n}枚の写真を削除"},
    {"Restaurar {n} fotos", "Excluir {n} fotos"},
    {"Restaurar {n} fotos", "Eliminar {n} fotos"},
    {"{n} Fotos wiederherstellen", "{n} Fotos löschen"},
    {"Restore {n} Photos", "Delete {n} Photos"},
    {"Restaurer {n} photos", "Supprimer {n} photos"},
    {"Restore {n} Photos", "Delete {n} Photos"},
    {"Restore {n} Photos", "Delete {n} Photos"},
    {"Restore {n} Photos", "Delete {n} Photos"},
    {"Ripristina {n} foto", "Elimina {n} foto"},
    {"Restore {n} Photos", "Delete {n} Photos"},
}};

// There is no range check, so language() has to stay below Locale::COUNT.
const CountLabels& count_labels() { return COUNT_LABELS[static_cast<std::size_t>(i18n::language())]; }

// Labels come translated (or as the user named things).
Entry button(std::string_view label, Command command, bool enabled = true) {
    // Entry is filled by position here and in the helpers below, so a change to the order of its
    // fields has to be carried through each of these initialisers.
    return {Entry::Kind::Button, std::string(label), {}, enabled, std::nullopt, Action(std::move(command)), {}};
}
// Takes a ready Action, for entries that run no Command, such as ConfirmDeletePermanently and
// MoveToFolder.
Entry button(std::string_view label, Action action, bool enabled = true) {
    return {Entry::Kind::Button, std::string(label), {}, enabled, std::nullopt, std::move(action), {}};
}
// The shorthand for a Typed command whose reply nobody reads. An entry that needs another route or
// reply goes through button() or fills an Entry itself.
Entry run(std::string_view label, std::string_view id, bool enabled = true, json params = json::object()) {
    return button(label, Command{Route::Typed, std::string(id), std::move(params), Reply::Ignored}, enabled);
}
Entry separator() { return {Entry::Kind::Separator, {}, {}, true, std::nullopt, std::nullopt, {}}; }
Entry submenu(std::string_view label, std::vector<Entry> children, bool enabled = true) {
    return {Entry::Kind::Submenu, std::string(label), {}, enabled, std::nullopt, std::nullopt, std::move(children)};
}
// Replaces whatever ids the entry had rather than adding to them. The entry is taken and returned
// by value so that calls can be nested around button(), run() and submenu().
Entry with_ids(Entry e, std::vector<std::string> ids) {
    e.ids = std::move(ids);
    return e;
}

// Writes the bare id values, for example [4,9]. Starting from json::array() makes an empty span
// come out as [] and not null.
json id_list(std::span<const PhotoId> ids) {
    json out = json::array();
    for (const PhotoId id : ids) out.push_back(id.value);
    return out;
}

// The whole menu for the Recently Deleted view. Restore names its photos explicitly, and both its
// label and its parameters come from the same vector, so the number shown is the number sent.
std::vector<Entry> recently_deleted(const ViewScope& view) {
    const std::vector<PhotoId> deleted = menus::deleted_selection(view.session.library.view.selection, view.session.library.catalog);
    // None or one gives plain "Restore"; three gives "Restore 3 Photos". fmt::runtime is needed
    // because the pattern depends on the language and cannot be checked at compile time.
    const std::string restore = deleted.size() < 2
                                    ? std::string(tr("Restore"))
                                    : fmt::format(fmt::runtime(count_labels().restore), fmt::arg("n", deleted.size()));
    Entry first{Entry::Kind::Button, restore, {"gridMenu:restore"}, true, std::nullopt,
                Action(Command{Route::Typed, "photo.restore", json{{"ids", id_list(deleted)}}, Reply::Ignored}), {}};
    return {std::move(first),
            with_ids(button(tr("Delete Permanently…"), Action(ConfirmDeletePermanently{})), {"gridMenu:deletePermanently"}),
            separator(), run(tr("Open in Detail"), "view.detail")};
}

std::vector<Entry> rating() {
    std::vector<Entry> out{run(tr("No Stars"), "photo.rate", true, {{"rating", 0}})};
    std::string stars;
    for (int n = 1; n <= 5; ++n) {
        // The string grows by one star each pass and is copied into the entry, so the entry for
        // rating 3 shows three stars.
        stars += "\u2605";
        Entry e = run("", "photo.rate", true, {{"rating", n}});
        e.label = stars;
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<Entry> flags() {
    return {run(tr("Pick"), "photo.flag", true, {{"flag", "pick"}}), run(tr("Reject"), "photo.flag", true, {{"flag", "reject"}}),
            run(tr("Unflagged"), "photo.flag", true, {{"flag", "none"}})};
}

// Gives a disabled entry with a hint when the targets are all local photos, otherwise a submenu of
// albums. Both forms carry the same id, so the entry is found under one name in either state.
Entry add_to_album(const ViewScope& view) {
    const auto& catalog = view.session.library.catalog;
    const std::vector<PhotoId> targets = view.session.selected();
    // all_of is true for an empty range, hence the separate empty() test: with no targets the
    // submenu still appears. A photo missing from the catalog counts as not local, and one such
    // photo among several local ones is enough to keep the submenu.
    const bool only_local = !targets.empty() && std::ranges::all_of(targets, [&](PhotoId id) {
        const auto* p = catalog.find_photo(id);
        return p && p->local;
    });
    const std::vector<std::string> ids{"button:contextAddToAlbum"};
    if (only_local) {
        Entry e = with_ids(run(tr("Add to Album"), "album.addPhotos", false), ids);
        // run() always attaches an action; dropping it leaves the disabled entry with nothing to
        // run.
        e.action.reset();
        e.disabled_hint = albums_hint();
        return e;
    }
    std::vector<Entry> children;
    for (const auto& [id, album] : catalog.albums()) {
        // Folders and smart albums are not offered as targets; entries() applies the same test
        // before it offers to remove photos or set a cover.
        if (album.folder || album.smart) continue;
        // The name is the user's own text, so it does not pass through tr(). The entry is filled
        // directly because run() would fix the reply to Ignored. Album 12 gets the id
        // "button:contextAlbum:12".
        Entry e{Entry::Kind::Button, album.name, {fmt::format("button:contextAlbum:{}", id.value)}, true, std::nullopt,
                Action(Command{Route::Typed, "album.addPhotos", json{{"id", id.value}}, Reply::Album}), {}};
        children.push_back(std::move(e));
    }
    // Only needed below listed albums; without any, the submenu would open with a separator.
    if (!children.empty()) children.push_back(separator());
    children.push_back(with_ids(run(tr("New Album…"), "dialog.newAlbum"), {"button:contextNewAlbum"}));
    return with_ids(submenu(tr("Add to Album"), std::move(children)), ids);
}

std::vector<Entry> stack(const ViewScope& view, PhotoId photo) {
    // Asked of the photo the menu was opened for, while grouping looks at the size of the
    // selection. With three photos selected and this one in no stack, only grouping and
    // auto-stacking are enabled.
    const bool in_stack = view.session.library.catalog.stack_of(photo).has_value();
    return {run(tr("Group into Stack"), "stack.group", view.session.library.view.selection.size() > 1),
            run(tr("Ungroup Stack"), "stack.ungroup", in_stack),
            run(tr("Remove from Stack"), "stack.remove", in_stack),
            run(tr("Set as Top of Stack"), "stack.setTop", in_stack),
            run(tr("Move Up in Stack"), "stack.moveUp", in_stack),
            run(tr("Move Down in Stack"), "stack.moveDown", in_stack),
            run(tr("Split Stack"), "stack.split", in_stack),
            run(tr("Expand/Collapse Stack"), "stack.toggle", in_stack),
            separator(),
            run(tr("Auto-Stack by Capture Time…"), "dialog.autoStack")};
}

std::vector<Entry> export_entries(std::span<const engine::export_::ListedPreset> presets) {
    std::vector<Entry> out;
    for (const auto& listed : presets) {
        // The preset's name is both the label and the key sent with the command, so it must reach
        // the command unchanged and untranslated.
        const std::string& name = listed.preset.name;
        Entry e{Entry::Kind::Button, name, {}, true, std::nullopt,
                Action(Command{Route::Typed, "app.export", json{{"preset", name}, {"background", true}}, Reply::Exported}),
                {}};
        out.push_back(std::move(e));
    }
    return out;
}

// Returns either the restore and permanent-delete pair or a single delete entry, never both.
std::vector<Entry> delete_entries(const ViewScope& scope) {
    const auto& catalog = scope.session.library.catalog;
    const auto deleted = [&](PhotoId id) {
        const auto* p = catalog.find_photo(id);
        return p && p->deleted;
    };
    const auto& view = scope.session.library.view;
    // One deleted photo in the selection is enough to switch to the pair. The active photo is
    // tested on its own because the selection may not contain it.
    if (std::ranges::any_of(view.selection, deleted) || (view.active && deleted(*view.active)))
        return {run(tr("Restore"), "photo.restore"), button(tr("Delete Permanently…"), Action(ConfirmDeletePermanently{}))};
    const std::size_t n = view.selection.size();
    Entry e = button("", Command{Route::MenuBar, "photo.delete", json::object(), Reply::Ignored});
    // The count appears only in the label; the command's parameters stay empty. Zero or one reads
    // "Delete Photo", four reads "Delete 4 Photos".
    e.label = n < 2 ? std::string(tr("Delete Photo")) : fmt::format(fmt::runtime(count_labels().remove), fmt::arg("n", n));
    return {with_ids(std::move(e), {"button:contextDelete", "button:contextDeletePhoto"})};
}

}  // namespace

std::vector<Entry> entries(const ViewScope& view, Runner& runner, PhotoId photo) {
    // The preset list is a temporary that lives until this call returns, which is long enough:
    // export_entries() copies each name into its entry, so the result holds no view of the list.
    return entries(view, runner, photo, engine::ExportPresets{view.session}.all());
}

std::vector<Entry> entries(const ViewScope& view, Runner& runner, PhotoId photo,
                           std::span<const engine::export_::ListedPreset> presets) {
    auto& session = view.session;
    const auto& catalog = session.library.catalog;
    // Has to come first: this view gets its own short menu, and neither the presets nor the runner
    // are consulted for it.
    if (session.library.view.source.kind == Kind::RecentlyDeleted) return recently_deleted(view);
    const auto ui_enabled = [&](std::string_view id) { return runner.enabled(id); };
    // Sent by the commands that must act on the clicked photo itself; many of the others go out
    // with empty parameters.
    const json id_of_photo{{"id", photo.value}};
    const bool pasteable = session.develop_clipboard.has_value();
    const bool several = session.selected().size() > 1;

    std::vector<Entry> out;
    out.push_back(run(tr("Open in Detail"), "view.detail"));
    out.push_back(submenu(tr("Edit In"),
                          {run(tr("Edit in Ostrel"), "photo.editInOstrel"), run(tr("Edit in Other Editor"), "photo.editInExternal"),
                           run(tr("Open Original in Other Editor (RAW, no copy)"), "photo.openOriginalInExternal",
                               ui_enabled("photo.openOriginalInExternal"))},
                          ui_enabled("photo.editInOstrel")));
    out.push_back(button(tr("Find Similar Photos"), Command{Route::Typed, "library.findSimilar", id_of_photo, Reply::Similar}));
    out.push_back(run(tr("Set as Reference Photo"), "photo.setReference", true, id_of_photo));
    out.push_back(separator());
    out.push_back(submenu(tr("Set Rating"), rating()));
    out.push_back(submenu(tr("Set Flag"), flags()));
    Entry labels = submenu(tr("Set Color Label"), {});
    // The entry starts as a submenu without children and only its kind changes, so the labels are
    // not listed here.
    labels.kind = Entry::Kind::LabelMenu;
    out.push_back(std::move(labels));
    out.push_back(add_to_album(view));
    if (const auto album_id = session.library.view.source.album_id()) {
        const auto* album = catalog.album(*album_id);
        // The view's album may no longer be in the catalog, so the pointer is tested before its
        // flags.
        if (album && !album->folder && !album->smart) {
            out.push_back(run(tr("Remove from Album"), "album.removePhotos", true, {{"id", album_id->value}}));
            out.push_back(run(tr("Set as Album Cover"), "album.setCover", true, {{"id", album_id->value}, {"photo", photo.value}}));
        }
    }
    out.push_back(run(tr("Rename…"), "dialog.rename"));
    // Either picker is enough to offer the move; without both the entry is left out, not disabled.
    if (view.services.pick || view.services.pick_library_folder) out.push_back(button(tr("Move to Folder…"), Action(MoveToFolder{})));
    out.push_back(run(tr("Reload from Disk"), "photo.reload"));
    out.push_back(run(tr("Create Virtual Copy"), "photo.virtualCopy"));
    out.push_back(run(tr("Create Version"), "version.create"));
    out.push_back(submenu(tr("Stack"), stack(view, photo)));
    out.push_back(separator());
    out.push_back(run(tr("Copy Edit Settings"), "develop.copy"));
    out.push_back(run(tr("Paste Edit Settings"), "develop.paste", pasteable));
    out.push_back(run(tr("Paste Selected Settings…"), "dialog.pasteSettings", pasteable));
    out.push_back(button(tr("Sync Settings…"), Command{Route::Dispatcher, "dialog.syncSettings", json::object(), Reply::Ignored},
                         ui_enabled("dialog.syncSettings")));
    out.push_back(run(tr("Reset Edits"), "develop.reset"));
    out.push_back(submenu(tr("Photo Merge"), {run(tr("HDR…"), "dialog.mergeHdr", several),
                                          run(tr("Panorama…"), "dialog.mergePanorama", several),
                                          run(tr("HDR Panorama…"), "dialog.mergeHdrPanorama", several)}));
    out.push_back(separator());
    out.push_back(run(tr("Rotate Left"), "photo.rotateLeft"));
    out.push_back(run(tr("Rotate Right"), "photo.rotateRight"));
    out.push_back(separator());
    if (const auto* p = catalog.find_photo(photo)) {
        const auto* file = p->source.as_file();
        // Only a photo whose source is a file, and whose path is reported offline, gets the entry;
        // the pointer test must stay ahead of the path.
        if (file && session.media.availability().is_offline(file->path))
            out.push_back(run(tr("Locate Missing File…"), "photo.locate"));
    }
    out.push_back(run(tr("Show in Finder"), "app.showInFinder", ui_enabled("app.showInFinder")));
    out.push_back(run(tr("Export…"), "dialog.export"));
    out.push_back(submenu(tr("Export with Preset"), export_entries(presets)));
    out.push_back(separator());
    for (Entry& e : delete_entries(view)) out.push_back(std::move(e));
    return out;
}

}  // namespace zorva::ui::panels::grid::photo_menu
