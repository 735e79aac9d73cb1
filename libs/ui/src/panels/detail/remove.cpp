// The Remove tool's frame: rings and pins of the spots (the selected one's source with its
// arrow), their keyboard twins and the new-spot placement, the brush preview, pin drags and
// painted strokes turned into spot commands.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/detail/marks.h"
#include "panels/detail/pointer.h"
#include "zorva/develop/settings/spot.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/detail/canvas_keys.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/panels/detail/loupe_scope.h"
#include "zorva/ui/panels/detail/remove.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::detail {

namespace {

using i18n::tr;
using kit::Color32;
using marks::WHITE;
using nlohmann::json;
using ToolOverlay = state::ToolOverlay;

// The key under which the context keeps the new spot's place from one frame to the next.
kit::Id placement_key() { return kit::Id::of("bn-spot-placement"); }

// The stored index can be past the end of the current spots; it then counts as no selection, so
// callers may index with the result.
std::optional<std::size_t> selected_spot(const RemoveTools& tools, std::size_t count) {
    const auto s = tools.selected;
    return s && *s < count ? s : std::nullopt;
}

// The mode of new spots from the UI state's "tool".
std::string_view mode_of(std::string_view tool) {
    // Any other tool name, not just "remove" itself, gives a remove spot, so the result is one of
    // four modes.
    return tool == "heal" || tool == "clone" || tool == "fill" ? tool : "remove";
}

json new_spot(const state::UiState& st, const std::vector<NormPoint>& points) {
    // The points keep the order they were painted in. That matters because the first one later
    // carries the pin and is the place read out for the spot.
    json list = json::array();
    for (const auto& [x, y] : points) list.push_back({x, y});
    // Size, feather and opacity are read when the spot is sent, so a setting changed during a
    // stroke applies to all of it.
    return {{"mode", mode_of(st.tool)},
            {"points", std::move(list)},
            {"size", st.remove_size},
            {"feather", st.remove_feather},
            {"opacity", st.remove_opacity}};
}

json spot_move(std::size_t index, bool source, double dx, double dy) {
    // Sends an offset, not a position, and the key tells whether the spot or only its source
    // moves: moving spot 2 right by 0.01 gives index 2 and "move" [0.01, 0].
    return {{"index", index}, {source ? "moveSource" : "move", {dx, dy}}};
}

}  // namespace

RemoveTools remove_tools(const LoupeScope& scope, const kit::Response& response, const CanvasMap& map) {
    const auto& canvas = scope.bridge.geometry().canvas_rect;
    // Until the canvas rectangle is known, the picture's own rectangle serves as the clip.
    const Rect clip = canvas ? Rect::from_min_size({canvas->x, canvas->y}, {canvas->width, canvas->height}) : map.rect;
    // The lambda holds its own copy of the scope, so run does not depend on the parameter
    // outliving this call. It drops the command's result, so nothing in this tool branches on a
    // failure.
    return {scope.loupe.gesture, scope.state, scope.session.library.active_spot, clip, pins_live(scope, response, map.rect),
            [scope](std::string_view id, json params) { (void)scope.commands.run_for_user(id, std::move(params)); }};
}

std::optional<std::size_t> spot_pin_at(std::span<const SpotPinMark> pins, Pos2 q, std::optional<std::size_t> selected) {
    std::optional<std::size_t> best;
    float best_distance = 0;
    for (std::size_t k = 0; k < pins.size(); ++k) {
        const float d = std::hypot(q.x - pins[k].at.x, q.y - pins[k].at.y);
        // A pin answers over its spot's whole ring but never within less than 8 points, so a spot
        // of radius 3 can still be hit. The negated test also drops distances that are not
        // numbers.
        if (!(d < std::max(pins[k].radius, 8.0f))) continue;
        if (!best) {
            best = k;
            best_distance = d;
            continue;
        }
        const bool mine = selected && pins[k].spot == *selected;
        const bool theirs = selected && pins[*best].spot == *selected;
        // As with overlapping masks, the selected spot's pins beat nearer ones of other spots;
        // otherwise the nearer wins, and on a tie the earlier.
        if ((mine && !theirs) || (mine == theirs && d < best_distance)) {
            best = k;
            best_distance = d;
        }
    }
    return best;
}

bool spot_keys(const RemoveTools& tools, kit::Ui& ui, const CanvasMap& map, std::span<const SpotPinMark> pins,
               std::span<const develop::settings::Spot> spots) {
    kit::Context& ctx = ui.ctx();
    // Taken once before the loop, so the test below compares with the selection at the start and
    // not with one a command has just made.
    const auto selected = selected_spot(tools, spots.size());
    for (const SpotPinMark& pin : pins) {
        // Neither the index nor front() below is checked: the pins must have been laid out from
        // these same spots. plan_spots guarantees that, as it leaves out spots without points.
        const auto& spot = spots[pin.spot];
        // Spoken numbers start at 1 while the commands take the index from 0.
        std::string label = fmt::format("{} {}", tr("Spot"), pin.spot + 1);
        if (pin.source) label += fmt::format(" {}", tr("source"));
        double nx = spot.points.front().x, ny = spot.points.front().y;
        if (pin.source && spot.source_offset) {
            nx += spot.source_offset->x;
            ny += spot.source_offset->y;
        }
        // A size that is not finite is read out as 0%, because rounding it to an integer would
        // have no defined value.
        const std::string value = fmt::format("{}, {} {}%", marks::position_text(nx, ny), tr("size"),
                                              std::isfinite(spot.size) ? std::llround(spot.size * 100) : 0LL);
        // Target and source of one spot need separate ids, as both can be on screen at once and
        // take the focus separately.
        const auto keys = canvas_keys::handle(ui, fmt::format("spot:{}:{}", pin.spot, pin.source ? "source" : "target"),
                                              label, value, pin.at);
        // Activating a pin only selects its spot; a nudge selects it first if needed and then
        // moves it.
        if ((keys.activated || keys.nudge) && selected != pin.spot)
            tools.run("spot.select", {{"index", pin.spot}});
        if (keys.nudge) {
            tools.run("develop.beginInteraction", {{"label", "Edit Spot"}});
            tools.run("spot.update", spot_move(pin.spot, pin.source, (*keys.nudge)[0], (*keys.nudge)[1]));
            tools.run("develop.endInteraction", json::object());
        }
    }

    // The new spot's place: the photo's centre until a nudge moves it.
    NormPoint& place = ctx.get_temp_mut_or<NormPoint>(placement_key(), NormPoint{0.5, 0.5});
    // Taken before the nudge is applied, so the handle itself follows one frame later, while the
    // ring below maps the place anew and moves at once.
    const Pos2 at = map.screen(place.first, place.second);
    const auto keys = canvas_keys::handle(ui, "spot:new", tr("New spot (Return adds it here)"),
                                          marks::position_text(place.first, place.second), at);
    // Kept within the picture: a nudge of 0.01 from 0.995 stops at 1.
    if (keys.nudge)
        place = {std::clamp(place.first + (*keys.nudge)[0], 0.0, 1.0), std::clamp(place.second + (*keys.nudge)[1], 0.0, 1.0)};
    if (keys.focused) {
        // The same longer-side rule as the pointer's brush, so the ring shows the size the spot
        // will get.
        const float R = tools.state.remove_size * std::max(map.rect.width(), map.rect.height());
        ui.painter().circle_stroke(map.screen(place.first, place.second), R, {1, WHITE});
    }
    if (keys.activated) {
        tools.run("spot.add", new_spot(tools.state, {place}));
        // Tells remove_overlay to end the frame here, since the pins it holds were laid out before
        // this spot was added.
        return true;
    }
    return false;
}

namespace {

// One spot's marks on screen this frame: its rings, the selected one's source rings and arrow.
struct SpotMarks {
    // The index is the place among all spots, not in the plan, which may leave some out; the
    // commands and widget names rely on it.
    std::size_t index = 0;
    bool selected = false;
    float radius = 0;
    std::vector<Pos2> rings;
    // Always the first of the rings, wherever the rest of the stroke runs.
    Pos2 pin;
    std::optional<Pos2> source;      // the selected spot's source pin
    std::vector<Pos2> source_rings;
};

// The marks of the spots the overlay setting shows.
std::vector<SpotMarks> plan_spots(const RemoveTools& tools, const CanvasMap& map, std::span<const develop::settings::Spot> spots,
                                  std::optional<std::size_t> selected, bool live, float L) {
    std::vector<SpotMarks> out;
    for (std::size_t i = 0; i < spots.size(); ++i) {
        const auto& spot = spots[i];
        // Leaving these out is what makes the front() calls below, and the one in spot_keys,
        // valid.
        if (spot.points.empty()) continue;
        const bool is_selected = selected == i;
        if (!marks::overlay_shows(tools.state.tool_overlay, live, is_selected)) continue;
        SpotMarks m{.index = i, .selected = is_selected, .radius = static_cast<float>(spot.size) * L};
        for (const auto& p : spot.points) m.rings.push_back(map.screen(p.x, p.y));
        m.pin = m.rings.front();
        // Only the selected spot shows its source, and only if it has an offset. The same offset
        // is added to every point, so the source rings repeat the stroke's shape.
        if (is_selected && spot.source_offset) {
            const auto& off = *spot.source_offset;
            for (const auto& p : spot.points) m.source_rings.push_back(map.screen(p.x + off.x, p.y + off.y));
            m.source = m.source_rings.front();
        }
        out.push_back(std::move(m));
    }
    return out;
}

// The rings, source arrow and pins (unless `visible` is false), each pin registered; the
// pins as the pointer and keys find them.
std::vector<SpotPinMark> draw_spots(kit::Context& ctx, kit::Painter& painter, const std::vector<SpotMarks>& plan,
                                    bool visible) {
    std::vector<SpotPinMark> pins;
    for (const auto& m : plan) {
        const float r = m.radius;
        if (visible)
            for (const Pos2 c : m.rings)
                painter.circle_stroke(c, r, m.selected ? kit::Stroke{1.5f, {230, 230, 230, 230}} : kit::Stroke{1.0f, {150, 150, 150, 150}});
        if (m.source) {
            if (visible)
                for (const Pos2 c : m.source_rings) painter.circle_stroke(c, r, {1.0f, {170, 170, 170, 170}});
            const Pos2 S = *m.source;
            const Vec2 TS = m.pin - S;
            const float D = std::hypot(TS.x, TS.y);
            // With the source exactly on the target there is no direction, and the zero vector
            // avoids a division by zero.
            const Vec2 u = D > 0 ? Vec2{TS.x / D, TS.y / D} : Vec2{};
            // The arrow runs from the edge of the source ring to the edge of the target ring: 100
            // apart with radius 20, it starts 20 out and is 60 long. When the rings overlap, the
            // min brings its length down to zero instead of turning it round.
            if (visible) marks::arrow(painter, S + u * r, TS - u * std::min(2 * r, D), {1.0f, {200, 200, 200, 200}});
            // Registered even when nothing is drawn, at a fixed 14 points, whereas the hit test
            // goes by the spot's radius carried in the pin.
            widgets::register_widget(ctx, fmt::format("spotSource:{}", m.index), Rect::from_center_size(S, {14, 14}));
            pins.push_back({m.index, S, true, r});
        }
        if (visible) marks::pin(painter, m.pin, m.selected ? Color32{1, 101, 221, 255} : Color32{200, 200, 200, 255});
        widgets::register_widget(ctx, fmt::format("spotPin:{}", m.index), Rect::from_center_size(m.pin, {14, 14}));
        pins.push_back({m.index, m.pin, false, r});
    }
    return pins;
}

// What one frame of the pointer reads: the pins, the selected spot, the brush's radius.
struct SpotPointer {
    const CanvasMap& map;
    // A view of the pins that remove_overlay owns, so this struct must not outlive the frame.
    std::span<const SpotPinMark> pins;
    std::optional<std::size_t> selected;
    float brush = 0;
    std::optional<SpotPinMark> hit(std::optional<Pos2> q) const {
        if (!q) return std::nullopt;
        const auto k = spot_pin_at(pins, *q, selected);
        // Hands back a copy of the mark, so callers need not know its place in the list.
        return k ? std::optional(pins[*k]) : std::nullopt;
    }
};

// Over a pin the grab hand, elsewhere the brush.
void spot_cursor(const RemoveTools& tools, kit::Context& ctx, kit::Painter& painter, const kit::Response& response,
                 const SpotPointer& sp) {
    const auto p = hover_pos(ctx, response);
    if (!p) return;
    if (sp.hit(p)) {
        ctx.set_cursor(kit::CursorIcon::Grab);
        return;
    }
    // The system pointer is hidden because the rings drawn next take its place.
    ctx.set_cursor(kit::CursorIcon::None);
    painter.circle_stroke(*p, sp.brush, {1.0f, WHITE});
    // The inner ring shrinks as the feather grows: at 40 it has 0.6 of the radius. The floor of
    // 0.05 keeps it visible at 100.
    painter.circle_stroke(*p, sp.brush * std::max(1.0f - tools.state.remove_feather / 100.0f, 0.05f), {1.0f, {110, 110, 110, 110}});
}

// A drag from a pin moves its spot or source, each frame by the move since the last; true
// while it runs (the pointer does nothing else).
bool pin_drag(const RemoveTools& tools, kit::Context& ctx, const kit::Response& response, const SpotPointer& sp) {
    if (response.drag_started()) {
        // Tested where the button went down, since the pointer may already be off the pin when the
        // drag is recognised.
        if (const auto on = sp.hit(press_point(ctx, response))) {
            if (sp.selected != on->spot) tools.run("spot.select", {{"index", on->spot}});
            tools.run("develop.beginInteraction", {{"label", "Edit Spot"}});
            tools.gesture = gesture::SpotPin{on->spot, on->source};
        }
    }
    // Looked up after the start block, so the frame that begins the drag also moves the spot. Any
    // other gesture gives false, which lets remove_overlay go on to clicks and painting.
    const auto* pin = tools.gesture ? std::get_if<gesture::SpotPin>(&*tools.gesture) : nullptr;
    if (!pin) return false;
    // Copied out of the gesture first, so nothing below depends on it once a command has run or it
    // has been reset.
    const std::size_t index = pin->spot;
    const bool source = pin->source;
    const auto at = interaction_pos(ctx, response);
    if (response.dragged() && at) {
        // Both ends of the pointer's last move are mapped to the picture and subtracted, which
        // turns screen points into normalised ones whatever the zoom. The command adds offsets up,
        // so this must be the move of this frame only, not the way from the press.
        const Vec2 delta = response.drag_delta();
        const auto [x1, y1] = sp.map.norm(at->x, at->y);
        const auto [x0, y0] = sp.map.norm(at->x - delta.x, at->y - delta.y);
        if (x1 != x0 || y1 != y0) tools.run("spot.update", spot_move(index, source, x1 - x0, y1 - y0));
    }
    if (response.drag_stopped()) {
        tools.gesture.reset();
        tools.run("develop.endInteraction", json::object());
    }
    // Also true in the frame the drag stops, so that the release is not taken for the end of a
    // stroke as well.
    return true;
}

// Painting: every such frame adds the pointer's point, the stroke shows, and when it ends it
// becomes one spot with every point.
void paint_stroke(const RemoveTools& tools, kit::Context& ctx, kit::Painter& painter, const kit::Response& response,
                  const SpotPointer& sp, bool simulated, bool primary_click) {
    auto& held = tools.gesture;
    const auto at = interaction_pos(ctx, response);
    // A simulated or plain click adds its point here and is sent at the end of this same call,
    // giving a spot of one point.
    if (at && (simulated || response.drag_started() || response.dragged() || primary_click)) {
        const NormPoint point = sp.map.norm(at->x, at->y);
        if (auto* stroke = held ? std::get_if<gesture::SpotStroke>(&*held) : nullptr) {
            stroke->points.push_back(point);
        } else {
            held = gesture::SpotStroke{{point}};
        }
    }
    // Drawn after the new point is added and before the stroke is taken away, so it shows in its
    // first and its last frame too.
    if (const auto* stroke = held ? std::get_if<gesture::SpotStroke>(&*held) : nullptr)
        for (const auto& [x, y] : stroke->points) painter.circle_filled(sp.map.screen(x, y), sp.brush, {60, 60, 60, 60});
    if (simulated || response.drag_stopped() || primary_click) {
        // Emptied before the command runs, so the next press starts a new stroke. If no point was
        // ever recorded there is nothing to take and no spot is added.
        const auto taken = std::exchange(held, std::nullopt);
        if (const auto* stroke = taken ? std::get_if<gesture::SpotStroke>(&*taken) : nullptr)
            tools.run("spot.add", new_spot(tools.state, stroke->points));
    }
}

}  // namespace

void remove_overlay(const RemoveTools& tools, kit::Ui& ui, const kit::Response& response, const CanvasMap& map,
                    std::span<const develop::settings::Spot> spots) {
    kit::Context& ctx = ui.ctx();
    const auto& st = tools.state;
    kit::Painter painter = ui.painter().with_clip_rect(tools.clip);
    const float L = std::max(map.rect.width(), map.rect.height());
    // Worked out before spot_keys may change the selection; the marks, the hit test and the drag
    // all use this one value for the frame.
    const auto selected = selected_spot(tools, spots.size());
    const bool painting = tools.gesture && std::holds_alternative<gesture::SpotStroke>(*tools.gesture);
    // While a stroke is painted under "auto" the marks are laid out but not seen.
    const bool visible = !(st.tool_overlay == ToolOverlay::Auto && painting);
    const auto plan = plan_spots(tools, map, spots, selected, tools.pins_live, L);
    const std::vector<SpotPinMark> pins = draw_spots(ctx, painter, plan, visible);
    if (spot_keys(tools, ui, map, pins, spots)) return;

    const SpotPointer sp{map, pins, selected, st.remove_size * L};
    // An activation is kept apart from a pointer click, so that one press cannot count as both
    // below.
    const bool simulated = response.activated();
    const bool primary_click = response.clicked() && !simulated;
    spot_cursor(tools, ctx, painter, response, sp);
    // Comes before the click and paint steps: a drag that began on a pin must not leave a painted
    // stroke behind.
    if (pin_drag(tools, ctx, response, sp)) return;
    // A click on a pin selects its spot.
    if (const auto on = sp.hit(press_point(ctx, response)); (simulated || primary_click) && on) {
        // Returning here keeps a click on an existing pin from also adding a new spot on top of
        // it.
        tools.run("spot.select", {{"index", on->spot}});
        return;
    }
    // Reached only when no pin is being dragged and no pin was clicked, so whatever the pointer
    // does now belongs to a stroke.
    paint_stroke(tools, ctx, painter, response, sp, simulated, primary_click);
}

}  // namespace zorva::ui::panels::detail
