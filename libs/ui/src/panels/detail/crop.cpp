// The crop tool's frame: darkening, outline, guides and handles drawn from the settings, the
// handles' keyboard twins, the pointer's shape, and drags turned into crop commands.

#include <algorithm>
#include <cmath>
#include <numbers>

#include <imgui.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/detail/pointer.h"
#include "zorva/develop/document.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/session.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/ui/app/helpers.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/detail/canvas_keys.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/detail/crop_plan.h"
#include "zorva/ui/panels/detail/crop.h"
#include "zorva/ui/panels/detail/loupe_scope.h"
#include "zorva/ui/panels/detail/tools.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::detail {

namespace {

using kit::Color32;
using nlohmann::json;

using kit::WHITE;

// The keyboard twins' labels, by handle.
// translated
constexpr std::array<std::string_view, 9> HANDLE_LABELS = {
    "Crop top-left corner", "Crop top-right corner", "Crop bottom-right corner", "Crop bottom-left corner",
    "Crop top edge",        "Crop right edge",       "Crop bottom edge",         "Crop left edge",
    "Crop box",
};

json pair(geom::Point p) { return json::array({p.x, p.y}); }
json rect_json(const geom::Rect& r) { return json::array({r.x0, r.y0, r.x1, r.y1}); }
geom::Rect rect_of(const std::array<double, 4>& r) { return {r[0], r[1], r[2], r[3]}; }

// Two decimals, halves away from zero.
double hundredths(double v) { return std::round(v * 100) / 100; }

// "left 5%, top 0%, right 95%, bottom 100%".
std::string value_text(const geom::Rect& r) {
    const auto percent = [](double v) { return std::isfinite(v) ? static_cast<long long>(std::round(v * 100)) : 0LL; };
    return fmt::format("left {}%, top {}%, right {}%, bottom {}%", percent(r.x0), percent(r.y0), percent(r.x1),
                       percent(r.y1));
}

// The rotate pointer over everything: a dark disc and the rotate arrow turned by `turn`.
void rotate_cursor(kit::Context& ctx, Pos2 at, float turn) {
    kit::Painter top(ImGui::GetForegroundDrawList());
    top.circle_filled(at, 12, Color32{0, 0, 0, 150});
    icons::paint_with(top, Rect::from_center_size(at, {18, 18}), icons::Icon::Rotate, WHITE,
                      icons::Rotation{std::cos(turn), std::sin(turn)});
    widgets::register_widget(ctx, "cropRotateCursor", Rect::from_center_size(at, {22, 22}));
}

void angle_readout(kit::Context& ctx, Pos2 pointer, Rect canvas, double angle) {
    const kit::Galley text = kit::Galley::layout(crop_angle_label(angle), {.size = 12.5f, .family = theme::PROPORTIONAL});
    const Rect box = angle_readout_box(pointer, text.size() + Vec2{12, 6}, canvas);
    kit::Painter top(ImGui::GetForegroundDrawList());
    top.rect_filled(box, 4, Color32{0, 0, 0, 170});
    top.galley(box.min + Vec2{6, 3}, text, WHITE);
    widgets::register_widget(ctx, "cropAngleReadout", box);
}

// Opens the crop's interaction (with the remembered aspect on an untouched crop); a refusal
// leaves its message as the status and nothing open.
bool begin_crop_interaction(const ViewScope& scope) {
    const auto began = scope.commands.run_typed("develop.beginInteraction", {{"label", "Crop"}});
    if (!began) {
        scope.state.runtime.status = began.error().message;
        (void)engine::DevelopEdits{scope.session}.cancel_interaction();
        return false;
    }
    ui::begin_crop(scope.session, scope.state);
    return true;
}

// The line tools run in the crop's place: the tool's "straighten" or "guidedUpright", or a
// drag begun with the shortcut modifier held (and that line while it is drawn).
bool line_tool_ran(const CropTools& tools, kit::Ui& ui, const kit::Response& response, const CanvasMap& map,
                   const pipeline::geometry::Frame& frame, const develop::settings::DevelopSettings& settings) {
    const LineTools& lines = tools.lines;
    const bool command = ui.ctx().input().modifiers().command;
    const bool line_held = lines.gesture && std::holds_alternative<gesture::Straighten>(*lines.gesture);
    if (lines.tool == "straighten") {
        straighten_overlay(lines, ui, response, false);
    } else if (lines.tool == "guidedUpright") {
        upright_guide_editor(lines, ui, response, map, frame, settings);
    } else if ((response.drag_started() && command) || line_held) {
        straighten_overlay(lines, ui, response, true);
    } else {
        return false;
    }
    return true;
}

bool crop_gesture_of(const CropTools& tools) {
    const auto& g = tools.lines.gesture;
    return g && (std::holds_alternative<gesture::CropDrag>(*g) || std::holds_alternative<gesture::CropRotate>(*g));
}

// The keyboard twins: a nudge is one undo step, an activation finishes (true).
bool keyboard_twins(const CropTools& tools, kit::Ui& ui, const CropPlan& plan) {
    const geom::Rect& rect = plan.crop.rect;
    const double angle = plan.crop.angle;
    const std::string value = value_text(rect);
    for (std::uint8_t i = 0; i < 9; ++i) {
        const Pos2 at = plan.handles[i];
        const auto keys = canvas_keys::handle(ui, fmt::format("crop:{}", i), i18n::tr(HANDLE_LABELS[i]), value, at);
        if (keys.activated) {
            tools.lines.run("tool.done", json::object());
            return true;
        }
        if (!keys.nudge) continue;
        const Pos2 moved = at + Vec2{static_cast<float>((*keys.nudge)[0]) * plan.map.rect.width(),
                                     static_cast<float>((*keys.nudge)[1]) * plan.map.rect.height()};
        if (!tools.begin()) break;
        tools.lines.run("crop.drag", {{"handle", i},
                                      {"from", pair(straightened(plan, at, angle))},
                                      {"to", pair(straightened(plan, moved, angle))},
                                      {"start", rect_json(rect)},
                                      {"keepRatio", false}});
        tools.lines.run("develop.endInteraction", json::object());
    }
    return false;
}

// The pointer's shape: a handle's, the move, else the rotate pointer of our own.
void pointer_shape(const CropTools& tools, kit::Context& ctx, const kit::Response& response, const CropPlan& plan,
                   bool command) {
    const auto pointer = ctx.input().pointer();
    const auto& g = tools.lines.gesture;
    const bool rotating = g && std::holds_alternative<gesture::CropRotate>(*g);
    if (!(response.hovered() || rotating) || !pointer || (command && !rotating)) return;
    const auto* drag = g ? std::get_if<gesture::CropDrag>(&*g) : nullptr;
    const CropHit hit = crop_hit(plan, *pointer);
    const auto near = rotating ? std::nullopt : hit.handle;
    if (drag) {
        ctx.set_cursor(crop_handle_cursor(drag->handle));
    } else if (near) {
        ctx.set_cursor(crop_handle_cursor(*near));
    } else if (hit.inside && !rotating) {
        ctx.set_cursor(kit::CursorIcon::Move);
    } else {
        ctx.set_cursor(kit::CursorIcon::None);
        rotate_cursor(ctx, *pointer, rotate_cursor_turn(plan.quad, *pointer, hit.inside));
    }
}

// A double click inside the crop, away from the handles, finishes (true).
bool double_click_finished(const CropTools& tools, kit::Context& ctx, const kit::Response& response, const CropPlan& plan) {
    if (!response.clicked() || !response.double_clicked()) return false;
    const auto at = interaction_pos(ctx, response);
    if (!at) return false;
    const CropHit hit = crop_hit(plan, *at);
    if (!hit.inside || hit.handle) return false;
    tools.lines.run("tool.done", json::object());
    return true;
}

// A drag starts: a handle, the box, or turning the crop. Starting may apply the remembered
// aspect, so the box is read from the settings it leaves.
void start_drag(const CropTools& tools, kit::Context& ctx, const kit::Response& response, const CropPlan& plan) {
    if (!response.drag_started()) return;
    const auto press = press_point(ctx, response);
    if (!press || !tools.begin()) return;
    const auto start = tools.crop_now();
    const std::array<double, 4> start_rect{start.rect.x0, start.rect.y0, start.rect.x1, start.rect.y1};
    const CropHit hit = crop_hit(plan, *press, start.rect, start.angle);
    if (hit.handle) {
        tools.lines.gesture = gesture::CropDrag{start_rect, start.angle, *hit.handle};
    } else if (hit.inside) {
        tools.lines.gesture = gesture::CropDrag{start_rect, start.angle, 8};
    } else {
        const Pos2 c = plan.map.screen(0.5, 0.5);
        tools.lines.gesture = gesture::CropRotate{start.angle, std::atan2(press->y - c.y, press->x - c.x), *press};
    }
}

// Each dragged frame sends the whole move since the press; the angle sent while turning.
std::optional<double> follow_drag(const CropTools& tools, kit::Context& ctx, const kit::Response& response,
                                  const CropPlan& plan) {
    const auto& g = tools.lines.gesture;
    const auto at = interaction_pos(ctx, response);
    if (!response.dragged() || !at || !g) return std::nullopt;
    if (const auto* drag = std::get_if<gesture::CropDrag>(&*g)) {
        const geom::Point to = straightened(plan, *at, drag->start_angle);
        const auto origin = ctx.input().press_origin(kit::Button::primary);
        const geom::Point from = origin ? straightened(plan, *origin, drag->start_angle) : to;
        tools.lines.run("crop.drag", {{"handle", drag->handle},
                                      {"from", pair(from)},
                                      {"to", pair(to)},
                                      {"start", rect_json(rect_of(drag->start))},
                                      {"keepRatio", ctx.input().modifiers().shift}});
    } else if (const auto* turn = std::get_if<gesture::CropRotate>(&*g)) {
        const Pos2 c = plan.map.screen(0.5, 0.5);
        const double a = std::atan2(at->y - c.y, at->x - c.x);
        const double turned = turn->start_angle + (a - turn->pointer_angle) * 180 / std::numbers::pi;
        const double sent = hundredths(std::clamp(turned, -45.0, 45.0));
        tools.lines.run("crop.straighten", {{"angle", sent}});
        return sent;
    }
    return std::nullopt;
}

}  // namespace

CropTools crop_tools(const LoupeScope& scope, catalog::model::PhotoId photo) {
    const auto& st = scope.state;
    return {line_tools(scope), st.crop_overlay, st.crop_overlay_orient, [scope] { return begin_crop_interaction(scope); },
            [scope, photo] {
                const auto now = engine::DevelopReads{scope.session}.develop_of(photo);
                return now ? (*now)->crop.geometry : develop::settings::DevelopSettings{}.crop.geometry;
            }};
}

void crop_overlay(const CropTools& tools, kit::Ui& ui, const kit::Response& response, const CanvasMap& map,
                  const pipeline::geometry::Frame& frame, const develop::settings::DevelopSettings& settings) {
    kit::Context& ctx = ui.ctx();
    if (line_tool_ran(tools, ui, response, map, frame, settings)) return;
    // A drag whose release was lost (never reported, no button down) ends without a command.
    if (crop_gesture_of(tools) && !response.drag_stopped() && !ctx.input().any_down()) tools.lines.gesture.reset();
    const CropPlan plan = crop_plan(map, frame, settings.crop.geometry, tools.guides, tools.guides_orientation);

    // The shortcut modifier offers the straighten line.
    const bool command = ctx.input().modifiers().command;
    if (response.hovered() && command) ctx.set_cursor(kit::CursorIcon::Crosshair);
    kit::Painter painter = ui.painter().with_clip_rect(response.rect);
    draw_crop(ctx, painter, plan);
    if (keyboard_twins(tools, ui, plan)) return;
    pointer_shape(tools, ctx, response, plan, command);
    if (double_click_finished(tools, ctx, response, plan)) return;
    start_drag(tools, ctx, response, plan);
    const std::optional<double> sent_angle = follow_drag(tools, ctx, response, plan);
    // The drag ends: one undo step.
    if (response.drag_stopped()) {
        tools.lines.gesture.reset();
        tools.lines.run("develop.endInteraction", json::object());
    }
    // The angle while turning.
    const auto pointer = ctx.input().pointer();
    const auto& g = tools.lines.gesture;
    if (g && std::holds_alternative<gesture::CropRotate>(*g) && pointer)
        angle_readout(ctx, *pointer, response.rect, sent_angle.value_or(plan.crop.angle));
}

}  // namespace zorva::ui::panels::detail
