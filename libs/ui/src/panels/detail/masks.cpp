// The masking tool's frame: gradient lines and handles of the selected mask, pins, object
// points, keyboard twins of the handles, the brush with its live stroke, object and colour
// clicks, and drags of handles and shapes turned into mask commands.

#include <algorithm>
#include <cmath>
#include <numbers>

#include <imgui.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/frame_scale.h"
#include "panels/detail/marks.h"
#include "panels/detail/pointer.h"
#include "zorva/base/unicode.h"
#include "zorva/develop/mask.h"
#include "zorva/engine/session.h"
#include "zorva/json/write.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/render/brush_live.h"
#include "zorva/ui/panels/detail/canvas_keys.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/panels/detail/masks.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/panels/notices/toast.h"

namespace zorva::ui::panels::detail {

namespace {

using develop::settings::Mask;
using develop::settings::MaskShape;
using i18n::tr;
using kit::Color32;
using marks::WHITE;
using nlohmann::json;
using ToolOverlay = state::ToolOverlay;

constexpr Color32 SELECTED{1, 101, 221, 255};
constexpr Color32 OTHER{200, 200, 200, 255};

double to_radians(double degrees) { return degrees * std::numbers::pi / 180; }

std::optional<std::uint32_t> selected_mask(const ZorvaApp& app) {
    return app.session().library.active_mask;
}

// The translated word a keyboard handle's label ends with.
std::string_view handle_word(const MaskShape& shape, std::uint8_t code) {
    if (code == mask_handle::PIN) return tr("pin");
    if (std::holds_alternative<MaskShape::Linear>(shape.value)) {
        if (code == mask_handle::START) return tr("start");
        if (code == mask_handle::END) return tr("end");
    }
    if (std::holds_alternative<MaskShape::Radial>(shape.value)) {
        switch (code) {
            case mask_handle::START: return tr("right edge");
            case mask_handle::END: return tr("bottom edge");
            case mask_handle::LEFT: return tr("left edge");
            case mask_handle::TOP: return tr("top edge");
            case mask_handle::ROTATION: return tr("rotation");
            default: break;
        }
    }
    return tr("handle");
}

std::string mask_name(const Mask& mask) {
    if (!base::trim_white(mask.name).empty()) return mask.name;
    return fmt::format("{} {}", tr("Mask"), mask.id);
}

// Where a shape's pin sits, in normalised coordinates.
std::optional<geom::Point> pin_of(const MaskShape& shape) {
    if (const auto* radial = std::get_if<MaskShape::Radial>(&shape.value)) return radial->center;
    if (const auto* linear = std::get_if<MaskShape::Linear>(&shape.value))
        return geom::Point{(linear->start.x + linear->end.x) / 2, (linear->start.y + linear->end.y) / 2};
    if (const auto* brush = std::get_if<MaskShape::Brush>(&shape.value)) {
        for (const auto& stroke : brush->strokes) {
            if (stroke.erase) continue;
            if (stroke.points.empty()) return std::nullopt;
            return stroke.points.front();
        }
    }
    return std::nullopt;
}

void handle_ring(kit::Painter& painter, Pos2 at, float radius) { painter.circle_stroke(at, radius, {1.5f, WHITE}); }

// The handles of the selected mask's gradients and every mask's pins, drawn and listed.
std::vector<MaskHandle> draw_marks(ZorvaApp& app, kit::Context& ctx, kit::Painter& painter, const kit::Response& response,
                                   const CanvasMap& map, std::span<const Mask> masks) {
    const auto& st = app.state();
    const auto selected = selected_mask(app);
    const bool painting = app.loupe().gesture && std::holds_alternative<gesture::MaskStroke>(*app.loupe().gesture);
    const bool pins_visible = !(st.tool_overlay == ToolOverlay::Auto && painting);
    const bool live = pins_live(app, response, map.rect);
    const MaskAspect k = mask_aspect(map);
    std::vector<MaskHandle> handles;
    const auto add = [&](const Mask& mask, std::size_t c, std::uint8_t code, Pos2 at, std::uint8_t registered) {
        widgets::register_widget(ctx, fmt::format("maskHandle:{}:{}:{}", mask.id, c, registered),
                                 Rect::from_center_size(at, {14, 14}));
        handles.push_back({mask.id, c, code, at});
    };
    for (const Mask& mask : masks) {
        const bool is_selected = selected == mask.id;
        for (std::size_t c = 0; c < mask.components.size(); ++c) {
            const MaskShape& shape = mask.components[c].shape;
            if (const auto* linear = std::get_if<MaskShape::Linear>(&shape.value); linear && is_selected) {
                const Pos2 S = map.screen(linear->start.x, linear->start.y), E = map.screen(linear->end.x, linear->end.y);
                const Vec2 d = E - S;
                const float len = std::hypot(d.x, d.y);
                const Vec2 p = len > 0 ? Vec2{-d.y / len * 3000, d.x / len * 3000} : Vec2{};
                painter.line_segment(S - p, S + p, {1.0f, {230, 230, 230, 230}});
                painter.line_segment(E - p, E + p, {1.0f, {110, 110, 110, 110}});
                handle_ring(painter, S, 5);
                handle_ring(painter, E, 5);
                add(mask, c, mask_handle::START, S, 0);
                add(mask, c, mask_handle::END, E, 1);
            }
            if (const auto* radial = std::get_if<MaskShape::Radial>(&shape.value); radial && is_selected) {
                const auto outline = radial_outline(map, *radial);
                painter.closed_line(outline, {1.5f, {230, 230, 230, 230}});
                for (std::uint8_t code = mask_handle::START; code <= mask_handle::TOP; ++code) {
                    const Pos2 at = outline[static_cast<std::size_t>(code - 1) * 16];
                    handle_ring(painter, at, 5);
                    add(mask, c, code, at, code);
                }
                const double t = to_radians(radial->angle);
                const Pos2 R = map.screen(radial->center.x + k.ex * (radial->rx + 0.08) * std::cos(t),
                                          radial->center.y + k.ey * (radial->rx + 0.08) * std::sin(t));
                painter.line_segment(outline[0], R, {1.0f, {200, 200, 200, 200}});
                handle_ring(painter, R, 4);
                add(mask, c, mask_handle::ROTATION, R, mask_handle::ROTATION);
            }
            if (!st.mask_pins || !marks::overlay_shows(st.tool_overlay, live, is_selected)) continue;
            const auto pin = pin_of(shape);
            if (!pin) continue;
            const Pos2 at = map.screen(pin->x, pin->y);
            if (pins_visible) marks::pin(painter, at, is_selected ? SELECTED : OTHER);
            widgets::register_widget(ctx, fmt::format("maskPin:{}:{}", mask.id, c), Rect::from_center_size(at, {14, 14}));
            handles.push_back({mask.id, c, mask_handle::PIN, at});
        }
    }
    return handles;
}

const MaskShape* shape_at(std::span<const Mask> masks, std::uint32_t id, std::size_t component) {
    for (const Mask& mask : masks)
        if (mask.id == id) return component < mask.components.size() ? &mask.components[component].shape : nullptr;
    return nullptr;
}
const Mask* mask_of(std::span<const Mask> masks, std::uint32_t id) {
    for (const Mask& mask : masks)
        if (mask.id == id) return &mask;
    return nullptr;
}

void select(ZorvaApp& app, std::uint32_t mask) {
    if (selected_mask(app) != mask) app.run_for_user("mask.select", {{"id", mask}});
}

json update(std::uint32_t mask, std::size_t component, const MaskShape& shape) {
    return {{"id", mask}, {"component", component}, {"shape", zorva::json::to_value(shape)}};
}

void keyboard(ZorvaApp& app, kit::Ui& ui, const CanvasMap& map, std::span<const Mask> masks,
              std::span<const MaskHandle> handles) {
    for (const MaskHandle& h : handles) {
        const Mask* mask = mask_of(masks, h.mask);
        const MaskShape* shape = shape_at(masks, h.mask, h.component);
        if (!mask || !shape) continue;
        const auto [x, y] = map.norm(h.at.x, h.at.y);
        const auto keys = canvas_keys::handle(ui, fmt::format("mask:{}:{}:{}", h.mask, h.component, h.code),
                                              fmt::format("{} {}", mask_name(*mask), handle_word(*shape, h.code)),
                                              marks::position_text(x, y), h.at);
        if (keys.activated) select(app, h.mask);
        if (!keys.nudge) continue;
        select(app, h.mask);
        const auto [dx, dy] = *keys.nudge;
        const MaskShape moved = moved_shape(*shape, h.code, map, false, dx, dy, x + dx, y + dy);
        app.run_for_user("develop.beginInteraction", {{"label", "Edit Mask"}});
        app.run_for_user("mask.update", update(h.mask, h.component, moved));
        app.run_for_user("develop.endInteraction", json::object());
    }
}

void object_points(const ZorvaApp& app, kit::Painter& painter, const CanvasMap& map, std::span<const Mask> masks) {
    const auto selected = selected_mask(app);
    const Mask* mask = selected ? mask_of(masks, *selected) : nullptr;
    if (!mask) return;
    // A component whose clicks the segmenter is still working on shows them, not the stored ones.
    const auto& running = app.session().segmenter.pending_clicks;
    const bool ours = running && running->mask == mask->id && app.session().active() == running->photo;
    for (std::size_t i = 0; i < mask->components.size(); ++i) {
        const auto* object = std::get_if<MaskShape::Object>(&mask->components[i].shape.value);
        if (!object) continue;
        const bool computing = ours && running->component == i;
        const auto dot = [&](const geom::Point& p, Color32 fill) {
            const Pos2 at = map.screen(p.x, p.y);
            painter.circle_filled(at, 5, fill);
            painter.circle_stroke(at, 5, {1.5f, WHITE});
        };
        for (const auto& p : computing ? running->include : object->hint) dot(p, {40, 200, 90, 255});
        for (const auto& p : computing ? running->exclude : object->exclude) dot(p, {230, 60, 60, 255});
    }
}

void brush(ZorvaApp& app, kit::Context& ctx, kit::Painter& painter, const kit::Response& response, const CanvasMap& map,
           Rect canvas) {
    const auto& st = app.state();
    const float R = std::max(map.rect.width(), map.rect.height()) * st.brush_size;
    if (const auto p = hover_pos(ctx, response)) {
        ctx.set_cursor(kit::CursorIcon::None);
        painter.circle_stroke(*p, R, {1.0f, WHITE});
        painter.circle_stroke(*p, R * std::max(1.0f - st.brush_feather / 100.0f, 0.05f), {1.0f, {120, 120, 120, 120}});
    }
    const auto at = interaction_pos(ctx, response);
    if (at && (response.drag_started() || response.dragged() || response.clicked())) {
        const NormPoint p = map.norm(at->x, at->y);
        const std::optional<float> force = st.brush_pressure ? pen_force(ctx) : std::nullopt;
        auto* stroke = app.loupe().gesture ? std::get_if<gesture::MaskStroke>(&*app.loupe().gesture) : nullptr;
        if (!stroke) {
            app.loupe().gesture = gesture::MaskStroke{{p}, force ? std::vector<float>{*force} : std::vector<float>{}};
        } else if (stroke->points.back() != p) {
            record_pressure(stroke->pressures, stroke->points.size(), force);
            stroke->points.push_back(p);
        }
    }
    if (const auto* stroke = app.loupe().gesture ? std::get_if<gesture::MaskStroke>(&*app.loupe().gesture) : nullptr) {
        std::vector<Pos2> points;
        for (const auto& [x, y] : stroke->points) points.push_back(map.screen(x, y));
        const float opacity = st.mask_overlay && st.mask_overlay_opacity > 0 ? st.mask_overlay_opacity / 100 : 110.0f / 255;
        const brush_live::Params look{.screen = canvas,
                                      .scale = pixels_per_point(),
                                      .radius = R,
                                      .inner_radius = R * (1 - std::clamp(st.brush_feather / 100, 0.0f, 1.0f)),
                                      .flow = std::clamp(st.brush_flow / 100, 0.0f, 1.0f),
                                      .cap = 1.0f,
                                      .opacity = std::min(opacity, 1.0f),
                                      .colour = st.mask_overlay_color};
        brush_live::paint(app.loupe().live_stroke, painter, look, points, stroke->pressures);
    } else {
        app.loupe().live_stroke.reset();
    }
    if (response.drag_stopped() || response.clicked()) {
        const auto taken = std::exchange(app.loupe().gesture, std::nullopt);
        app.loupe().live_stroke.reset();
        const auto* stroke = taken ? std::get_if<gesture::MaskStroke>(&*taken) : nullptr;
        if (!stroke) return;
        json points = json::array();
        for (const auto& [x, y] : stroke->points) points.push_back({x, y});
        const kit::Modifiers mods = ctx.input().modifiers();
        app.run_for_user("mask.brushStroke", {{"points", std::move(points)},
                                                 {"size", st.brush_size},
                                                 {"feather", st.brush_feather},
                                                 {"flow", st.brush_flow},
                                                 {"erase", st.brush_erase != mods.alt},
                                                 {"autoMask", st.brush_auto_mask},
                                                 {"pressure", stroke->pressures},
                                                 {"connect", mods.shift && response.clicked() && stroke->points.size() == 1}});
    }
}

void object_tool(ZorvaApp& app, kit::Context& ctx, const kit::Response& response, const CanvasMap& map) {
    if (response.hovered()) ctx.set_cursor(kit::CursorIcon::Crosshair);
    const auto at = interaction_pos(ctx, response);
    if (!response.clicked() || !at) return;
    const auto [x, y] = map.norm(at->x, at->y);
    const auto answer = app.run_typed("mask.objectPoint", {{"x", x}, {"y", y}, {"exclude", ctx.input().modifiers().alt}});
    if (!answer) {
        if (answer.error().needs_model(command_error::SEGMENTATION_MODEL)) {
            app.offer_sam_download(std::pair<std::string, std::string>{"object", "new"});
        } else {
            app.toast_error(answer.error().message);
        }
        return;
    }
    if (const auto mask = selected_mask(app)) app.state().runtime.library.pending_refine = state::PendingRefine{ctx.input().time() + 1, *mask};
}

// The gradient just added, when it is still the selected mask's and unchanged.
std::optional<FreshGradient> fresh_of(ZorvaApp& app, std::span<const Mask> masks) {
    auto fresh = std::exchange(app.loupe().fresh_gradient, std::nullopt);
    if (!fresh || selected_mask(app) != fresh->mask) return std::nullopt;
    const MaskShape* now = shape_at(masks, fresh->mask, fresh->component);
    if (!now || !(*now == fresh->shape)) return std::nullopt;
    return fresh;
}

// What a drag starting at `press` takes hold of.
std::optional<gesture::ShapeDrag> drag_target(ZorvaApp& app, std::span<const Mask> masks, std::span<const MaskHandle> handles,
                                              const CanvasMap& map, Pos2 press) {
    const auto selected = selected_mask(app);
    const auto fresh = fresh_of(app, masks);
    const auto hit = mask_handle_at(handles, press, selected);
    const auto drag_of = [&](std::uint32_t mask, std::size_t c, std::uint8_t code) -> std::optional<gesture::ShapeDrag> {
        const MaskShape* shape = shape_at(masks, mask, c);
        if (!shape) return std::nullopt;
        return gesture::ShapeDrag{*shape, c, mask, code};
    };
    if (hit && handles[*hit].code != mask_handle::PIN) return drag_of(handles[*hit].mask, handles[*hit].component, handles[*hit].code);
    if (fresh) return gesture::ShapeDrag{fresh->shape, fresh->component, fresh->mask, mask_handle::FRESH};
    if (hit) return drag_of(handles[*hit].mask, handles[*hit].component, mask_handle::PIN);
    const Mask* mask = selected ? mask_of(masks, *selected) : nullptr;
    if (!mask) return std::nullopt;
    const auto [px, py] = map.norm(press.x, press.y);
    const MaskAspect k = mask_aspect(map);
    for (std::size_t c = 0; c < mask->components.size(); ++c) {
        const auto* radial = std::get_if<MaskShape::Radial>(&mask->components[c].shape.value);
        if (!radial || !std::isfinite(radial->rx) || !std::isfinite(radial->ry) || radial->rx <= 0 || radial->ry <= 0) continue;
        const double t = to_radians(radial->angle);
        const double u = (px - radial->center.x) / k.ex, v = (py - radial->center.y) / k.ey;
        const double a = (u * std::cos(t) + v * std::sin(t)) / radial->rx;
        const double b = (-u * std::sin(t) + v * std::cos(t)) / radial->ry;
        if (a * a + b * b <= 1) return drag_of(mask->id, c, mask_handle::PIN);
    }
    if (!mask->components.empty() && std::holds_alternative<MaskShape::Linear>(mask->components.front().shape.value))
        return drag_of(mask->id, 0, mask_handle::PIN);
    return std::nullopt;
}

void handle_editing(ZorvaApp& app, kit::Context& ctx, const kit::Response& response, const CanvasMap& map,
                    std::span<const Mask> masks, std::span<const MaskHandle> handles) {
    const auto selected = selected_mask(app);
    if (response.clicked()) {
        if (const auto p = interaction_pos(ctx, response))
            if (const auto hit = mask_handle_at(handles, *p, selected); hit && handles[*hit].mask != selected)
                app.run_for_user("mask.select", {{"id", handles[*hit].mask}});
    }
    if (response.drag_started()) {
        if (const auto press = press_point(ctx, response)) {
            if (auto target = drag_target(app, masks, handles, map, *press)) {
                select(app, target->mask);
                app.run_for_user("develop.beginInteraction", {{"label", "Edit Mask"}});
                app.loupe().gesture = std::move(*target);
            }
        }
    }
    const auto* drag = app.loupe().gesture ? std::get_if<gesture::ShapeDrag>(&*app.loupe().gesture) : nullptr;
    if (!drag) return;
    const auto at = interaction_pos(ctx, response);
    const auto origin = ctx.input().press_origin(kit::Button::primary);
    if (response.dragged() && at) {
        const auto [x, y] = map.norm(at->x, at->y);
        const auto [ox, oy] = origin ? map.norm(origin->x, origin->y) : NormPoint{x, y};
        const MaskShape moved = moved_shape(drag->shape, drag->handle, map, ctx.input().modifiers().alt, x - ox, y - oy, x, y);
        app.run_for_user("mask.update", update(drag->mask, drag->component, moved));
    }
    if (response.drag_stopped()) {
        app.loupe().gesture.reset();
        app.run_for_user("develop.endInteraction", json::object());
    }
}

}  // namespace

void color_range_pick(ZorvaApp& app, kit::Ui& ui, const kit::Response& response, const CanvasMap& map) {
    kit::Context& ctx = ui.ctx();
    if (response.hovered()) ctx.set_cursor(kit::CursorIcon::Crosshair);
    const auto at = interaction_pos(ctx, response);
    if (!response.clicked() || !at) return;
    const auto [x, y] = map.norm(at->x, at->y);
    app.run_for_user("mask.sampleColor", {{"x", x}, {"y", y}, {"add", ctx.input().modifiers().shift}});
}

void mask_overlay(ZorvaApp& app, kit::Ui& ui, const kit::Response& response, const CanvasMap& map,
                  std::span<const Mask> masks) {
    kit::Context& ctx = ui.ctx();
    const Rect canvas = app.geometry().canvas_rect ? Rect::from_min_size({app.geometry().canvas_rect->x, app.geometry().canvas_rect->y},
                                                              {app.geometry().canvas_rect->width, app.geometry().canvas_rect->height})
                                        : response.rect;
    kit::Painter painter = ui.painter().with_clip_rect(canvas);
    const auto handles = draw_marks(app, ctx, painter, response, map, masks);
    keyboard(app, ui, map, masks, handles);
    object_points(app, painter, map, masks);
    const std::string& tool = app.state().tool;
    if (tool == "brush") {
        brush(app, ctx, painter, response, map, canvas);
    } else if (tool == "object") {
        object_tool(app, ctx, response, map);
    } else if (tool == "colorRange") {
        color_range_pick(app, ui, response, map);
    } else {
        handle_editing(app, ctx, response, map, masks, handles);
    }
}

}  // namespace zorva::ui::panels::detail
