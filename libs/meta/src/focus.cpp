/*
 * Lists the descriptive words of a FocusPoint and checks its frame; both methods leave the object
 * unchanged, and sanitized returns a corrected copy.
 */
#include "zorva/meta/focus.h"

#include <algorithm>
#include <cmath>

namespace zorva::meta::focus {

std::vector<std::string> FocusPoint::words() const {
    std::vector<std::string> out;
    for (const auto* text : {&mode, &area, &tracking})
        if (*text && !(*text)->empty()) out.push_back(**text);
    return out;
}

std::optional<FocusPoint> FocusPoint::sanitized() const {
    const geom::Rect& r = rect;
    // Must come before the clamping: NaN compares false with both limits and would pass through
    // it.
    if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) || !std::isfinite(r.y1))
        return std::nullopt;
    const auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    geom::Rect out{unit(std::min(r.x0, r.x1)), unit(std::min(r.y0, r.y1)), unit(std::max(r.x0, r.x1)),
                   unit(std::max(r.y0, r.y1))};
    // A frame wholly outside, say x from 1.2 to 1.5, is clamped to 1 and 1 and so dropped as
    // empty.
    if (out.x0 >= out.x1 || out.y0 >= out.y1) return std::nullopt;
    FocusPoint p = *this;
    p.rect = out;
    return p;
}

}  // namespace zorva::meta::focus
