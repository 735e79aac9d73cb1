// The marks a thumbnail carries for its file, alike in the grid and the filmstrip.

#include <fmt/format.h>

#include "panels/text.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/ui/panels/grid/browse_state.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/grid/grid.h"
#include "zorva/ui/render/bridge.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/texts/system_errors.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::grid {

// Draws a weak-coloured "!" in the middle of the hole. The whole hole senses the hover, so the
// reason shows wherever the pointer rests in it, while only the glyph's own rect is registered
// under `name`. The id has to differ from cell to cell, since the hover is sensed under it.
void failure_mark_at(kit::Ui& ui, kit::Rect hole, std::string_view why, kit::Id id, const std::string& name) {
    const kit::Galley mark = text("!", 18, true);
    const kit::Rect at = kit::Rect::from_center_size(hole.center(), mark.size());
    ui.painter().galley(at.min, mark, theme::tokens(ui.ctx()).text_weak);
    const kit::Response r = ui.interact(hole, id, kit::Sense::hover());
    // Worded only when shown: every failed cell on screen comes here each frame.
    if (r.hovered()) ui.on_hover_text(r, texts::in_words(why));
    widgets::register_widget(ui.ctx(), name, at);
}

// Order matters here: the dark disc goes down first so that the warning-coloured "!" stays
// readable over any picture.
void damage_mark_at(kit::Ui& ui, kit::Pos2 centre, std::string_view why, kit::Id id, const std::string& name) {
    kit::Painter& p = ui.painter();
    p.circle_filled(centre, DAMAGE_RADIUS, kit::Color32{0, 0, 0, 180});
    const kit::Galley mark = text("!", 13, true);
    p.galley(centre - mark.size() * 0.5f, mark, theme::tokens(ui.ctx()).warning);
    // The square around the disc senses the hover, so its corners, just outside the circle, bring
    // up the reason too.
    const kit::Rect badge = kit::Rect::from_center_size(centre, {2 * DAMAGE_RADIUS, 2 * DAMAGE_RADIUS});
    const kit::Response r = ui.interact(badge, id, kit::Sense::hover());
    if (r.hovered()) ui.on_hover_text(r, texts::in_words(why));
    widgets::register_widget(ui.ctx(), name, badge);
}

// Nothing is drawn or sensed unless the renderer holds a failure for this photo. The photo's value
// goes into both the id and the name, which keeps the marks of neighbouring cells apart.
void failure_mark(const GridScope& scope, kit::Ui& ui, PhotoId photo, kit::Rect hole) {
    const auto failure = scope.bridge.renderer().thumb_failure(photo);
    if (!failure) return;
    failure_mark_at(ui, hole, *failure, kit::Id::of("thumb-failed").with(photo.value),
                    fmt::format("thumb-failed:{}", photo.value));
}

// Takes its reason from the session's source facts, not from the renderer, and sits in a corner so
// that the picture stays visible.
void damage_mark(const GridScope& scope, kit::Ui& ui, PhotoId photo, kit::Rect picture) {
    const auto damage = engine::SourceFacts{scope.session}.damage_of(photo);
    if (!damage) return;
    // The centre lies 5 points plus the radius in from the top left corner, which leaves 5 points
    // of picture clear beside and above the disc.
    const kit::Pos2 centre{picture.min.x + 5 + DAMAGE_RADIUS, picture.min.y + 5 + DAMAGE_RADIUS};
    damage_mark_at(ui, centre, *damage, kit::Id::of("thumb-damaged").with(photo.value),
                   fmt::format("thumb-damaged:{}", photo.value));
}

}  // namespace zorva::ui::panels::grid
