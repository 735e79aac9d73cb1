#pragma once
// What the remove and mask overlays draw alike: pins, rings, the arrow from a source to its
// spot, and the position text their keyboard handles read out.

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "zorva/ui/kit/painter.h"
#include "zorva/ui/panels/detail/gesture.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::panels::detail::marks {

using kit::WHITE;

// "x 25%, y 40%": the normalised position × 100 to whole numbers, 0 when not finite.
inline std::string position_text(double x, double y) {
    const auto percent = [](double v) { return std::isfinite(v) ? static_cast<long long>(std::round(v * 100)) : 0LL; };
    return fmt::format("x {}%, y {}%", percent(x), percent(y));
}

// Whether "toolOverlay" lets a mark show: `live` while the pins are live (auto), `selected`
// for the selected spot or mask.
inline bool overlay_shows(state::ToolOverlay overlay, bool live, bool selected) {
    switch (overlay) {
        case state::ToolOverlay::Always: return true;
        case state::ToolOverlay::Auto: return live;
        case state::ToolOverlay::Selected: return selected;
        case state::ToolOverlay::Never: return false;
    }
    return false;
}

// A filled disc of radius 6 in `fill` with a 1.5-point white ring.
inline void pin(kit::Painter& painter, kit::Pos2 at, kit::Color32 fill) {
    painter.circle_filled(at, 6, fill);
    painter.circle_stroke(at, 6, {1.5f, WHITE});
}

// A line from `origin` along `vec` with a head of two strokes a quarter of its length long,
// 30° off the line at its tip.
inline void arrow(kit::Painter& painter, kit::Pos2 origin, kit::Vec2 vec, kit::Stroke stroke) {
    const kit::Pos2 tip = origin + vec;
    painter.line_segment(origin, tip, stroke);
    const float length = std::hypot(vec.x, vec.y);
    if (length <= 0) return;
    const kit::Vec2 dir{vec.x / length, vec.y / length};
    const float head = length / 4;
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    const kit::Vec2 left{c * dir.x - s * dir.y, s * dir.x + c * dir.y};
    const kit::Vec2 right{c * dir.x + s * dir.y, -s * dir.x + c * dir.y};
    painter.line_segment(tip, tip - left * head, stroke);
    painter.line_segment(tip, tip - right * head, stroke);
}

}  // namespace zorva::ui::panels::detail::marks
