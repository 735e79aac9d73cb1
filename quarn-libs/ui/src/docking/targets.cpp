/*
 * Turns a pointer over a docking rectangle into the zone a drop would take, and a zone into the
 * rectangle it covers: the whole for the centre, half for a side.
 */
#include "quarn/ui/docking/targets.h"

#include <cmath>

namespace quarn::ui::docking::targets {

std::optional<Zone> drop_zone(const Rect& rect, float header_height, Pos2 pointer) {
    using layout::geometry::contains_inclusive;
    // sane() also ensures a width and height above 0, which the divisions below rely on.
    if (!layout::geometry::sane(rect) || !std::isfinite(pointer.x) || !std::isfinite(pointer.y)) return std::nullopt;
    if (!contains_inclusive(rect, pointer) || !std::isfinite(header_height) || header_height < 0) return std::nullopt;
    const float width = rect.width(), height = rect.height();
    if (pointer.y < rect.min.y + std::min(header_height, height)) return Zone::Center;
    // Distances are fractions of each side, so in a 400 by 100 rectangle the side bands are 100
    // wide and the top and bottom bands 25 high, less what the header takes.
    const float fx = (pointer.x - rect.min.x) / width;
    const float fy = (pointer.y - rect.min.y) / height;
    const std::pair<Zone, float> candidates[] = {
        {Zone::Left, fx}, {Zone::Right, 1 - fx}, {Zone::Top, fy}, {Zone::Bottom, 1 - fy}};
    auto best = candidates[0];
    for (const auto& c : candidates)
        if (c.second < best.second) best = c;
    // Exactly a quarter still counts as the edge. On a tie the earlier candidate stays, so equal
    // distances to left and top give Left.
    return best.second > 0.25f ? Zone::Center : best.first;
}

std::optional<Rect> zone_rect(const Rect& rect, Zone zone) {
    if (!layout::geometry::sane(rect)) return std::nullopt;
    const float half_w = rect.width() / 2, half_h = rect.height() / 2;
    switch (zone) {
        case Zone::Center: return rect;
        case Zone::Left: return Rect{rect.min, {rect.min.x + half_w, rect.max.y}};
        case Zone::Right: return Rect{{rect.min.x + half_w, rect.min.y}, rect.max};
        case Zone::Top: return Rect{rect.min, {rect.max.x, rect.min.y + half_h}};
        case Zone::Bottom: return Rect{{rect.min.x, rect.min.y + half_h}, rect.max};
    }
    return std::nullopt;
}

}  // namespace quarn::ui::docking::targets
