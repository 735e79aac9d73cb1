// The loupe's pointer tools of the right panel and the UI state's "tool": dispatch, the
// white-balance and point-colour pickers, the targeted adjustment and the red-eye tool.

#include <cmath>
#include <numbers>

#include <nlohmann/json.hpp>

#include "panels/detail/pointer.h"
#include "zorva/develop/document.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/detail/crop.h"
#include "zorva/ui/panels/detail/loupe_scope.h"
#include "zorva/ui/panels/detail/masks.h"
#include "zorva/ui/panels/detail/remove.h"
#include "zorva/ui/panels/detail/tools.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::panels::detail {

namespace {

using kit::Color32;
using nlohmann::json;
using state::RightPanel;

using kit::WHITE;
constexpr Color32 SPOT_GREY{150, 150, 150, 150};

// Built as a closed polygon of 48 points, 7.5 degrees apart. Point 0 is at the right end (c.x +
// rx, c.y) and point 12 at the bottom (c.x, c.y + ry); the closing line joins the last point to
// the first.
void ellipse(kit::Painter& painter, Pos2 c, float rx, float ry, kit::Stroke stroke) {
    constexpr int SEGMENTS = 48;
    std::array<Pos2, SEGMENTS> points;
    for (int i = 0; i < SEGMENTS; ++i) {
        const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / SEGMENTS;
        points[static_cast<std::size_t>(i)] = {c.x + rx * std::cos(a), c.y + ry * std::sin(a)};
    }
    painter.closed_line(points, stroke);
}

// Screen points per normalised unit: the longer of the photo's sides on screen.
float unit_of(const CanvasMap& map) {
    // Takes the lengths of the mapped unit vectors rather than differences in x or y, so a turned
    // picture measures the same. A photo shown at 600 by 400 points gives 600.
    const Pos2 o = map.screen(0, 0), x = map.screen(1, 0), y = map.screen(0, 1);
    return std::max(std::hypot(x.x - o.x, x.y - o.y), std::hypot(y.x - o.x, y.y - o.y));
}

NormPoint norm_of(const CanvasMap& map, Pos2 p) { return map.norm(p.x, p.y); }

// A primary click anywhere this frame.
bool primary_clicked(const kit::Context& ctx) {
    // Looks for the release, since the press does not yet tell a click from a drag.
    for (const auto& e : ctx.input().pointer_events())
        if (e.button == kit::Button::primary && !e.pressed && e.click_count > 0) return true;
    return false;
}

// The one-shot pickers: one click, one command, and the tool is put away.
void pickers(const ViewScope& scope, kit::Context& ctx, const kit::Response& response, const PointerMaps& maps) {
    auto& st = scope.state;
    const auto pointer = ctx.input().pointer();
    // Without a click or a pointer position the tool stays in hand for a later frame.
    if (!response.clicked() || !pointer) return;
    // With two panes the click is read through the map of the pane it fell in, so the same spot of
    // the photo is picked in either.
    const auto [x, y] = norm_of(maps.at(pointer), *pointer);
    if (st.tool == "wbPicker") {
        scope.commands.run_for_user("develop.wbPick", {{"x", x}, {"y", y}});
    } else {
        // The answer names the picked colour's index, which becomes the selected one; a failed
        // command leaves the selection as it was.
        st.point_color = answered_index(scope.commands.run_for_user("pointColor.pick", {{"x", x}, {"y", y}}), st.point_color);
    }
    // Put away whether or not the command succeeded.
    st.tool.clear();
}

// Dragging up raises the value under the press point, a step each two points.
void targeted(const LoupeScope& scope, kit::Context& ctx, const kit::Response& response, const PointerMaps& maps) {
    auto& st = scope.state;
    // Drops the "tat:" prefix, which `canvas_tools` has checked before calling: "tat:curve" gives
    // "curve".
    const std::string target = st.tool.substr(4);
    if (response.drag_started()) {
        if (const auto press = press_point(ctx, response)) {
            // Begun together with the gesture and ended where the gesture is reset, so the two
            // commands stay paired. A drag whose press point is unknown starts neither.
            scope.commands.run_for_user("develop.beginInteraction", {{"label", "Targeted Adjustment"}});
            scope.loupe.gesture = gesture::Targeted{norm_of(maps.at(press), *press), 0};
        }
    }
    auto* held = scope.loupe.gesture ? std::get_if<gesture::Targeted>(&*scope.loupe.gesture) : nullptr;
    if (held && response.dragged()) {
        // Screen y grows downwards, so the minus makes an upward drag positive. Whole steps are
        // sent and the rest is kept: 3 points up give 1.5, which sends 1 and keeps 0.5; one more
        // point up makes 1.0 and sends another step. Truncation is towards zero, so a downward
        // drag behaves the same way.
        held->accum += response.drag_delta().y * -0.5f;
        const float steps = std::trunc(held->accum);
        if (steps != 0) {
            held->accum -= steps;
            // The position is that of the press, not of the pointer now, so the whole drag works
            // on the value it started from.
            json params{{"target", target}, {"x", held->start.first}, {"y", held->start.second}, {"delta", steps}};
            // The channel goes along just for a point curve; the parametric curve is sent without
            // one.
            if (target == "curve" && st.curve_channel != "parametric") params["channel"] = st.curve_channel;
            scope.commands.run_for_user("develop.targeted", std::move(params));
        }
    }
    // Comes after the last steps are sent, so they still fall within the interaction. A remainder
    // of less than one step is dropped.
    if (response.drag_stopped() && held) {
        scope.loupe.gesture.reset();
        scope.commands.run_for_user("develop.endInteraction", json::object());
    }
}

}  // namespace

// `first` pairs the other pane's rectangle with its map and is empty when there is one picture. No
// pointer, or one outside that pane, gives the main map. The result refers into this object, so it
// must not outlive it.
const CanvasMap& PointerMaps::at(std::optional<Pos2> pointer) const {
    if (first && pointer && first->first.contains(*pointer)) return first->second;
    return main;
}

// Tells a failed command from an answer without an index. A failure keeps `current`; a success
// whose answer is no object, has no "index", or has one that is not a whole number gives 0.
// {"index": 3} gives 3.
std::uint64_t answered_index(const std::expected<json, CommandError>& answer, std::uint64_t current) {
    if (!answer) return current;
    if (!answer->is_object()) return 0;
    const auto it = answer->find("index");
    if (it == answer->end()) return 0;
    return engine::cmd::whole_number(*it).value_or(0);
}

// Draws the spots, turns a drag into a new one and a click into a selection. `st.eye` is the
// selected spot's index in `spots`; an index past the end simply marks none.
void red_eye_tool(const LoupeScope& scope, kit::Ui& ui, const kit::Response& response, const PointerMaps& maps,
                  std::span<const develop::settings::RedEye> spots) {
    kit::Context& ctx = ui.ctx();
    auto& st = scope.state;
    const auto pointer = ctx.input().pointer();
    // The drag and the click are measured in the pane under the pointer, while the spots below are
    // drawn through the main map.
    const CanvasMap& map = maps.at(pointer);
    const float unit = unit_of(map);
    kit::Painter painter = ui.painter().with_clip_rect(response.rect);
    for (std::size_t i = 0; i < spots.size(); ++i) {
        const auto& spot = spots[i];
        const Pos2 c = maps.main.screen(spot.center.x, spot.center.y);
        const float drawn_unit = unit_of(maps.main);
        const bool selected = i == st.eye;
        const Color32 colour = selected ? WHITE : SPOT_GREY;
        ellipse(painter, c, static_cast<float>(spot.rx) * drawn_unit, static_cast<float>(spot.ry) * drawn_unit,
                {selected ? 1.5f : 1.0f, colour});
        // The cross has a fixed size of 8 points, so the centre of a very small spot can still be
        // found.
        painter.line_segment({c.x - 4, c.y}, {c.x + 4, c.y}, {1, colour});
        painter.line_segment({c.x, c.y - 4}, {c.x, c.y + 4}, {1, colour});
    }
    if (response.hovered()) ctx.set_cursor(kit::CursorIcon::Crosshair);

    if (response.drag_started()) {
        if (const auto press = press_point(ctx, response)) scope.loupe.gesture = gesture::RedEye{norm_of(maps.at(press), *press)};
    }
    const auto* drawing = scope.loupe.gesture ? std::get_if<gesture::RedEye>(&*scope.loupe.gesture) : nullptr;
    if (drawing && pointer) {
        // The press and the pointer are opposite corners of a box, and the ellipse fills it.
        const Pos2 a = map.screen(drawing->start.first, drawing->start.second);
        const Pos2 mid{(a.x + pointer->x) / 2, (a.y + pointer->y) / 2};
        if (response.dragged())
            ellipse(painter, mid, std::abs(pointer->x - a.x) / 2, std::abs(pointer->y - a.y) / 2, {1, WHITE});
        if (response.drag_stopped()) {
            // `a` was taken from the gesture before this, so nothing below reads `drawing` again.
            scope.loupe.gesture.reset();
            // Half the box's sides, in units of the photo's longer side. With a unit of 1000
            // points a box of 60 by 40 gives 0.03 and 0.02. A box 3 points wide gives 0.0015,
            // which is below the limit, and no spot is added.
            const double rx = std::abs(pointer->x - a.x) / 2.0 / unit, ry = std::abs(pointer->y - a.y) / 2.0 / unit;
            if (rx > 0.002 && ry > 0.002) {
                const auto [x, y] = norm_of(map, mid);
                // The new spot becomes the selected one; if the command fails, the old selection
                // stays.
                st.eye = answered_index(
                    scope.commands.run_for_user("redeye.add", {{"center", {x, y}}, {"rx", rx}, {"ry", ry}, {"pet", st.eye_pet}}), st.eye);
            }
        }
    } else if (drawing && response.drag_stopped()) {
        // A release without a pointer position has no second corner, so the drag is dropped
        // without a spot.
        scope.loupe.gesture.reset();
    }

    // A click selects the first spot it lands in; a tiny spot counts as 4 points across.
    if ((response.clicked() || (response.hovered() && primary_clicked(ctx))) && pointer) {
        for (std::size_t i = 0; i < spots.size(); ++i) {
            const Pos2 c = map.screen(spots[i].center.x, spots[i].center.y);
            // The floor is on the radii, so a tiny spot can be hit up to 4 points from its centre
            // in either direction.
            const double rx = std::max(spots[i].rx * unit, 4.0), ry = std::max(spots[i].ry * unit, 4.0);
            const double dx = (pointer->x - c.x) / rx, dy = (pointer->y - c.y) / ry;
            // The offsets are in radii, so the ellipse becomes a circle of radius 1. With radii 20
            // and 10, a click 12 right and 6 down gives 0.36 + 0.36 = 0.72 and hits; 16 and 8 give
            // 1.28 and miss. A click that misses them all keeps the selection.
            if (dx * dx + dy * dy <= 1) {
                st.eye = i;
                break;
            }
        }
    }
}

// Returns true when a panel or tool has taken the pointer this frame, even if it did nothing with
// it, and false when the pointer is free for the caller. An open panel with its own overlay comes
// before `st.tool`, so a named tool does not run beside it.
bool canvas_tools(const LoupeScope& scope, kit::Ui& ui, const kit::Response& response, const ToolFrame& tools) {
    const auto& st = scope.state;
    // In full screen the panels count as closed, so their overlays are not drawn; the tools named
    // in `st.tool` still work.
    const RightPanel panel = tools.fullscreen ? RightPanel::None : st.right;
    switch (panel) {
        case RightPanel::RedEye: red_eye_tool(scope, ui, response, tools.maps, tools.settings.red_eye()); return true;
        case RightPanel::Crop:
            crop_overlay(crop_tools(scope, tools.photo), ui, response, tools.maps.main, tools.frame, tools.settings);
            return true;
        case RightPanel::Remove:
            remove_overlay(remove_tools(scope, response, tools.maps.main), ui, response, tools.maps.main,
                           tools.settings.spots);
            return true;
        case RightPanel::Masking: mask_overlay(scope, ui, response, tools.maps.main, tools.settings.masks); return true;
        default: break;
    }
    kit::Context& ctx = ui.ctx();
    if (st.tool == "wbPicker" || st.tool == "pointColor") {
        pickers(scope, ctx, response, tools.maps);
        return true;
    }
    // The part after the prefix is the target, which `targeted` cuts out itself.
    if (st.tool.starts_with("tat:")) {
        targeted(scope, ctx, response, tools.maps);
        return true;
    }
    if (st.tool == "colorRange") {
        color_range_pick(scope, ui, response, tools.maps.main);
        return true;
    }
    return false;
}

}  // namespace zorva::ui::panels::detail
