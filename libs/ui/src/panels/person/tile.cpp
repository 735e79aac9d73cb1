// One face tile of a person's page: its cut-out, the hover outline, and for a suggestion the
// badges to confirm it, to hide it (×) and to confirm all at or above it (↑).

#include <array>

#include <fmt/format.h>

#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/people/people.h"
#include "zorva/ui/panels/person/person.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::person {

namespace {

using kit::Color32;
using kit::Pos2;
using kit::Rect;

constexpr Color32 WHITE{255, 255, 255, 255};
constexpr Color32 BADGE_FILL{0x1A, 0x1A, 0x1A, 0xDC};

// Paints alone; the hit areas belong to tile, and the numbers here must agree with them. The × is
// centred 14 in from the right and 14 down, the middle of x_rect, which runs from 24 to 4 in and
// from 4 to 24 down. The tick has no hit area of its own: a click there lands on the tile and
// confirms.
void badges(kit::Painter& p, Rect rect, Rect above) {
    const kit::Stroke line2{2, WHITE};
    const Pos2 check{rect.max.x - 16, rect.max.y - 16};
    p.circle_filled(check, 12, BADGE_FILL);
    p.circle_stroke(check, 12, {1, WHITE});
    const std::array tick{Pos2{check.x - 5, check.y}, Pos2{check.x - 1.5f, check.y + 4}, Pos2{check.x + 5.5f, check.y - 4}};
    p.line(tick, line2);

    const Pos2 x{rect.max.x - 14, rect.min.y + 14};
    p.circle_filled(x, 10, BADGE_FILL);
    p.circle_stroke(x, 10, {1, WHITE});
    p.line_segment({x.x - 3.5f, x.y - 3.5f}, {x.x + 3.5f, x.y + 3.5f}, {1.6f, WHITE});
    p.line_segment({x.x - 3.5f, x.y + 3.5f}, {x.x + 3.5f, x.y - 3.5f}, {1.6f, WHITE});

    p.rect_filled(above, 4, BADGE_FILL);
    p.rect_stroke(above, 4, {1, WHITE});
    // The middle of `above`, worked out from the tile's corner: x runs from 4 to 28, so 16, and y
    // from 4 to 24, so 14. Move above_rect and this point has to move with it.
    const Pos2 c{rect.min.x + 16, rect.min.y + 14};
    p.line_segment({c.x, c.y + 5}, {c.x, c.y - 5}, line2);
    p.line_segment({c.x - 4, c.y - 1}, {c.x, c.y - 5}, line2);
    p.line_segment({c.x + 4, c.y - 1}, {c.x, c.y - 5}, line2);
}

}  // namespace

TileAction tile(const ViewScope& view, kit::Ui& ui, Rect rect, const Face& face, bool suggestion, std::string_view shown_name,
                std::size_t rank, float pixels_per_point) {
    kit::Context& ctx = ui.ctx();
    const std::string_view prefix = suggestion ? "more-face" : "person-face";
    const std::string place = fmt::format(":{}:{}", face.photo, face.index);
    // Ids of the face alone, not of the page around it: the A key finds the focused one.
    // The small buttons first: they take the press before the tile under them.
    const Rect x_rect{{rect.max.x - 24, rect.min.y + 4}, {rect.max.x - 4, rect.min.y + 24}};
    const Rect above_rect{{rect.min.x + 4, rect.min.y + 4}, {rect.min.x + 28, rect.min.y + 24}};
    // Filled for a suggestion and empty for a confirmed face, so they may be dereferenced without
    // a check only after the `!suggestion` return below.
    std::optional<kit::Response> hide, above;
    if (suggestion) {
        hide = ui.interact(x_rect, kit::Id::of("more-face-x").with(face.photo).with(face.index), kit::Sense::click_only());
        above = ui.interact(above_rect, kit::Id::of("more-face-above").with(face.photo).with(face.index), kit::Sense::click_only());
        widgets::register_widget(ctx, "more-face-above", place, above_rect);
    }
    const kit::Response r = ui.interact(rect, kit::Id::of(prefix).with(face.photo).with(face.index), kit::Sense::click_only());
    widgets::announce(ctx, r, shown_name);
    widgets::register_widget(ctx, prefix, place, rect);
    // The pointer on a small button counts as on the tile, so the outline and the badges stay
    // while it moves to one of them.
    const bool hovered = r.hovered() || (hide && hide->hovered()) || (above && above->hovered());

    kit::Painter& p = ui.painter();
    p.rect_filled(rect, 3, theme::tokens(ctx).panel_dark);
    // The last argument is the tile's width in physical pixels: a tile 90 points wide at 2 pixels
    // per point asks for 180.
    people::face_picture(view.session, view.bridge.renderer(), p, face.photo, face.rect, rect, pixels_per_point * rect.width());
    if (hovered) {
        p.rect_stroke(rect, 3, {1.5f, WHITE});
        // Hover decides the painting alone; the two small buttons were registered above for a
        // suggestion whether or not their badges show.
        if (suggestion) badges(p, rect, above_rect);
    }
    if (!suggestion) {
        ui.on_hover_text(r, fmt::format("{} — click to open this photo", shown_name));
        return r.clicked() ? TileAction::Open : TileAction::None;
    }
    ui.on_hover_text(r, fmt::format("Looks like {} (similarity {:.2f}). Click to confirm.", shown_name, face.score));
    ui.on_hover_text(*above, fmt::format("All above: confirm {} faces as {} (this face and every shown face with equal or "
                                         "higher similarity). Press A.",
                                         rank, shown_name));
    // The small buttons are asked before the tile, so a click on one of them can't turn into a
    // plain Confirm. At most one action leaves per frame.
    if (hide->clicked()) return TileAction::Hide;
    if (above->clicked()) return TileAction::ConfirmAbove;
    if (r.clicked()) return TileAction::Confirm;
    return TileAction::None;
}

}  // namespace zorva::ui::panels::person
