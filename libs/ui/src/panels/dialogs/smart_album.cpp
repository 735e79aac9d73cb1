// The two smart-album dialogs: saving the current view under a name, and the rules editor
// with its live count or the request to fix the marked rules first.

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
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/dialogs/rules_editor.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/texts/labels.h"
#include "zorva/ui/widgets/text_field.h"

namespace zorva::ui::panels::dialogs {

namespace {

std::string photos_word(std::uint64_t count) { return count == 1 ? "photo" : "photos"; }

}  // namespace

std::string smart_count_line(std::uint64_t count, bool editing) {
    return fmt::format("{} {} {} · updates automatically as photos change", count, photos_word(count),
                       editing ? "match" : "now");
}

bool create_smart_album_body(ZorvaApp& app, kit::Ui& ui, state::dialogs::CreateSmartAlbum& d) {
    const bool submitted = dialog_field(ui, "field:smartAlbumName", d.name, i18n::tr("Name"));
    const catalog::Catalog& catalog = app.session.library.catalog;
    const catalog::query::Filter filter = app.session.view_rules();
    const theme::Tokens t = theme::tokens(ui.ctx());
    ui.label(std::string(i18n::tr("Matches: ")) + i18n::filter_label(filter, catalog), t.text);
    const bool timed = filter.depends_on_now();
    const std::string now = app.session.now();
    std::string key = "smartAlbum" + zorva::json::to_text(filter);
    if (timed) key += time_key(now);
    const std::uint64_t count = app.caches.dialog_count(catalog, key, [&]() -> std::uint64_t {
        std::optional<catalog::rules::NowScope> present;
        if (timed) present.emplace(now);
        return catalog.count(filter);
    });
    ui.label(smart_count_line(count, false), t.text_dim);
    return submitted;
}

bool smart_album_body(ZorvaApp& app, kit::Ui& ui, state::dialogs::SmartAlbum& d) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    text_field::TextField name{.key = "field:smartName", .text = &d.name};
    name.hint(i18n::tr("Name"));
    name.label(i18n::tr("Name"));
    name.desired_width = ui.available_width();
    const bool submitted = name.show(ui).outcome == text_field::FieldOutcome::Submitted;
    ui.add_space(6);

    const catalog::Catalog& catalog = app.session.library.catalog;
    const auto editing = d.album ? std::optional(catalog::model::AlbumId{*d.album}) : std::nullopt;
    std::optional<std::string> folder;
    if (editing)
        if (const auto* album = catalog.album(*editing); album && album->smart) folder = album->smart->library_folder;
    const std::string now = app.session.now();
    const auto view = app.caches.rules_view(catalog, d.rules, editing,
                                            folder ? std::optional<std::string_view>(*folder) : std::nullopt, now);
    const rules_editor::EditContext context{view->problems, view->albums, now};

    // New rules take their dates from the session's clock.
    const catalog::rules::NowScope present(now);
    // The host's body area scrolls the tree: a scroll area nested in it takes no clicks.
    ui.vertical([&](kit::Ui& inner) {
        rules_editor::edit(inner, d.rules, "rules", 0, {}, context);
    });
    ui.add_space(4);
    if (!view->problems.empty()) {
        ui.label(i18n::tr("Fix the marked rules to save this album."), t.warning);
    } else {
        ui.label(smart_count_line(view->count, true), t.text_dim);
    }
    return submitted;
}

}  // namespace zorva::ui::panels::dialogs
