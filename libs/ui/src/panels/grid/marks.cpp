// The marks a thumbnail carries for its file, alike in the grid and the filmstrip.

#include <fmt/format.h>

#include "panels/text.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/grid/grid.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::grid {

void failure_mark(ZorvaApp& app, kit::Ui& ui, PhotoId photo, kit::Rect hole) {
    const auto failure = app.renderer.failure_of(render::Slot::thumb(photo), photo);
    if (!failure) return;
    const kit::Galley mark = text("!", 18, true);
    const kit::Rect at = kit::Rect::from_center_size(hole.center(), mark.size());
    ui.painter().galley(at.min, mark, theme::tokens(ui.ctx()).text_weak);
    const kit::Response r = ui.interact(hole, kit::Id::of("thumb-failed").with(photo.value), kit::Sense::hover());
    ui.on_hover_text(r, *failure);
    widgets::register_widget(ui.ctx(), fmt::format("thumb-failed:{}", photo.value), at);
}

void damage_mark(ZorvaApp& app, kit::Ui& ui, PhotoId photo, kit::Rect picture) {
    const auto damage = app.session.damage_of(photo);
    if (!damage) return;
    const float radius = 9;
    const kit::Pos2 centre{picture.min.x + 5 + radius, picture.min.y + 5 + radius};
    kit::Painter& p = ui.painter();
    p.circle_filled(centre, radius, kit::Color32{0, 0, 0, 180});
    const kit::Galley mark = text("!", 13, true);
    p.galley(centre - mark.size() * 0.5f, mark, theme::tokens(ui.ctx()).warning);
    const kit::Rect badge = kit::Rect::from_center_size(centre, {2 * radius, 2 * radius});
    const kit::Response r = ui.interact(badge, kit::Id::of("thumb-damaged").with(photo.value), kit::Sense::hover());
    ui.on_hover_text(r, *damage);
    widgets::register_widget(ui.ctx(), fmt::format("thumb-damaged:{}", photo.value), badge);
}

}  // namespace zorva::ui::panels::grid
