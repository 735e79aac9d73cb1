/*
 * Moves a rectangle inside the bounds one axis at a time, shrinking it only where it is larger
 * than they are; bounds that fail sane() leave it as it was.
 */
#include "quarn/ui/docking/clamp_float.h"

#include <algorithm>

namespace quarn::ui::docking::surface {

layout::geometry::Rect clamp_float(const layout::geometry::Rect& rect, const layout::geometry::Rect& bounds) {
    if (!layout::geometry::sane(bounds)) return rect;
    const auto axis = [](float min, float max, float lo, float hi) {
        // Size is settled before position: within 0 to 100, a span of 90 to 130 keeps its 40 and
        // moves to 60 to 100.
        const float size = std::min(std::max(max - min, 1.0f), hi - lo);
        const float pos = std::min(std::max(min, lo), hi - size);
        return std::pair{pos, pos + size};
    };
    const auto [x0, x1] = axis(rect.min.x, rect.max.x, bounds.min.x, bounds.max.x);
    const auto [y0, y1] = axis(rect.min.y, rect.max.y, bounds.min.y, bounds.max.y);
    return {{x0, y0}, {x1, y1}};
}

}  // namespace quarn::ui::docking::surface
