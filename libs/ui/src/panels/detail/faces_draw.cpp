// A face box drawn from its plan and what the pointer does on it: outline, handles, the
// remove cross and the label with its pointer.

#include <algorithm>

#include "panels/detail/face_steps.h"
#include "zorva/ui/kit/painter.h"

namespace zorva::ui::panels::detail::face_box {

namespace {

using kit::Color32;
using kit::WHITE;
constexpr Color32 HANDLE_HOT{120, 190, 255, 255};

Color32 black(std::uint8_t alpha) { return {0, 0, 0, alpha}; }

Color32 label_fill(std::uint8_t alpha) { return Color32::from_rgba_unmultiplied(56, 56, 56, alpha); }

// A dragged handle counts even without hover, since the minimum side can hold the handle back
// while the pointer moves on.
bool lit(const std::optional<kit::Response>& r) { return r && (r->hovered() || r->dragged()); }

// The label with its pointer towards the box.
void draw_box_label(kit::Painter& painter, const BoxPlan& p) {
    const Rect box = p.label_rect;
    const Color32 fill = label_fill(p.label->alpha);
    painter.rect_filled(box, 3, fill);
    painter.rect_stroke(box, 3, {1, black(160)});
    // 14 and 7 are half of the 28 by 14 that label_box adds around the text, so the margins come
    // out equal.
    painter.galley(box.min + Vec2{14, 7}, *p.label_text, p.label->colour);
    // std::clamp needs its lower bound not above its upper one; 9 in from both sides holds that
    // only from a width of 18.
    if (box.width() < 18) return;
    const float x = std::clamp(p.rect.center().x, box.min.x + 9, box.max.x - 9);
    // The base lies 1 inside the label, so the pointer covers the stroke there. With the label 5
    // above the box, the base is 6 and the tip 1 above it.
    const float base = p.label_above ? box.max.y - 1 : box.min.y + 1;
    const Pos2 tip{x, p.label_above ? p.rect.min.y - 1 : p.rect.max.y + 1};
    const std::array<Pos2, 3> pointer_shape{Pos2{x - 5, base}, Pos2{x + 5, base}, tip};
    painter.convex_polygon(pointer_shape, fill);
}

}  // namespace

void draw_box(kit::Painter& painter, const BoxPlan& p, const BoxInput& in) {
    // The dark line just outside keeps the white outline readable on bright parts of the photo.
    painter.rect_stroke(p.rect.expand(1), 0, {1, black(190)});
    painter.rect_stroke(p.rect, 0, {1, WHITE});
    for (std::size_t n = 0; n < 8 && p.handles; ++n) {
        // Drawn 7 wide, half the side of the square that takes the pointer.
        const Rect square = Rect::from_center_size(p.handle_at[n], {7, 7});
        painter.rect_filled(square, 0, lit(in.handles[n]) ? HANDLE_HOT : WHITE);
        painter.rect_stroke(square, 0, {1, black(220)});
    }
    if (in.cross) {
        const bool over = in.cross->hovered();
        const Pos2 c = p.cross_button.center();
        painter.rect_filled(p.cross_button, 2, black(over ? 235 : 190));
        painter.rect_stroke(p.cross_button, 2, {1, Color32::from_rgba_unmultiplied(120, 120, 120, 120)});
        const kit::Stroke cross{1.4f, over ? WHITE : Color32{210, 210, 210, 255}};
        painter.line_segment(c + Vec2{-3.5f, -3.5f}, c + Vec2{3.5f, 3.5f}, cross);
        painter.line_segment(c + Vec2{-3.5f, 3.5f}, c + Vec2{3.5f, -3.5f}, cross);
    }
    if (p.label && p.label_shown) draw_box_label(painter, p);
}

}  // namespace zorva::ui::panels::detail::face_box
