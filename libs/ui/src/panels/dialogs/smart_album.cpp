// The two smart-album dialogs: saving the current view under a name, and the rules editor
// with its live count or the request to fix the marked rules first.

#include <array>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/album.h"
#include "zorva/catalog/rules/evaluate.h"
#include "zorva/engine/session.h"
#include "zorva/json/write.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/bodies.h"
#include "zorva/ui/panels/dialogs/dialog_scope.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/dialogs/lists.h"
#include "zorva/ui/panels/dialogs/rules_editor.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/texts/labels.h"
#include "zorva/ui/widgets/text_field.h"

namespace zorva::ui::panels::dialogs {

namespace {

// The count lines in each language, the count at "{}": English adds the plural "s" itself.
struct CountWords {
    // The first wording is for the rules editor, the second for saving the current view.
    std::string_view match, now;
};

// Indexed by the numeric value of the Locale, so the rows must stay in the order of that enum. A
// row too many doesn't compile, but a missing one leaves empty texts at the end of the array
// without any error. The English row takes two arguments, the count and the noun; the others take
// the count alone.
constexpr std::array<CountWords, i18n::Locale::COUNT> COUNT_WORDS{{
    {"{} {} match · updates automatically as photos change", "{} {} now · updates automatically as photos change"},
    {"符合的照片：{} 张 · 照片变化时自动更新", "当前照片：{} 张 · 照片变化时自动更新"},
    {"符合的照片：{} 張 · 照片變動時自動更新", "目前照片：{} 張 · 照片變動時自動更新"},
    {"一致する写真：{}枚 · 写真の変更に合わせて自動更新", "現在の写真：{}枚 · 写真の変更に合わせて自動更新"},
    {"Fotos correspondentes: {} · atualiza automaticamente quando as fotos mudam",
     "Fotos agora: {} · atualiza automaticamente quando as fotos mudam"},
    {"Fotos coincidentes: {} · se actualiza automáticamente cuando cambian las fotos",
     "Fotos ahora: {} · se actualiza automáticamente cuando cambian las fotos"},
    {"Passende Fotos: {} · aktualisiert sich automatisch, wenn sich Fotos ändern",
     "Fotos jetzt: {} · aktualisiert sich automatisch, wenn sich Fotos ändern"},
    {"Подходящих фото: {} · обновляется автоматически при изменении фото",
     "Фото сейчас: {} · обновляется автоматически при изменении фото"},
    {"Photos correspondantes : {} · mise à jour automatique quand les photos changent",
     "Photos actuellement : {} · mise à jour automatique quand les photos changent"},
    {"Відповідних фото: {} · оновлюється автоматично, коли змінюються фото",
     "Фото зараз: {} · оновлюється автоматично, коли змінюються фото"},
    {"Pasujących zdjęć: {} · aktualizuje się automatycznie, gdy zdjęcia się zmieniają",
     "Zdjęć teraz: {} · aktualizuje się automatycznie, gdy zdjęcia się zmieniają"},
    {"Odpovídajících fotografií: {} · aktualizuje se automaticky při změnách fotografií",
     "Fotografií nyní: {} · aktualizuje se automaticky při změnách fotografií"},
    {"Foto corrispondenti: {} · si aggiorna automaticamente quando le foto cambiano",
     "Foto ora: {} · si aggiorna automaticamente quando le foto cambiano"},
    {"შესაბამისი ფოტოები: {} · ავტომატურად განახლდება ფოტოების ცვლილებისას",
     "ფოტოები ახლა: {} · ავტომატურად განახლდება ფოტოების ცვლილებისას"},
}};

}  // namespace

// English chooses the noun by the count: only 1 gives "photo", so 0 reads "0 photos now".
std::string smart_count_line(std::uint64_t count, bool editing, i18n::Locale language) {
    const CountWords& words = COUNT_WORDS[static_cast<std::size_t>(language)];
    const std::string_view line = editing ? words.match : words.now;
    if (language == i18n::Locale::English)
        return fmt::format(fmt::runtime(line), count, count == 1 ? "photo" : "photos");
    // The pattern is picked at run time, so fmt can't check its placeholders while compiling. A
    // second "{}" in one of these rows would throw here, as only the count is passed.
    return fmt::format(fmt::runtime(line), count);
}

// The rules aren't edited here: they are taken from the session's view in each frame, and only the
// name is kept in the dialog's state. The result is what the name field reports.
bool create_smart_album_body(const DialogScope& scope, kit::Ui& ui, state::dialogs::CreateSmartAlbum& d) {
    const bool submitted = dialog_field(ui, "field:smartAlbumName", d.name, i18n::tr("Name"));
    const catalog::Catalog& catalog = scope.session.library.catalog;
    const catalog::query::Filter filter = scope.session.view_rules();
    const theme::Tokens t = theme::tokens(ui.ctx());
    ui.label(std::string(i18n::tr("Matches: ")) + i18n::filter_label(filter, catalog), t.text);
    // A filter that depends on the present time can match other photos later although its text is
    // unchanged. Its cache key therefore gets a part made from the time as well; for other filters
    // that would only split the cache needlessly.
    const bool timed = filter.depends_on_now();
    const std::string now = scope.session.now();
    std::string key = "smartAlbum" + zorva::json::to_text(filter);
    if (timed) key += time_key(now);
    const std::uint64_t count = scope.caches.dialog_count(catalog, key, [&]() -> std::uint64_t {
        // The optional keeps the scope alive until the count has been returned, and leaves it out
        // altogether for a filter that doesn't look at the time.
        std::optional<catalog::rules::NowScope> present;
        if (timed) present.emplace(now);
        return catalog.count(filter);
    });
    ui.label(smart_count_line(count, false), t.text_dim);
    return submitted;
}

// Edits the name and the rules in the dialog's state. The view is fetched before the editor is
// drawn, so the problems and the count shown in a frame belong to the rules as they were before
// that frame's clicks.
bool smart_album_body(const DialogScope& scope, kit::Ui& ui, state::dialogs::SmartAlbum& d) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    text_field::TextField name{.key = "field:smartName", .text = &d.name};
    name.hint(i18n::tr("Name"));
    name.label(i18n::tr("Name"));
    name.desired_width = ui.available_width();
    const bool submitted = name.show(ui).outcome == text_field::FieldOutcome::Submitted;
    ui.add_space(6);

    const catalog::Catalog& catalog = scope.session.library.catalog;
    // No album in the dialog's state means that a new one is being made; the id is then left out
    // of the lookup below.
    const auto editing = d.album ? std::optional(catalog::model::AlbumId{*d.album}) : std::nullopt;
    // Stays empty for a new album, for one no longer in the catalog, for one that isn't smart and
    // for a smart one without a folder. The view passed on below points into this string, so it is
    // declared out here to outlive the call.
    std::optional<std::string> folder;
    if (editing)
        if (const auto* album = catalog.album(*editing); album && album->smart) folder = album->smart->library_folder;
    const std::string now = scope.session.now();
    const auto view = scope.caches.rules_view(catalog, d.rules, editing,
                                            folder ? std::optional<std::string_view>(*folder) : std::nullopt, now);
    // Built with the same time string as the view above, so the rows and the problems are judged
    // by one moment even if the clock moves on during the frame.
    const rules_editor::EditContext context{view->problems, view->albums, now};

    // New rules take their dates from the session's clock.
    const catalog::rules::NowScope present(now);
    // Starts at the root of the tree: depth 0 and an empty path, with ids running from "rules-0".
    // Problem paths are matched against positions counted from here.
    ui.scroll_area("smartRules", list_height(ui, 360), [&](kit::Ui& inner) {
        rules_editor::edit(inner, d.rules, "rules", 0, {}, context);
    });
    ui.add_space(4);
    // The count is shown only for a rule set without problems; otherwise the request to fix them
    // takes its place.
    if (!view->problems.empty()) {
        ui.label(i18n::tr("Fix the marked rules to save this album."), t.warning);
    } else {
        ui.label(smart_count_line(view->count, true), t.text_dim);
    }
    // Tells only that the name field was submitted, independently of the problems listed above.
    return submitted;
}

}  // namespace zorva::ui::panels::dialogs
