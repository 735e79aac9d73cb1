/*
 * Paints the mask overlays on the canvas: handles and pins from a finished MaskPlan, the include
 * and exclude dots of object masks, the brush cursor and the stroke in progress. The plan already
 * holds screen positions and decides what shows, so drawing it makes few choices of its own.
 * Handles and pins are also registered as named widgets. Only the live stroke keeps state between
 * calls, in loupe.live_stroke.
 */
#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "panels/detail/marks.h"
#include "panels/detail/mask_steps.h"
#include "panels/detail/pointer.h"
#include "panels/frame_scale.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/painter.h"
#include "zorva/ui/panels/detail/loupe_scope.h"
#include "zorva/ui/render/brush_live.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::detail {

namespace {

using kit::Color32;
using marks::WHITE;

constexpr Color32 SELECTED_PIN{1, 101, 221, 255};
constexpr Color32 OTHER_PIN{200, 200, 200, 255};

void handle_ring(kit::Painter& painter, Pos2 at, float radius) { painter.circle_stroke(at, radius, {1.5f, WHITE}); }

// The name is built from mask, component and handle code, which keeps it distinct for each handle.
// The 14 point square is larger than the ring drawn inside it.
void register_handle(kit::Context& ctx, const MaskMarks& m, std::uint8_t registered, Pos2 at) {
    widgets::register_widget(ctx, fmt::format("maskHandle:{}:{}:{}", m.mask, m.component, registered),
                             Rect::from_center_size(at, {14, 14}));
}

void draw_linear(kit::Context& ctx, kit::Painter& painter, const MaskMarks& m) {
    const auto& [start, end, across] = *m.linear;
    // across reaches from the handle to one side, so subtracting and adding it draws the line in
    // both directions. The start line is the brighter one.
    painter.line_segment(start - across, start + across, {1.0f, {230, 230, 230, 230}});
    painter.line_segment(end - across, end + across, {1.0f, {110, 110, 110, 110}});
    handle_ring(painter, start, 5);
    handle_ring(painter, end, 5);
    register_handle(ctx, m, 0, start);
    register_handle(ctx, m, 1, end);
}

void draw_radial(kit::Context& ctx, kit::Painter& painter, const MaskMarks& m) {
    const auto& [outline, rotation] = *m.radial;
    painter.closed_line(outline, {1.5f, {230, 230, 230, 230}});
    for (std::uint8_t code = mask_handle::START; code <= mask_handle::TOP; ++code) {
        // Handles sit on every sixteenth outline point, counted from code 1: code 1 takes point 0
        // and code 3 point 32. The outline must be long enough for the code TOP, as the index is
        // not checked.
        const Pos2 at = outline[static_cast<std::size_t>(code - 1) * 16];
        handle_ring(painter, at, 5);
        register_handle(ctx, m, code, at);
    }
    painter.line_segment(outline[0], rotation, {1.0f, {200, 200, 200, 200}});
    handle_ring(painter, rotation, 4);
    register_handle(ctx, m, mask_handle::ROTATION, rotation);
}

}  // namespace

void draw_mask_marks(kit::Context& ctx, kit::Painter& painter, const MaskPlan& plan) {
    for (const MaskMarks& m : plan.marks) {
        if (m.linear) draw_linear(ctx, painter, m);
        if (m.radial) draw_radial(ctx, painter, m);
        if (!m.pin) continue;
        // pins_drawn hides only the paint; the pin is still registered as a widget below.
        if (plan.pins_drawn) marks::pin(painter, *m.pin, m.selected ? SELECTED_PIN : OTHER_PIN);
        widgets::register_widget(ctx, fmt::format("maskPin:{}:{}", m.mask, m.component), Rect::from_center_size(*m.pin, {14, 14}));
    }
}

void draw_object_dots(kit::Painter& painter, std::span<const ObjectDot> dots) {
    for (const ObjectDot& dot : dots) {
        painter.circle_filled(dot.at, 5, dot.exclude ? Color32{230, 60, 60, 255} : Color32{40, 200, 90, 255});
        painter.circle_stroke(dot.at, 5, {1.5f, WHITE});
    }
}

void draw_brush_rings(kit::Context& ctx, kit::Painter& painter, const kit::Response& response, float radius,
                      float feather) {
    const auto p = hover_pos(ctx, response);
    if (!p) return;
    // The rings stand in for the system cursor, which is hidden only while the pointer is over the
    // canvas response.
    ctx.set_cursor(kit::CursorIcon::None);
    painter.circle_stroke(*p, radius, {1.0f, WHITE});
    // The inner ring shrinks with the feather: radius 40 at feather 50 gives 20. At 100 it stops
    // at 5% of the radius, here 2, so that it stays visible.
    painter.circle_stroke(*p, radius * std::max(1.0f - feather / 100.0f, 0.05f), {1.0f, {120, 120, 120, 120}});
}

void draw_live_stroke(const LoupeScope& scope, kit::Painter& painter, const CanvasMap& map, Rect canvas, float radius) {
    auto& loupe = scope.loupe;
    const auto* stroke = loupe.gesture ? std::get_if<gesture::MaskStroke>(&*loupe.gesture) : nullptr;
    // Once the gesture is no longer a mask stroke, the state kept for painting is dropped, so the
    // next stroke starts afresh.
    if (!stroke) {
        loupe.live_stroke.reset();
        return;
    }
    const auto& st = scope.state;
    std::vector<Pos2> points;
    // Stroke points are stored normalised and mapped again on each call, which keeps the stroke on
    // the image when the map changes.
    for (const auto& [x, y] : stroke->points) points.push_back(map.screen(x, y));
    // With the overlay off or at zero opacity the stroke would be invisible, so it falls back to
    // 110 / 255, about 0.43.
    const float opacity = st.mask_overlay && st.mask_overlay_opacity > 0 ? st.mask_overlay_opacity / 100 : 110.0f / 255;
    // The feather, flow and opacity settings are percentages turned into fractions: a feather of
    // 25 with radius 40 gives an inner radius of 30.
    const brush_live::Params look{.screen = canvas,
                                  .scale = pixels_per_point(),
                                  .radius = radius,
                                  .inner_radius = radius * (1 - std::clamp(st.brush_feather / 100, 0.0f, 1.0f)),
                                  .flow = std::clamp(st.brush_flow / 100, 0.0f, 1.0f),
                                  .cap = 1.0f,
                                  .opacity = std::min(opacity, 1.0f),
                                  .colour = st.mask_overlay_color};
    brush_live::paint(loupe.live_stroke, painter, look, points, stroke->pressures);
}

}  // namespace zorva::ui::panels::detail
