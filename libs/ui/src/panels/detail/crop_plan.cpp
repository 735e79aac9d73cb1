/*
 * Works out where a crop lies on the screen and what a point hits there. The plan carries the
 * crop's corners, handle points and guide lines in screen coordinates, built once from the map.
 * Hit tests read that plan, so the point must be in the same screen coordinates.
 */
#include "zorva/ui/panels/detail/crop_plan.h"

#include <cmath>

#include "zorva/pipeline/geometry/frame.h"
#include "zorva/ui/panels/detail/crop_overlay.h"

namespace zorva::ui::panels::detail {

CropPlan crop_plan(const CanvasMap& map, const pipeline::geometry::Frame& frame, const geom::crop::CropGeometry& crop,
                   state::CropOverlay guides, std::uint8_t guides_orientation) {
    CropPlan p{.map = map, .crop = crop, .width = frame.ow, .height = frame.oh, .flip_h = frame.flip_h, .flip_v = frame.flip_v};
    pipeline::geometry::Frame cropped = frame;
    cropped.crop = crop;
    const auto corners = cropped.crop_quad_norm();
    for (std::size_t i = 0; i < 4; ++i) p.quad[i] = map.screen(corners[i].x, corners[i].y);
    p.handles = crop_handle_points(p.quad);
    // Corner 0 is the origin, with corner 1 along the width and corner 3 along the height, so unit
    // guides turn with a tilted crop.
    const Vec2 across = p.quad[1] - p.quad[0], down = p.quad[3] - p.quad[0];
    for (const auto& line :
         crop_overlay::paths(guides, guides_orientation, std::hypot(across.x, across.y), std::hypot(down.x, down.y))) {
        std::vector<Pos2> points;
        for (const auto [u, v] : line) points.push_back(p.quad[0] + across * u + down * v);
        p.guides.push_back(std::move(points));
    }
    return p;
}

geom::Point straightened(const CropPlan& plan, Pos2 p, double angle) {
    const auto [x, y] = plan.map.norm(p.x, p.y);
    return to_straight(x, y, angle, plan.width, plan.height);
}

CropHit crop_hit(const CropPlan& plan, Pos2 p, const geom::Rect& rect, double angle) {
    const geom::Point s = straightened(plan, p, angle);
    // The inside test is half-open: with x0 = 0.2 and x1 = 0.8, 0.2 hits and 0.8 misses.
    return {crop_handle_at(plan.handles, p), rect.x0 <= s.x && s.x < rect.x1 && rect.y0 <= s.y && s.y < rect.y1};
}

CropHit crop_hit(const CropPlan& plan, Pos2 p) { return crop_hit(plan, p, plan.crop.rect, plan.crop.angle); }

}  // namespace zorva::ui::panels::detail
