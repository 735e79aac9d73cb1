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

kit::Id placement_key() { return kit::Id::of("bn-spot-placement"); }

std::optional<std::size_t> selected_spot(const ZorvaApp& app, std::size_t count) {
    const auto s = app.session.library.active_spot;
    return s && *s < count ? s : std::nullopt;
}

// The mode of new spots from the UI state's "tool".
std::string_view mode_of(std::string_view tool) {
    return tool == "heal" || tool == "clone" || tool == "fill" ? tool : "remove";
}

json new_spot(const state::UiState& st, const std::vector<NormPoint>& points) {
    json list = json::array();
    for (const auto& [x, y] : points) list.push_back({x, y});
    return {{"mode", mode_of(st.tool)},
            {"points", std::move(list)},
            {"size", st.remove_size},
            {"feather", st.remove_feather},
            {"opacity", st.remove_opacity}};
}

json spot_move(std::size_t index, bool source, double dx, double dy) {
    return {{"index", index}, {source ? "moveSource" : "move", {dx, dy}}};
}

}  // namespace

std::optional<std::size_t> spot_pin_at(std::span<const SpotPinMark> pins, Pos2 q, std::optional<std::size_t> selected) {
    std::optional<std::size_t> best;
    float best_distance = 0;
    for (std::size_t k = 0; k < pins.size(); ++k) {
        const float d = std::hypot(q.x - pins[k].at.x, q.y - pins[k].at.y);
        if (!(d < std::max(pins[k].radius, 8.0f))) continue;
        if (!best) {
            best = k;
            best_distance = d;
            continue;
        }
        const bool mine = selected && pins[k].spot == *selected;
        const bool theirs = selected && pins[*best].spot == *selected;
        if ((mine && !theirs) || (mine == theirs && d < best_distance)) {
            best = k;
            best_distance = d;
        }
    }
    return best;
}

bool spot_keys(ZorvaApp& app, kit::Ui& ui, const CanvasMap& map, std::span<const SpotPinMark> pins,
               std::span<const develop::settings::Spot> spots) {
    kit::Context& ctx = ui.ctx();
    const auto selected = selected_spot(app, spots.size());
    for (const SpotPinMark& pin : pins) {
        const auto& spot = spots[pin.spot];
        std::string label = fmt::format("{} {}", tr("Spot"), pin.spot + 1);
        if (pin.source) label += fmt::format(" {}", tr("source"));
        double nx = spot.points.front().x, ny = spot.points.front().y;
        if (pin.source && spot.source_offset) {
            nx += spot.source_offset->x;
            ny += spot.source_offset->y;
        }
        const std::string value = fmt::format("{}, {} {}%", marks::position_text(nx, ny), tr("size"),
                                              std::isfinite(spot.size) ? std::llround(spot.size * 100) : 0LL);
        const auto keys = canvas_keys::handle(ui, fmt::format("spot:{}:{}", pin.spot, pin.source ? "source" : "target"),
                                              label, value, pin.at);
        if ((keys.activated || keys.nudge) && selected != pin.spot)
            app.run_for_user("spot.select", {{"index", pin.spot}});
        if (keys.nudge) {
            app.run_for_user("develop.beginInteraction", {{"label", "Edit Spot"}});
            app.run_for_user("spot.update", spot_move(pin.spot, pin.source, (*keys.nudge)[0], (*keys.nudge)[1]));
            app.run_for_user("develop.endInteraction", json::object());
        }
    }

    // The new spot's place: the photo's centre until a nudge moves it.
    NormPoint& place = ctx.get_temp_mut_or<NormPoint>(placement_key(), NormPoint{0.5, 0.5});
    const Pos2 at = map.screen(place.first, place.second);
    const auto keys = canvas_keys::handle(ui, "spot:new", tr("New spot (Return adds it here)"),
                                          marks::position_text(place.first, place.second), at);
    if (keys.nudge)
        place = {std::clamp(place.first + (*keys.nudge)[0], 0.0, 1.0), std::clamp(place.second + (*keys.nudge)[1], 0.0, 1.0)};
    if (keys.focused) {
        const float R = app.state.remove_size * std::max(map.rect.width(), map.rect.height());
        ui.painter().circle_stroke(map.screen(place.first, place.second), R, {1, WHITE});
    }
    if (keys.activated) {
        app.run_for_user("spot.add", new_spot(app.state, {place}));
        return true;
    }
    return false;
}

void remove_overlay(ZorvaApp& app, kit::Ui& ui, const kit::Response& response, const CanvasMap& map,
                    std::span<const develop::settings::Spot> spots) {
    kit::Context& ctx = ui.ctx();
    const auto& st = app.state;
    const Rect clip = app.canvas_rect ? Rect::from_min_size({app.canvas_rect->x, app.canvas_rect->y},
                                                            {app.canvas_rect->width, app.canvas_rect->height})
                                      : map.rect;
    kit::Painter painter = ui.painter().with_clip_rect(clip);
    const float L = std::max(map.rect.width(), map.rect.height());
    const float R = st.remove_size * L;
    const auto selected = selected_spot(app, spots.size());
    const bool painting = app.library_view.gesture && std::holds_alternative<gesture::SpotStroke>(*app.library_view.gesture);
    // While a stroke is painted under "auto" the marks are laid out but not seen.
    const bool visible = !(st.tool_overlay == ToolOverlay::Auto && painting);
    const bool live = pins_live(app, response, map.rect);

    // 1. Rings, the selected spot's source and the pins.
    std::vector<SpotPinMark> pins;
    for (std::size_t i = 0; i < spots.size(); ++i) {
        const auto& spot = spots[i];
        if (spot.points.empty()) continue;
        const bool is_selected = selected == i;
        if (!marks::overlay_shows(st.tool_overlay, live, is_selected)) continue;
        const float r = static_cast<float>(spot.size) * L;
        if (visible)
            for (const auto& p : spot.points)
                painter.circle_stroke(map.screen(p.x, p.y), r,
                                      is_selected ? kit::Stroke{1.5f, {230, 230, 230, 230}} : kit::Stroke{1.0f, {150, 150, 150, 150}});
        const Pos2 T = map.screen(spot.points.front().x, spot.points.front().y);
        if (is_selected && spot.source_offset) {
            const auto& off = *spot.source_offset;
            if (visible)
                for (const auto& p : spot.points)
                    painter.circle_stroke(map.screen(p.x + off.x, p.y + off.y), r, {1.0f, {170, 170, 170, 170}});
            const Pos2 S = map.screen(spot.points.front().x + off.x, spot.points.front().y + off.y);
            const Vec2 TS = T - S;
            const float D = std::hypot(TS.x, TS.y);
            const Vec2 u = D > 0 ? Vec2{TS.x / D, TS.y / D} : Vec2{};
            if (visible) marks::arrow(painter, S + u * r, TS - u * std::min(2 * r, D), {1.0f, {200, 200, 200, 200}});
            widgets::register_widget(ctx, fmt::format("spotSource:{}", i), Rect::from_center_size(S, {14, 14}));
            pins.push_back({i, S, true, r});
        }
        if (visible) marks::pin(painter, T, is_selected ? Color32{1, 101, 221, 255} : Color32{200, 200, 200, 255});
        widgets::register_widget(ctx, fmt::format("spotPin:{}", i), Rect::from_center_size(T, {14, 14}));
        pins.push_back({i, T, false, r});
    }

    // 2–3. The keyboard.
    if (spot_keys(app, ui, map, pins, spots)) return;

    // 4. The pointer.
    const bool simulated = response.activated();
    const bool primary_click = response.clicked() && !simulated;
    const auto press = press_point(ctx, response);
    const auto hit = [&](std::optional<Pos2> q) -> std::optional<SpotPinMark> {
        if (!q) return std::nullopt;
        const auto k = spot_pin_at(pins, *q, selected);
        return k ? std::optional(pins[*k]) : std::nullopt;
    };

    // 4.1. Over a pin the grab hand, elsewhere the brush.
    if (const auto p = hover_pos(ctx, response)) {
        if (hit(p)) {
            ctx.set_cursor(kit::CursorIcon::Grab);
        } else {
            ctx.set_cursor(kit::CursorIcon::None);
            painter.circle_stroke(*p, R, {1.0f, WHITE});
            painter.circle_stroke(*p, R * std::max(1.0f - st.remove_feather / 100.0f, 0.05f), {1.0f, {110, 110, 110, 110}});
        }
    }

    // 4.2. A drag from a pin moves its spot or source.
    if (response.drag_started()) {
        if (const auto on = hit(press)) {
            if (selected != on->spot) app.run_for_user("spot.select", {{"index", on->spot}});
            app.run_for_user("develop.beginInteraction", {{"label", "Edit Spot"}});
            app.library_view.gesture = gesture::SpotPin{on->spot, on->source};
        }
    }
    // 4.3. Each frame of it sends the move since the last.
    if (const auto* pin = app.library_view.gesture ? std::get_if<gesture::SpotPin>(&*app.library_view.gesture) : nullptr) {
        const std::size_t index = pin->spot;
        const bool source = pin->source;
        const auto at = interaction_pos(ctx, response);
        if (response.dragged() && at) {
            const Vec2 delta = response.drag_delta();
            const auto [x1, y1] = map.norm(at->x, at->y);
            const auto [x0, y0] = map.norm(at->x - delta.x, at->y - delta.y);
            if (x1 != x0 || y1 != y0) app.run_for_user("spot.update", spot_move(index, source, x1 - x0, y1 - y0));
        }
        if (response.drag_stopped()) {
            app.library_view.gesture.reset();
            app.run_for_user("develop.endInteraction", json::object());
        }
        return;
    }

    // 4.4. A click on a pin selects its spot.
    if ((simulated || primary_click) && hit(press)) {
        app.run_for_user("spot.select", {{"index", hit(press)->spot}});
        return;
    }

    // 4.5–4.6. Painting: every such frame adds the pointer's point.
    const auto at = interaction_pos(ctx, response);
    if (at && (simulated || response.drag_started() || response.dragged() || primary_click)) {
        const NormPoint point = map.norm(at->x, at->y);
        auto* stroke = app.library_view.gesture ? std::get_if<gesture::SpotStroke>(&*app.library_view.gesture) : nullptr;
        if (stroke) {
            stroke->points.push_back(point);
        } else {
            app.library_view.gesture = gesture::SpotStroke{{point}};
        }
    }
    if (const auto* stroke = app.library_view.gesture ? std::get_if<gesture::SpotStroke>(&*app.library_view.gesture) : nullptr)
        for (const auto& [x, y] : stroke->points) painter.circle_filled(map.screen(x, y), R, {60, 60, 60, 60});

    // 4.7. The stroke ends: one spot with every point.
    if (simulated || response.drag_stopped() || primary_click) {
        const auto taken = std::exchange(app.library_view.gesture, std::nullopt);
        if (const auto* stroke = taken ? std::get_if<gesture::SpotStroke>(&*taken) : nullptr)
            app.run_for_user("spot.add", new_spot(st, stroke->points));
    }
}

}  // namespace zorva::ui::panels::detail
