// Photos dragged from the grid onto a regular album's row, moving photos into a library
// folder, and the per-language messages that report both.

#include "zorva/ui/panels/left/album_drag.h"

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/view/selection.h"
#include "zorva/json/write.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/grid/grid.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::left {

namespace {

using catalog::model::PhotoId;
using nlohmann::json;

// In the order of i18n::Locale.
constexpr std::array<std::string_view, i18n::Locale::COUNT> ADDED = {
    "Added {n} photo{s} to “{name}”",  // en
    "已将 {n} 张照片添加到“{name}”",  // zh-Hans
    "已將 {n} 張照片加入「{name}」",  // zh-Hant
    "「{name}」に{n}枚を追加しました",  // ja
    "{n} foto{s} adicionada{s} a “{name}”",  // pt-BR
    "{n} foto{s} añadida{s} a “{name}”",  // es
    "{n} Foto{s} zu „{name}“ hinzugefügt",  // de
    "В «{name}» добавлено фото: {n}",  // ru
    "{n} photo{s} ajoutée(s) à « {name} »",  // fr
    "До «{name}» додано фото: {n}",  // uk
    "Dodano do „{name}”: {n}",  // pl
    "Do „{name}“ přidáno fotografií: {n}",  // cs
    "Foto aggiunte a “{name}”: {n}",  // it
    "„{name}“-ს დაემატა ფოტო: {n}",  // ka
};
// Not each template uses {s}, yet callers pass it throughout: fmt ignores a named argument that
// the string doesn't mention.
constexpr std::array<std::string_view, i18n::Locale::COUNT> MOVED = {
    "Moved {n} photo{s} to “{name}”. Edit → Undo moves them back.",  // en
    "已将 {n} 张照片移到“{name}”。编辑 → 撤销 可移回。",  // zh-Hans
    "已將 {n} 張照片移到「{name}」。編輯 → 復原 可移回。",  // zh-Hant
    "{n}枚を「{name}」に移動しました。編集 → 取り消す で元に戻せます。",  // ja
    "{n} foto{s} movida{s} para “{name}”. Editar → Desfazer as traz de volta.",  // pt-BR
    "{n} foto{s} movida{s} a “{name}”. Editar → Deshacer las devuelve.",  // es
    "{n} Foto{s} nach „{name}“ verschoben. Bearbeiten → Rückgängig holt sie zurück.",  // de
    "В «{name}» перемещено фото: {n}. Правка → Отменить вернёт их.",  // ru
    "{n} photo{s} déplacée(s) vers « {name} ». Modifier → Annuler les remet en place.",  // fr
    "До «{name}» переміщено фото: {n}. Редагування → Скасувати поверне їх.",  // uk
    "Przeniesiono do „{name}” — zdjęcia: {n}. Edytuj → Cofnij przywróci je.",  // pl
    "Do „{name}“ přesunuto fotografií: {n}. Úpravy → Zpět je vrátí.",  // cs
    "Moved {n} photo{s} to “{name}”. Edit → Undo moves them back.",  // it
    "Moved {n} photo{s} to “{name}”. Edit → Undo moves them back.",  // ka
};
// Filled with the name alone in moved_text_in, so a {n} or {s} added to one of these would make
// fmt throw.
constexpr std::array<std::string_view, i18n::Locale::COUNT> ALREADY = {
    "Already in “{name}”",  // en
    "已在“{name}”中",  // zh-Hans
    "已在「{name}」中",  // zh-Hant
    "すでに「{name}」にあります",  // ja
    "Já está em “{name}”",  // pt-BR
    "Ya está en “{name}”",  // es
    "Bereits in „{name}“",  // de
    "Уже в «{name}»",  // ru
    "Déjà dans « {name} »",  // fr
    "Уже в «{name}»",  // uk
    "Już w „{name}”",  // pl
    "Již v „{name}“",  // cs
    "Already in “{name}”",  // it
    "Already in “{name}”",  // ka
};

// Only 1 is singular: German reads “1 Foto”, but “0 Fotos” and “2 Fotos”.
std::string_view plural(std::uint64_t n) { return n == 1 ? "" : "s"; }

// Yields 0 for a failed command, a reply that isn't an object, a missing key or a value that
// whole_number rejects, so the result can go straight into a message.
std::uint64_t count_in(const std::expected<json, CommandError>& done, std::string_view key) {
    if (!done || !done->is_object()) return 0;
    const auto it = done->find(key);
    return it == done->end() ? 0 : engine::cmd::whole_number(*it).value_or(0);
}

}  // namespace

std::string added_text_in(i18n::Locale language, std::uint64_t added, std::uint64_t skipped, std::string_view name) {
    // fmt::runtime is needed because the template is picked by index at run time. The name goes in
    // as an argument, so braces in an album's name are printed and not parsed.
    std::string text = fmt::format(fmt::runtime(ADDED[static_cast<std::size_t>(language)]), fmt::arg("n", added),
                                   fmt::arg("s", plural(added)), fmt::arg("name", name));
    // With none skipped the text ends after the template; otherwise the grid's wording, in the
    // same language, follows a dot.
    if (skipped > 0) text += " · " + grid::skipped_text_in(language, skipped);
    return text;
}

// A count of 0 selects the “already in” wording, so the user isn't told that 0 photos moved or
// offered an undo.
std::string moved_text_in(i18n::Locale language, std::uint64_t n, std::string_view name) {
    const auto at = static_cast<std::size_t>(language);
    if (n == 0) return fmt::format(fmt::runtime(ALREADY[at]), fmt::arg("name", name));
    return fmt::format(fmt::runtime(MOVED[at]), fmt::arg("n", n), fmt::arg("s", plural(n)), fmt::arg("name", name));
}

std::string moved_text(std::uint64_t n, std::string_view name) { return moved_text_in(i18n::language(), n, name); }

// Handles one album row for the current frame: with photos in the drag list and the pointer over
// the row it draws the outline, and on release it runs the add. The list is a reference into the
// shared state, so clearing it ends the drag for whatever else reads it.
void drop_target(const SidebarScope& scope, kit::Ui& ui, const kit::Response& row, const catalog::model::Album& album) {
    auto& dragged = scope.state.runtime.library.dragged;
    // The empty check also protects the all_of below, which is true for an empty list. A release
    // away from this row leaves the list untouched here.
    if (dragged.empty() || !pointer_over_row(ui, row.rect)) return;
    kit::Context& ctx = ui.ctx();
    const auto& events = ctx.input().pointer_events();
    const bool released = std::any_of(events.begin(), events.end(), [](const kit::PointerEvent& e) { return !e.pressed; });
    const auto& catalog = scope.session.library.catalog;
    // False as soon as one id isn't local or isn't found in the catalog. A mixed drag therefore
    // goes on to the command: two local photos and one other are all sent.
    const bool only_local = std::all_of(dragged.begin(), dragged.end(), [&](std::uint64_t id) {
        const auto* photo = catalog.find_photo(PhotoId{id});
        return photo && photo->local;
    });
    if (only_local) {
        ctx.set_cursor(kit::CursorIcon::NotAllowed);
        if (released) {
            scope.commands.toast_for(grid::albums_hint(), toast::SHORT_SECONDS);
            // Needed here as well, since the early return below skips the clear at the end.
            dragged.clear();
        }
        return;
    }
    const kit::Rect outline{{row.rect.min.x + 8, row.rect.min.y + 1}, {row.rect.max.x - 8, row.rect.max.y - 1}};
    ui.painter().rect_stroke(outline, 4, {1.5f, theme::tokens(ctx).accent});
    widgets::register_widget(ctx, "albumDropInto:", std::to_string(album.id.value), outline);
    if (!released) return;
    // The list is sent unfiltered; what the command reports as "skipped" is told to the user in
    // the toast.
    const auto done = scope.commands.run_for_user("album.addPhotos", json{{"id", album.id.value}, {"ids", dragged}});
    if (done) {
        scope.commands.toast_for(added_text_in(i18n::language(), count_in(done, "added"), count_in(done, "skipped"), album.name),
                      toast::SHORT_SECONDS);
    }
    // Outside the success branch, so a failed add ends the drag too and isn't repeated by the next
    // release.
    dragged.clear();
}

std::expected<std::uint64_t, std::string> move_photos(const SidebarScope& scope, const std::optional<std::vector<PhotoId>>& ids,
                                                      std::string_view folder) {
    json params{{"folder", folder}};
    // Without a value the "ids" key is left out altogether, while an empty vector still sends an
    // empty array. The two requests differ, so the cases must stay apart.
    if (ids) {
        json list = json::array();
        for (const PhotoId id : *ids) list.push_back(id.value);
        params["ids"] = std::move(list);
    }
    const auto done = scope.commands.run_typed("photo.moveToFolder", params);
    // In the user's words, naming the photo the disk refused.
    if (!done) return std::unexpected(scope.commands.shown_failure("photo.moveToFolder", params, done.error()));
    // Read after the move, because the list as it now stands decides which selected photos remain.
    const std::vector<PhotoId> visible = scope.session.visible_cloned();
    const auto shown = [&](PhotoId id) { return std::find(visible.begin(), visible.end(), id) != visible.end(); };
    const auto& view = scope.session.library.view;
    // A copy, so that it can be compared with the view before a command is run. With 4, 7 and 9
    // selected, 7 active and 7 no longer visible, kept becomes 4 and 9 and the active photo
    // becomes 4.
    std::vector<PhotoId> kept = view.selection;
    std::erase_if(kept, [&](PhotoId id) { return !shown(id); });
    std::optional<PhotoId> active = view.active;
    // An active photo that is still shown stays, and having none stays none; a new one is chosen
    // just when the old one went out of view.
    if (active && !shown(*active)) active = kept.empty() ? std::nullopt : std::optional(kept.front());
    // Through the selection command, so that the photo the view leaves gets its version.
    if (kept != view.selection || active != view.active) {
        // The photos moved whatever the selection's answer, which the status shows.
        (void)scope.commands.run_typed("library.select", zorva::json::to_value(engine::view::Selection{std::move(kept), active}));
    }
    return count_in(done, "moved");
}

// True means the dialog now holds the request and the caller must not move anything yet. False
// means nothing was asked, because the setting is off or there are no ids.
bool confirm_move_first(const SidebarScope& scope, const std::vector<PhotoId>& ids, std::string_view folder, std::string_view name) {
    if (!scope.state.settings.ask_before_move || ids.empty()) return false;
    // Ids, folder and name are copied into the dialog, which outlives this call and the views
    // passed to it.
    std::vector<std::uint64_t> raw;
    for (const PhotoId id : ids) raw.push_back(id.value);
    // The library of the ask: confirmed after another library opened, nothing moves.
    scope.state.dialog = state::Dialog(state::dialogs::MovePhotos{std::move(raw), std::string(folder), std::string(name),
                                                                scope.session.library_generation(), false});
    return true;
}

// Moves at once, without consulting confirm_move_first. The folder goes to the command; the name
// serves the message alone.
void move_photos_here(const SidebarScope& scope, kit::Context&, const std::optional<std::vector<PhotoId>>& ids,
                      std::string_view folder, std::string_view name) {
    const auto moved = move_photos(scope, ids, folder);
    // A move of 0 photos is a success too. The error needs no further wording, as move_photos has
    // already passed it through shown_failure.
    if (moved) scope.commands.toast_for(moved_text(*moved, name), toast::SHORT_SECONDS);
    else scope.commands.toast_error(moved.error());
}

}  // namespace zorva::ui::panels::left
