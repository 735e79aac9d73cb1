// The loupe's render-state pills and the band over a substitute picture.

#include <algorithm>

#include "zorva/catalog/model/photo.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::detail {

namespace {

using kit::Color32;
using i18n::tr;

constexpr Color32 PILL_TEXT{225, 225, 225, 255};

Color32 warning_colour(kit::Context& ctx) {
    // The theme's tokens are read only if theme::kind yields something; otherwise a fixed amber is
    // used.
    return theme::kind(ctx) ? theme::tokens(ctx).warning : Color32{227, 168, 60, 255};
}

}  // namespace

Rect loupe_pill(kit::Ui& ui, Rect clip, Rect anchor, std::optional<Rect> avoid, std::string_view id,
                std::string_view text, bool warn) {
    // The text is laid out first because the pill's width follows from it: text 100 wide makes a
    // pill of 120, or 139 with the warning icon.
    const kit::Galley g = kit::Galley::layout(text, {.size = 12});
    // The icon is 13 wide and centred 16 from the left edge, so it ends at 22.5 and the text
    // starts 6.5 after it.
    const float lead = warn ? 29.0f : 10.0f;
    const Vec2 size{lead + g.size().x + 10, 20};
    const float bottom = anchor.max.y - 12;
    Rect pill{{anchor.center().x - size.x / 2, bottom - size.y}, {anchor.center().x + size.x / 2, bottom}};
    // Overlap is tested with 8 points of air on every side. On a hit the pill gives up its centred
    // place and sits 8 above the avoided rectangle, flush with its right edge.
    if (avoid && pill.max.y >= avoid->min.y - 8 && pill.max.x >= avoid->min.x - 8 && pill.min.x <= avoid->max.x + 8 &&
        pill.min.y <= avoid->max.y + 8) {
        pill = Rect{{avoid->max.x - size.x, avoid->min.y - 8 - size.y}, {avoid->max.x, avoid->min.y - 8}};
    }
    kit::Painter painter = ui.painter().with_clip_rect(clip);
    painter.rect_filled(pill, 10, Color32{0, 0, 0, 185});
    if (warn)
        icons::paint_with(painter, Rect::from_center_size({pill.min.x + 16, pill.center().y}, {13, 13}), icons::Icon::Info,
                          warning_colour(ui.ctx()));
    painter.galley({pill.min.x + lead, pill.center().y - g.size().y / 2}, g, PILL_TEXT);
    // The rectangle registered and returned is the whole pill, even where the clip hides part of
    // it.
    widgets::register_widget(ui.ctx(), std::string(id), pill);
    return pill;
}

void failed_pill(kit::Ui& ui, const ViewScope& scope, const catalog::model::Photo& photo, Rect clip, Rect anchor,
                 std::optional<Rect> avoid, std::string_view id, std::string_view error) {
    const auto* file = photo.source.as_file();
    // A photo whose source is not a file can never count as offline, so it gets the general title.
    const bool offline = file && scope.session.media.availability().is_offline(file->path);
    const std::string_view title = offline ? tr("Original offline · no smart preview") : tr("This photo can't be opened");
    const Rect pill = loupe_pill(ui, clip, anchor, avoid, id, title, true);
    // Hovering is tested on the rectangle loupe_pill returned, since the pill may have been moved
    // aside from the avoided one.
    const kit::Response r = ui.interact(pill, kit::Id::of("render-failed"), kit::Sense::hover());
    // The label says only the title; the error text itself is shown just on hover.
    ui.ctx().register_widget({r.id, kit::Role::Label, std::string(title), std::nullopt, false, true, std::nullopt, pill});
    ui.on_hover_text(r, error);
}

void damaged_pill(kit::Ui& ui, Rect clip, Rect anchor, std::optional<Rect> avoid, std::string_view damage) {
    const std::string_view title = tr("Damaged file: only part of the picture could be read");
    // Drawn by the same helper as the failure pill but with fixed ids of its own, which keeps its
    // hover state and its registered widget apart from that one.
    const Rect pill = loupe_pill(ui, clip, anchor, avoid, "loupe:damaged", title, true);
    const kit::Response r = ui.interact(pill, kit::Id::of("loupe-damaged"), kit::Sense::hover());
    ui.ctx().register_widget({r.id, kit::Role::Label, std::string(title), std::nullopt, false, true, std::nullopt, pill});
    ui.on_hover_text(r, damage);
}

void stand_in_warning(kit::Painter& painter, Rect image, std::string_view message) {
    // The band covers the top 44 points of the picture over its full width. Its middle is at 22,
    // which puts the centre of the title at 13 and that of the message at 32.
    const Rect band{image.min, {image.max.x, image.min.y + 44}};
    painter.rect_filled(band, 0, Color32{0, 0, 0, 190});
    const float mid = band.center().y;
    const kit::Galley title = kit::Galley::layout(
        tr("Original not available — this is an unedited preview, edits can't be shown"),
        {.size = 13, .family = theme::SEMIBOLD_FAMILY});
    painter.galley({image.min.x + 12, mid - 9 - title.size().y / 2}, title, Color32{255, 255, 255, 255});
    const kit::Galley body = kit::Galley::layout(message, {.size = 11.5f});
    painter.galley({image.min.x + 12, mid + 10 - body.size().y / 2}, body, Color32{200, 200, 200, 255});
}

}  // namespace zorva::ui::panels::detail
