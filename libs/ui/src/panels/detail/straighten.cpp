// The crop tab's line tools: the straighten line and the guided-upright guide editor. Each
// sends one command when its line is finished, with no interaction around it.

#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/detail/pointer.h"
#include "zorva/develop/document.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/detail/loupe_scope.h"
#include "zorva/ui/panels/detail/tools.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::panels::detail {

namespace {

using kit::Color32;
using nlohmann::json;

using kit::WHITE;
constexpr Color32 LEVEL_GUIDE{255, 196, 40, 255};

// Gives null both when no gesture is held and when the held one is of another kind, so one call
// serves as the test and as the way to the line. The pointer leads into the gesture's own storage
// and is dead once the gesture is reset.
gesture::Straighten* straighten_line(const LineTools& tools) {
    return tools.gesture ? std::get_if<gesture::Straighten>(&*tools.gesture) : nullptr;
}

// The translucent black stroke goes first and is 3 points wide against 1.5, so it shows as an edge
// of 0.75 points on both sides of the yellow line. Painted in the other order it would darken the
// line itself.
void guide_line(kit::Painter& painter, Pos2 a, Pos2 b) {
    painter.line_segment(a, b, {3, Color32{0, 0, 0, 120}});
    painter.line_segment(a, b, {1.5f, LEVEL_GUIDE});
    painter.circle_filled(a, 4, LEVEL_GUIDE);
    painter.circle_filled(b, 4, LEVEL_GUIDE);
}

}  // namespace

// The gesture and the tool are held by reference, which is how the overlays below can change them
// through a const `LineTools`. The lambda keeps its own copy of the scope, and the command's
// answer is dropped.
LineTools line_tools(const LoupeScope& scope) {
    return {scope.loupe.gesture, scope.state.tool,
            [scope](std::string_view id, json params) { (void)scope.commands.run_for_user(id, std::move(params)); }};
}

// Gives the turn that levels the line, from -45 to 45 degrees. From (0, 0) to (100, 10) the line
// falls to the right, atan2 gives 5.71 and the result is -5.71. From (0, 0) to (10, 100) it gives
// 84.29, one step of 90 makes that -5.71, and the result is 5.71. A line drawn from right to left
// comes down from 180 in two steps to 0.
double straighten_angle(Pos2 a, Pos2 b) {
    double degrees = std::atan2(b.y - a.y, b.x - a.x) * 180 / std::numbers::pi;
    // Read as a level line or, beyond 45°, as a plumb one.
    while (degrees > 45) degrees -= 90;
    while (degrees < -45) degrees += 90;
    // The sign turns because screen y grows downwards; the rounding keeps two decimals.
    return std::round(-degrees * 100) / 100;
}

// Runs once a frame and carries the line from press to release through the gesture. With `held`
// set, a double click is not taken as a request for automatic straightening and the tool stays in
// hand after a line.
void straighten_overlay(const LineTools& tools, kit::Ui& ui, const kit::Response& response, bool held) {
    kit::Context& ctx = ui.ctx();
    if (response.hovered() || straighten_line(tools)) ctx.set_cursor(kit::CursorIcon::Crosshair);
    // Handled before the drag, so a line begun by the same clicks is dropped and sends no angle of
    // its own.
    if (!held && response.clicked() && response.double_clicked()) {
        tools.run("crop.autoStraighten", json::object());
        tools.tool.clear();
        tools.gesture.reset();
        return;
    }
    if (response.drag_started()) {
        if (const auto start = press_point(ctx, response)) tools.gesture = gesture::Straighten{*start};
    }
    // Looked up after the start above, so a line begun in this frame is also drawn in it.
    auto* line = straighten_line(tools);
    if (!line) return;
    // A line whose release was lost would stay on the pointer and keep the crop box away.
    if (!response.drag_stopped() && !ctx.input().any_down()) {
        tools.gesture.reset();
        return;
    }
    // The hover position stands in when the interaction has none. With neither, nothing is drawn
    // and the line is kept; if that was the release, the check above drops the line on a later
    // frame with no button down.
    auto current = interaction_pos(ctx, response);
    if (!current) current = hover_pos(ctx, response);
    if (!current) return;
    // Copied because `line` points into the gesture, which is reset before the length and the
    // angle are worked out.
    const Pos2 start = line->start;
    kit::Painter painter = ui.painter().with_clip_rect(response.rect);
    painter.line_segment(start, *current, {3, Color32{0, 0, 0, 140}});
    painter.line_segment(start, *current, {1.5f, WHITE});
    if (!response.drag_stopped()) return;
    tools.gesture.reset();
    // A line of 8 points or less counts as a slip and sends nothing: 6 across and 5 down is 7.8
    // long. The tool is still put away below unless it is held.
    if (std::hypot(current->x - start.x, current->y - start.y) > 8)
        tools.run("crop.straighten", {{"angle", straighten_angle(start, *current)}});
    if (!held) tools.tool.clear();
}

// Guides are stored in corrected coordinates, so each end goes through the frame to the
// transformed picture and from there to the screen. The order of the settings is kept, so an index
// here is the same guide there.
std::vector<std::array<Pos2, 2>> upright_guides_on_screen(const CanvasMap& map, const pipeline::geometry::Frame& frame,
                                                          const develop::settings::DevelopSettings& settings) {
    const auto on_screen = [&](const geom::Point& corrected) {
        const geom::Point shown = frame.corrected_to_transformed(corrected);
        return map.screen(shown.x, shown.y);
    };
    std::vector<std::array<Pos2, 2>> out;
    for (const auto& [first, second] : settings.geometry().guides) out.push_back({on_screen(first), on_screen(second)});
    return out;
}

// Draws the stored guides, then follows a new one from press to release. The new guide is not kept
// here: it goes out as a command and comes back through `settings`.
void upright_guide_editor(const LineTools& tools, kit::Ui& ui, const kit::Response& response, const CanvasMap& map,
                          const pipeline::geometry::Frame& frame, const develop::settings::DevelopSettings& settings) {
    kit::Context& ctx = ui.ctx();
    // The 8 extra points let the end dots, 4 in radius, show whole on a guide that ends at the
    // picture's edge.
    kit::Painter painter = ui.painter().with_clip_rect(map.rect.expand(8));
    const auto guides = upright_guides_on_screen(map, frame, settings);
    for (std::size_t i = 0; i < guides.size(); ++i) {
        const auto& [a, b] = guides[i];
        // The two ends can lie in either order, so the rectangle is built from their smaller and
        // larger coordinates.
        widgets::register_widget(ctx, fmt::format("uprightGuide:{}", i),
                                 {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}});
        guide_line(painter, a, b);
    }
    // The guide being drawn: from its press, along the pointer, sent when let go.
    const auto drawing = [&] { return tools.gesture ? std::get_if<gesture::UprightGuide>(&*tools.gesture) : nullptr; };
    if (response.hovered() || drawing()) ctx.set_cursor(kit::CursorIcon::Crosshair);
    const auto at = interaction_pos(ctx, response);
    // The start is kept in normalised picture coordinates, not screen points, so it is placed anew
    // through the current map in each frame.
    if (response.drag_started() && at) tools.gesture = gesture::UprightGuide{map.norm(at->x, at->y)};
    const auto* guide = drawing();
    if (!guide || !at) return;
    // Copied before the reset below, after which `guide` must not be read.
    const NormPoint start = guide->start;
    guide_line(painter, map.screen(start.first, start.second), *at);
    if (!response.drag_stopped()) return;
    tools.gesture.reset();
    const auto [x, y] = map.norm(at->x, at->y);
    // Measured in normalised units, so the least length on screen grows with the zoom. A shorter
    // drag is dropped, as the gesture is already reset.
    if (geom::Point{start.first, start.second}.dist({x, y}) <= 0.02) return;
    // The reverse of the path in `upright_guides_on_screen`: the pointer gives transformed
    // coordinates and the settings hold corrected ones.
    const geom::Point a = frame.transformed_to_corrected({start.first, start.second});
    const geom::Point b = frame.transformed_to_corrected({x, y});
    // The list has one row of four numbers, the new guide alone, and goes with "add" set; the
    // guides already stored are not sent again.
    tools.run("geometry.guides", {{"guides", json::array({json::array({a.x, a.y, b.x, b.y})})}, {"add", true}});
}

}  // namespace zorva::ui::panels::detail
