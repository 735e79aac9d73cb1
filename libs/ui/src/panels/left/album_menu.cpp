// The album row's context menu: its entries for each kind of album, what they run and how
// their answers show, and the menu drawn from them.

#include "zorva/ui/panels/left/album_menu.h"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "zorva/base/ascii.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/import/devices.h"
#include "zorva/engine/export/export.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/ui/panels/grid/grid.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/engine/export/presets.h"

namespace zorva::ui::panels::left {

namespace album_menu {

namespace {

using catalog::model::Album;
using catalog::model::AlbumId;
using nlohmann::json;
using i18n::tr;

// The longest chain of parents looked at.
constexpr int MENU_ANCESTOR_STEPS = 65;

// `label` is shown as given: callers translate it.
Entry button(std::string_view label, Choice choice, bool enabled = true) {
    // Only the label, the enabled flag and the choice are filled. The kind keeps its default, and
    // draw makes a clickable row of whatever is neither a separator nor a submenu.
    Entry e;
    e.label = std::string(label);
    e.enabled = enabled;
    e.choice = std::move(choice);
    return e;
}

Entry separator() { return Entry{.kind = Entry::Kind::Separator}; }

// A submenu carries no choice of its own, so opening it runs nothing; what can be chosen are the
// children, which must be complete when they are handed in.
Entry submenu(std::string_view label, std::vector<Entry> children, bool enabled = true) {
    Entry e;
    e.kind = Entry::Kind::Submenu;
    e.label = std::string(label);
    e.enabled = enabled;
    e.children = std::move(children);
    return e;
}

// Wraps one command as a one-step choice, so that perform can treat it like the longer chains of
// export_entries.
Choice run(std::string id, json params) {
    return Choice{{Step{std::move(id), std::move(params)}}};
}

// Takes and returns the entry by value, so it can wrap button or submenu inside a push_back. The
// name is the one draw registers the row's rectangle under; an entry left without a name is not
// registered.
Entry named(Entry e, std::string name) {
    e.name = std::move(name);
    return e;
}

void folder_entries(const catalog::Catalog& catalog, const Album& album, std::vector<Entry>& out) {
    const json parent{{"parent", album.id.value}};
    out.push_back(submenu(tr("New"), {button(tr("Create Album…"), run("dialog.newAlbum", parent)),
                                  button(tr("Create Smart Album…"), run("dialog.smartAlbum", parent)),
                                  button(tr("Create Smart Album from Filter…"), run("dialog.newSmartAlbum", parent)),
                                  button(tr("Create Folder…"), run("dialog.newFolder", parent))}));
    // Offered only while the catalog reports an order for this folder's children, since the
    // command's effect is to go back to listing them by name.
    if (catalog.album_children_are_ordered(album.id)) {
        Entry sort = button(tr("Sort Contents A–Z"), run("album.sort", parent));
        sort.hover = std::string(tr("Go back to listing them by name"));
        out.push_back(std::move(sort));
    }
    out.push_back(separator());
}

void import_entries(const Album& album, std::span<const engine::devices::Device> devices, std::vector<Entry>& out) {
    const json into{{"album", album.id.value}};
    std::vector<Entry> cards;
    // The index goes into the widget name: with two devices the rows are
    // "button:albumImportDevice:0" and "button:albumImportDevice:1". The name follows the position
    // in the list, not the device, while the command gets the device's path.
    for (std::size_t i = 0; i < devices.size(); ++i) {
        Entry card;
        card.label = devices[i].name + "…";
        card.choice = run("file.addFromDevice", json{{"path", devices[i].path}, {"album", album.id.value}});
        cards.push_back(named(std::move(card), "button:albumImportDevice:" + std::to_string(i)));
    }
    // Keeps the submenu from opening empty. The row is disabled and has no choice, and draw
    // requires both before it reports a click.
    if (cards.empty()) cards.push_back(Entry{.label = std::string(tr("No Camera or Card Found")), .enabled = false});
    std::vector<Entry> kinds;
    kinds.push_back(named(button(tr("Import Photos…"), run("file.addPhotos", into)), "button:albumImportPhotos"));
    kinds.push_back(named(button(tr("Import from Folder…"), run("file.addFolder", into)), "button:albumImportFolder"));
    kinds.push_back(named(submenu(tr("Import from Device"), std::move(cards)), "button:albumImportDevice"));
    out.push_back(named(submenu(tr("Import"), std::move(kinds)), "button:albumImport"));
}

void library_entries(const SidebarScope& scope, const Album& album, std::span<const engine::devices::Device> devices,
                     std::vector<Entry>& out) {
    const auto& catalog = scope.session.library.catalog;
    const std::vector<catalog::model::PhotoId> selected = scope.session.selected();
    // True only when something is selected and each selected photo is known and local. The
    // emptiness test is needed because all_of answers true for an empty range. Two local photos
    // and one other give false, and so does an id the catalog can't find, which leaves the entry
    // enabled.
    const bool only_local = !selected.empty() && std::all_of(selected.begin(), selected.end(), [&](auto id) {
        const auto* photo = catalog.find_photo(id);
        return photo && photo->local;
    });
    Entry add =
        button(tr("Add Selected Photos"), run("album.addPhotos", json{{"id", album.id.value}}), !only_local);
    // Makes perform pass the command's answer to the toast about skipped photos. The optional can
    // be dereferenced here because button has just filled it.
    add.choice->skipped = true;
    if (only_local) add.hover = grid::albums_hint();
    out.push_back(std::move(add));
    import_entries(album, devices, out);
    const std::optional<AlbumId> target = scope.session.library.target_album;
    // With album 7 as target, album 7 offers to stop, album 9 offers to become the target with its
    // own id, and the quick collection offers it with a null id. With no target set, the quick
    // collection gets no entry, as shown_target already falls back to it.
    if (target == album.id && !album.quick) {
        out.push_back(button(tr("Stop Using as Target Album"), run("album.setTarget", json{{"id", nullptr}})));
    } else if (!album.quick) {
        out.push_back(
            button(tr("Set as Target Album (B adds to it)"), run("album.setTarget", json{{"id", album.id.value}})));
    } else if (target && *target != album.id) {
        // The id is null because clearing the target is what makes the quick collection the target
        // again.
        out.push_back(button(tr("Set as Target Album (B adds to it)"), run("album.setTarget", json{{"id", nullptr}})));
    }
}

void export_entries(const catalog::Catalog& catalog, const Album& album,
                    std::span<const engine::export_::ListedPreset> presets, std::vector<Entry>& out) {
    const bool has_photos = catalog.album_count(album.id) > 0;
    // Both kinds of export start with these steps. The album must be shown before everything is
    // selected, or the selection would be made in whichever view was open. Since perform stops at
    // the first step that fails, the export isn't reached with the wrong photos.
    const std::vector<Step> show{{"library.source", json{{"kind", "album"}, {"id", album.id.value}}},
                                 {"library.selectAll", json::object()}};
    Choice dialog{show};
    dialog.steps.push_back({"dialog.export", json::object()});
    out.push_back(button(tr("Export Album…"), std::move(dialog), has_photos));
    std::vector<Entry> listed;
    for (const auto& listed_preset : presets) {
        // Each preset gets its own copy of the two leading steps, then an export that names the
        // preset and runs in the background.
        Choice now{show};
        now.steps.push_back({"app.export", json{{"preset", listed_preset.preset.name}, {"background", true}}});
        Entry e;
        e.label = listed_preset.preset.name;
        e.choice = std::move(now);
        listed.push_back(std::move(e));
    }
    out.push_back(submenu(tr("Export Album with Preset"), std::move(listed), has_photos));
    out.push_back(separator());
}

void move_entries(const catalog::Catalog& catalog, const Album& album, std::vector<Entry>& out) {
    std::vector<Entry> places;
    // A null parent stands for the top level. The row is disabled for an album that has no parent,
    // because it is already there.
    places.push_back(button(tr("Top Level"), run("album.move", json{{"id", album.id.value}, {"parent", nullptr}}),
                            album.parent.has_value()));
    for (auto& [id, name] : move_targets(catalog, album.id)) {
        Entry e;
        e.label = std::move(name);
        // The folder the album is in stays listed but disabled. A top-level album has an empty
        // parent, which equals no id, so all its folders stay enabled.
        e.enabled = album.parent != id;
        e.choice = run("album.move", json{{"id", album.id.value}, {"parent", id.value}});
        places.push_back(std::move(e));
    }
    out.push_back(submenu(tr("Move to"), std::move(places)));
}

// Draws `entries` into `menu`; the entry clicked this frame, if any.
const Entry* draw(kit::Ui& menu, const std::vector<Entry>& entries) {
    // The result points into `entries` or into the children of one of them, so the caller must
    // keep the vector alive until the choice has run.
    const Entry* chosen = nullptr;
    // All rows of one level share the width of the widest label plus 12, but at least 120: a label
    // of 150 gives 162, one of 90 stays at 120. Submenus measure their own level when they are
    // drawn.
    float width = 120;
    for (const Entry& e : entries) width = std::max(width, kit::Galley::layout(e.label).size().x + 12);
    for (const Entry& e : entries) {
        if (e.kind == Entry::Kind::Separator) {
            widgets::menu_separator(menu);
            continue;
        }
        menu.scope([&](kit::Ui& s) {
            // Set on the scope's own `s` and not on `menu`, which the rows after this one share.
            s.set_enabled(e.enabled);
            kit::Response r;
            if (e.kind == Entry::Kind::Submenu) {
                r = widgets::menu_button(s, e.label, [&](kit::Ui& sub) {
                    // The recursive call passes a click in a submenu up through each level, so the
                    // outermost call returns it.
                    if (const Entry* inner = draw(sub, e.children)) chosen = inner;
                });
            } else {
                r = widgets::menu_row(s, e.label, width);
                // An entry without a choice is not reported, which is why folder_menu can
                // dereference the choice unchecked.
                if (r.clicked() && e.enabled && e.choice) chosen = &e;
            }
            if (!e.name.empty()) widgets::register_widget(s.ctx(), e.name, r.rect);
            // Both calls are needed so that the text also shows on a disabled row, where it tells
            // why the entry can't be used.
            if (!e.hover.empty()) {
                s.on_hover_text(r, e.hover);
                s.on_disabled_hover_text(r, e.hover);
            }
        });
    }
    return chosen;
}

}  // namespace

std::vector<std::pair<AlbumId, std::string>> move_targets(const catalog::Catalog& catalog, AlbumId moved) {
    std::vector<std::pair<AlbumId, std::string>> out;
    for (const auto& [id, album] : catalog.albums()) {
        if (!album.folder) continue;
        bool inside = false;
        // The walk starts at the candidate itself, so a folder is no target for its own move. With
        // A holding B and B holding C, moving A checks C, B, A for candidate C and drops it; a
        // folder outside A stays. Taking a folder into its own descendant would turn the parents
        // into a loop.
        std::optional<AlbumId> at = id;
        // Ends at an album without a parent or one the catalog doesn't have; the step limit ends
        // it when parents form a loop.
        for (int step = 0; at && step < MENU_ANCESTOR_STEPS && !inside; ++step) {
            inside = *at == moved;
            const Album* up = catalog.album(*at);
            at = up ? up->parent : std::nullopt;
        }
        if (!inside) out.emplace_back(id, album.name);
    }
    // Names equal after lowering keep the order in which the catalog lists them.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return base::ascii_lower(a.second) < base::ascii_lower(b.second); });
    return out;
}

std::vector<Entry> entries(const SidebarScope& scope, const Album& album, std::span<const engine::export_::ListedPreset> presets,
                           std::span<const engine::devices::Device> devices) {
    const auto& catalog = scope.session.library.catalog;
    // The conditions overlap on purpose: a quick collection that is neither folder nor smart gets
    // the library entries as well as its own. Moving, renaming and deleting are added for all
    // kinds.
    std::vector<Entry> out;
    if (album.folder) folder_entries(catalog, album, out);
    if (!album.folder && !album.smart) library_entries(scope, album, devices, out);
    if (album.quick) out.push_back(button(tr("Clear Quick Collection"), run("album.clearQuick", json::object())));
    if (album.smart) {
        out.push_back(button(tr("Edit Smart Album…"), run("dialog.smartAlbum", json{{"id", album.id.value}})));
        out.push_back(button(tr("Update Rules from Current Filter"),
                             run("album.setRules", json{{"id", album.id.value}, {"fromView", true}})));
    }
    if (!album.folder) export_entries(catalog, album, presets, out);
    move_entries(catalog, album, out);
    // Renaming needs an answer from the user first, so the choice carries a flag instead of steps,
    // and perform opens the dialog.
    out.push_back(named(button(tr("Rename…"), Choice{.rename = true}), "albumRename:" + std::to_string(album.id.value)));
    Entry remove = named(button(tr("Delete"), run("album.delete", json{{"id", album.id.value}})),
                         "albumDelete:" + std::to_string(album.id.value));
    remove.hover = std::string(tr("Photos stay in All Photos. Deleting a folder also deletes its albums. You can undo this."));
    out.push_back(std::move(remove));
    return out;
}

void perform(const SidebarScope& scope, const Album& album, const Choice& choice) {
    if (choice.rename) {
        scope.state.dialog = state::Dialog(state::dialogs::RenameAlbum{album.name, album.id.value});
        return;
    }
    // Later steps rely on what earlier ones did, so the first failure ends the chain. Only the
    // last step's answer can reach the skipped toast.
    for (std::size_t i = 0; i < choice.steps.size(); ++i) {
        auto done = scope.commands.run_for_user(choice.steps[i].id, choice.steps[i].params.get());
        if (!done) return;
        if (i + 1 == choice.steps.size() && choice.skipped) grid::toast_skipped(scope.commands, *done);
    }
}

}  // namespace album_menu

void folder_menu(const SidebarScope& scope, kit::Ui& menu, const catalog::model::Album& album) {
    const auto presets = engine::ExportPresets{scope.session}.all();
    const auto devices = engine::devices::devices(scope.session.long_threads);
    // Held in a local until the end, because `chosen` points into it. The list is built anew on
    // each call, so labels and enabled states follow the current selection and target.
    const std::vector<album_menu::Entry> entries = album_menu::entries(scope, album, presets, devices);
    const album_menu::Entry* chosen = album_menu::draw(menu, entries);
    if (!chosen) return;
    // The album is copied first: the command may change the catalog it came from.
    const catalog::model::Album shown = album;
    album_menu::perform(scope, shown, *chosen->choice);
    kit::close_current_menu();
}

}  // namespace zorva::ui::panels::left
