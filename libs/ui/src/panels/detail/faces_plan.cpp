// Where each face box and its parts lie this frame, and which of them show; the boxes' places
// between the stored image and the screen.

#include <algorithm>
#include <tuple>

#include "panels/detail/face_steps.h"
#include "zorva/meta/region.h"

namespace zorva::ui::panels::detail {

namespace face_box {

namespace {

bool near_box(std::optional<Pos2> pointer, Rect box, float by) { return pointer && box.expand(by).contains(*pointer); }

// The label's box beside `box`, inside `clip`, and whether it lies above.
std::pair<Rect, bool> label_box(Rect box, Vec2 text, Rect clip) {
    const Vec2 size{text.x + 28, text.y + 14};
    float left = box.center().x - size.x / 2;
    // The right edge is fitted first and the left one last, so a label wider than the clip keeps
    // its start in view: 120 wide in a clip from 0 to 100 gives -20, then 0.
    left = std::min(left, clip.max.x - size.x);
    left = std::max(left, clip.min.x);
    // A label 30 high over a box whose top is 40 starts at 5, which fits a clip starting at 0;
    // with the top at 30 it would start at -5 and goes below.
    const float above_top = box.min.y - 5 - size.y;
    if (above_top >= clip.min.y) return {Rect::from_min_size({left, above_top}, size), true};
    return {Rect::from_min_size({left, box.max.y + 5}, size), false};
}

}  // namespace

BoxPlan plan_box(const BoxesFrame& f, const meta::Region& region, std::size_t i, bool editing) {
    BoxPlan p{.index = i};
    const bool dragged = f.drag && f.drag->index == i;
    // A held rectangle only makes sense with the orientation it was stored under, so both come
    // from the drag or both from the frame.
    p.rect = region_on_screen(f.map, dragged ? f.drag->orientation : f.orientation, dragged ? f.drag->rect : region.rect);
    // The margin of 8 takes in the handles' pointer squares, which reach 7 outside the box.
    p.handles = dragged || (!f.drag && near_box(f.pointer, p.rect, 8));
    for (std::size_t n = 0; n < 8; ++n)
        p.handle_at[n] = p.rect.min + Vec2{p.rect.width() * HANDLE_AT[n][0], p.rect.height() * HANDLE_AT[n][1]};
    p.cross = near_box(f.pointer, p.rect, 3);
    p.cross_button = Rect::from_center_size({p.rect.max.x - 13, p.rect.min.y + 13}, {16, 16});
    // The hint points into the map that the frame holds, so the plan must not be used after the
    // frame's hints are gone.
    if (f.hints)
        if (const auto it = f.hints->find(i); it != f.hints->end()) p.hint = &it->second;
    p.label = region_label(region, p.hint, f.drag.has_value());
    if (!p.label) return p;
    p.label_text = kit::Galley::layout(p.label->text, {.size = 13});
    std::tie(p.label_rect, p.label_above) = label_box(p.rect, p.label_text->size(), f.clip);
    // Joining box and label also covers the gap of 5 between them, so the label stays while the
    // pointer travels from one to the other.
    p.label_shown = !p.label->hover_only || editing || p.cross || near_box(f.pointer, p.rect.union_with(p.label_rect), 3);
    p.label_opens = p.label_shown && region.kind.tag() == meta::RegionKind::Tag::Face && !f.drag;
    return p;
}

}  // namespace face_box

using face_box::HANDLE_AT;

// A stored name wins for a region of whatever kind; the rest is for faces only. A suggestion "Ann"
// reads "Ann?", and the invitation to add a name is left out while a box is resized.
std::optional<RegionLabel> region_label(const meta::Region& region, const faces::Hint* hint, bool any_drag) {
    if (region.name) return RegionLabel{*region.name, 235, {225, 225, 225, 255}};
    if (region.kind.tag() != meta::RegionKind::Tag::Face) return std::nullopt;
    if (hint && hint->suggestion) return RegionLabel{hint->suggestion->name + "?", 200, {185, 185, 185, 255}};
    // Not translated: the label is a hint that reads the same everywhere.
    if (!any_drag) return RegionLabel{"Add name", 190, {150, 150, 150, 255}, true};
    return std::nullopt;
}

Rect region_on_screen(const CanvasMap& map, geom::Orientation orientation, const geom::Rect& stored) {
    const geom::Rect r = geom::map_norm_rect(orientation, stored);
    // The corners are sorted again because the map may swap their order on either axis.
    const Pos2 a = map.screen(r.x0, r.y0), b = map.screen(r.x1, r.y1);
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

geom::Rect region_from_screen(const CanvasMap& map, geom::Orientation orientation, Rect box) {
    const auto [ax, ay] = map.norm(box.min.x, box.min.y);
    const auto [bx, by] = map.norm(box.max.x, box.max.y);
    // A box pulled past the image's edge is cut there, so -0.1 is stored as 0.
    const auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    const geom::Rect shown{unit(std::min(ax, bx)), unit(std::min(ay, by)), unit(std::max(ax, bx)), unit(std::max(ay, by))};
    return geom::map_norm_rect(geom::inverse(orientation), shown);
}

// Moves only the edges the handle lies on: handle 3 at (1, 0.5) moves the right edge alone. The
// opposite edge stays put, and the moved one stops REGION_MIN_SIDE short of it, so the box can't
// turn inside out.
Rect resized_region(Rect box, std::uint8_t handle, Pos2 to) {
    const auto [fx, fy] = HANDLE_AT[handle & 7u];
    Rect r = box;
    if (fx == 0) r.min.x = std::min(to.x, box.max.x - REGION_MIN_SIDE);
    if (fx == 1) r.max.x = std::max(to.x, box.min.x + REGION_MIN_SIDE);
    if (fy == 0) r.min.y = std::min(to.y, box.max.y - REGION_MIN_SIDE);
    if (fy == 1) r.max.y = std::max(to.y, box.min.y + REGION_MIN_SIDE);
    return r;
}

}  // namespace zorva::ui::panels::detail
