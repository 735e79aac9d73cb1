// The Info tab's GPS field, map row and availability line. The availability comes from the
// session's cache of file answers, so an unplugged or slow volume never holds up the frame.

#include "panels/right/info_place.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "panels/right/info_parts.h"
#include "zorva/base/trim.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/smart.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/app/helpers.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/text_edit.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/panels/right/info_texts.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::right::info_place {
namespace {

using engine::Availability;

bool smart_preview_present(const ViewScope& scope, const catalog::model::Photo& photo) {
    const auto& folder = scope.session.library.sources.smart_previews_dir;
    if (!folder) return false;
    const Availability& files = scope.session.media.availability();
    if (files.exists(engine::smart::sharded_file_path(*folder, photo).string()) == Availability::Answer::yes) return true;
    return files.exists((*folder / engine::smart::file_name(photo)).string()) == Availability::Answer::yes;
}

}  // namespace

void gps_field(const ViewScope& scope, kit::Ui& ui, const catalog::model::Meta& meta) {
    kit::Context& ctx = ui.ctx();
    info_parts::caption(ui, "GPS");
    const std::string current = meta.gps ? info_text::gps_field(meta.gps->first.get(), meta.gps->second.get()) : "";
    const kit::Id pending_id = kit::Id::of("info-gps");
    const auto held = info_parts::pending_of(ctx, pending_id);
    std::string buffer = held ? held->text : current;

    const std::string_view hint = i18n::tr("latitude, longitude");
    const kit::Id edit_id = kit::Id::of("info-gps-edit");
    const kit::TextEditOutput edit =
        kit::text_edit(ui, edit_id, buffer, {.hint = hint, .width = std::numeric_limits<float>::infinity()});
    ctx.register_widget({edit_id, kit::Role::TextInput, "GPS", buffer, false, ui.is_enabled(), std::nullopt, edit.response.rect});
    widgets::register_widget(ctx, "field:gps", edit.response.rect);

    info_parts::keep_pending(scope, ctx, pending_id, held, buffer, current, edit.focused);
    if (edit.lost) {
        const std::string trimmed(base::trim(buffer));
        if (const auto sent = info_parts::commit_meta(scope, held, "gps", trimmed, current); sent && *sent)
            scope.commands.toast_for(**sent, toast::SHORT_SECONDS);
    }
}

void map_rows(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, double lat, double lon) {
    // Wrapped, so that a narrow panel puts the button under the position rather than cutting it.
    ui.horizontal_wrapped([&](kit::Ui& row) {
        // Room for the position's descenders above a wrapped button.
        row.set_spacing({row.spacing().x, 3});
        info_parts::sized_label(row, info_text::gps_place(lat, lon), 11, tokens.text_weak, false);
        const kit::Response map = widgets::text_button(row, "showOnMap", "Show on Map", false);
        row.on_hover_text(map, i18n::tr("Open the place in OpenStreetMap"));
        if (map.clicked())
            if (auto opened = links::open(scope, info_text::map_link(lat, lon)); !opened)
                scope.commands.toast_for(opened.error(), toast::SHORT_SECONDS);
    });
    const kit::Response fill = widgets::text_button(ui, "fillLocation", "Fill Location", false);
    ui.on_hover_text(fill, i18n::tr("Fill empty City, State and Country from GPS (offline GeoNames place names)"));
    if (fill.clicked())
        (void)scope.commands.run_for_user("metadata.reverseGeocode", nlohmann::json::object());
}

void availability(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const catalog::model::Photo& photo) {
    const auto* file = photo.source.as_file();
    if (!file) return;
    const bool offline = scope.session.media.availability().is_offline(file->path);
    const auto line = info_text::availability_line(offline, smart_preview_present(scope, photo));
    if (!line) return;
    ui.add_space(6);
    info_parts::sized_label(ui, i18n::tr(*line), 0, offline ? tokens.accent : tokens.text_weak, false);
}

}  // namespace zorva::ui::panels::right::info_place
