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
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/detail/canvas_keys.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/detail/crop_overlay.h"
#include "zorva/ui/panels/detail/crop.h"
#include "zorva/ui/panels/detail/tools.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::detail {

namespace {

using kit::Color32;
using nlohmann::json;

using kit::WHITE;
constexpr Color32 GUIDE{150, 150, 150, 150};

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

void plus_handle(kit::Painter& painter, Pos2 at, float half) {
    painter.rect_filled({{at.x - half, at.y - 1.5f}, {at.x + half, at.y + 1.5f}}, 0, WHITE);
    painter.rect_filled({{at.x - 1.5f, at.y - half}, {at.x + 1.5f, at.y + half}}, 0, WHITE);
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
bool begin_crop_interaction(ZorvaApp& app) {
    const auto began = app.run_typed("develop.beginInteraction", {{"label", "Crop"}});
    if (!began) {
        app.state.runtime.status = began.error().message;
        (void)engine::DevelopEdits{app.session}.cancel_interaction();
        return false;
    }
    app.begin_crop();
    return true;
}

}  // namespace

void crop_overlay(ZorvaApp& app, kit::Ui& ui, const kit::Response& response, const CanvasMap& map,
                  const pipeline::geometry::Frame& frame, const develop::settings::DevelopSettings& settings,
                  catalog::model::PhotoId photo) {
    auto& st = app.state;
    kit::Context& ctx = ui.ctx();
    if (st.tool == "straighten") return straighten_overlay(app, ui, response, false);
    if (st.tool == "guidedUpright") return upright_guide_editor(app, ui, response, map, frame, settings);
    const bool command = ctx.input().modifiers().command;
    const bool line_held = app.library_view.gesture && std::holds_alternative<gesture::Straighten>(*app.library_view.gesture);
    if ((response.drag_started() && command) || line_held) return straighten_overlay(app, ui, response, true);

    // A drag whose release was lost (never reported, no button down) ends without a command.
    const bool crop_gesture = app.library_view.gesture && (std::holds_alternative<gesture::CropDrag>(*app.library_view.gesture) ||
                                              std::holds_alternative<gesture::CropRotate>(*app.library_view.gesture));
    if (crop_gesture && !response.drag_stopped() && !ctx.input().any_down()) app.library_view.gesture.reset();

    const double W = frame.ow, H = frame.oh;
    const geom::Rect& rect = settings.crop.geometry.rect;
    const double angle = settings.crop.geometry.angle;
    pipeline::geometry::Frame cropped = frame;
    cropped.crop = settings.crop.geometry;
    CropQuad quad;
    const auto corners = cropped.crop_quad_norm();
    for (std::size_t i = 0; i < 4; ++i) quad[i] = map.screen(corners[i].x, corners[i].y);
    const auto straight = [&](Pos2 p, double a) {
        const auto [x, y] = map.norm(p.x, p.y);
        return to_straight(x, y, a, W, H);
    };
    const auto inside = [](geom::Point p, const geom::Rect& r) { return r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1; };

    // 1. The shortcut modifier offers the straighten line.
    if (response.hovered() && command) ctx.set_cursor(kit::CursorIcon::Crosshair);

    // 2–5. Darkening, outline, guides, handles.
    kit::Painter painter = ui.painter().with_clip_rect(response.rect);
    outside_crop_mesh(painter, quad, map.rect, frame.flip_h, frame.flip_v);
    painter.closed_line(quad, {1, WHITE});
    const Vec2 across = quad[1] - quad[0], down = quad[3] - quad[0];
    for (const auto& line : crop_overlay::paths(st.crop_overlay, st.crop_overlay_orient, std::hypot(across.x, across.y),
                                                        std::hypot(down.x, down.y))) {
        std::vector<Pos2> points;
        for (const auto [u, v] : line) points.push_back(quad[0] + across * u + down * v);
        painter.line(points, {0.8f, GUIDE});
    }
    const auto handles = crop_handle_points(quad);
    for (std::uint8_t i = 0; i < 8; ++i) {
        widgets::register_widget(ctx, fmt::format("cropHandle:{}", i), Rect::from_center_size(handles[i], {14, 14}));
        plus_handle(painter, handles[i], i < 4 ? 6.0f : 4.5f);
    }

    // 6. The keyboard twins: a nudge is one undo step, an activation finishes.
    const std::string value = value_text(rect);
    for (std::uint8_t i = 0; i < 9; ++i) {
        const auto keys = canvas_keys::handle(ui, fmt::format("crop:{}", i), i18n::tr(HANDLE_LABELS[i]), value, handles[i]);
        if (keys.activated) {
            app.run_for_user("tool.done", json::object());
            return;
        }
        if (!keys.nudge) continue;
        const Pos2 moved = handles[i] + Vec2{static_cast<float>((*keys.nudge)[0]) * map.rect.width(),
                                             static_cast<float>((*keys.nudge)[1]) * map.rect.height()};
        if (!begin_crop_interaction(app)) break;
        app.run_for_user("crop.drag", {{"handle", i},
                                          {"from", pair(straight(handles[i], angle))},
                                          {"to", pair(straight(moved, angle))},
                                          {"start", rect_json(rect)},
                                          {"keepRatio", false}});
        app.run_for_user("develop.endInteraction", json::object());
    }

    // 7–8. The pointer's shape: a handle's, the move, else the rotate pointer of our own.
    const auto pointer = ctx.input().pointer();
    const bool rotating = app.library_view.gesture && std::holds_alternative<gesture::CropRotate>(*app.library_view.gesture);
    if ((response.hovered() || rotating) && pointer && !(command && !rotating)) {
        const auto* drag = app.library_view.gesture ? std::get_if<gesture::CropDrag>(&*app.library_view.gesture) : nullptr;
        const auto near = rotating ? std::nullopt : crop_handle_at(handles, *pointer);
        const bool within = inside(straight(*pointer, angle), rect);
        if (drag) {
            ctx.set_cursor(crop_handle_cursor(drag->handle));
        } else if (near) {
            ctx.set_cursor(crop_handle_cursor(*near));
        } else if (within && !rotating) {
            ctx.set_cursor(kit::CursorIcon::Move);
        } else {
            ctx.set_cursor(kit::CursorIcon::None);
            rotate_cursor(ctx, *pointer, rotate_cursor_turn(quad, *pointer, within));
        }
    }

    // 9. A double click inside the crop, away from the handles, finishes.
    if (response.clicked() && response.double_clicked()) {
        if (const auto at = interaction_pos(ctx, response);
            at && inside(straight(*at, angle), rect) && !crop_handle_at(handles, *at)) {
            app.run_for_user("tool.done", json::object());
            return;
        }
    }

    // 10. A drag starts: a handle, the box, or turning the crop.
    if (response.drag_started()) {
        if (const auto press = press_point(ctx, response)) {
            if (!begin_crop_interaction(app)) return;
            // Starting may have applied the remembered aspect.
            const auto now = engine::DevelopReads{app.session}.develop_of(photo);
            const auto start = now ? (*now)->crop.geometry : develop::settings::DevelopSettings{}.crop.geometry;
            const std::array<double, 4> start_rect{start.rect.x0, start.rect.y0, start.rect.x1, start.rect.y1};
            if (const auto grip = crop_handle_at(handles, *press)) {
                app.library_view.gesture = gesture::CropDrag{start_rect, start.angle, *grip};
            } else if (inside(straight(*press, start.angle), start.rect)) {
                app.library_view.gesture = gesture::CropDrag{start_rect, start.angle, 8};
            } else {
                const Pos2 c = map.screen(0.5, 0.5);
                app.library_view.gesture = gesture::CropRotate{start.angle, std::atan2(press->y - c.y, press->x - c.x), *press};
            }
        }
    }

    // 11. Each dragged frame sends the whole move since the press.
    std::optional<double> sent_angle;
    if (const auto at = interaction_pos(ctx, response); response.dragged() && at && app.library_view.gesture) {
        if (const auto* drag = std::get_if<gesture::CropDrag>(&*app.library_view.gesture)) {
            const geom::Point to = straight(*at, drag->start_angle);
            const auto origin = ctx.input().press_origin(kit::Button::primary);
            const geom::Point from = origin ? straight(*origin, drag->start_angle) : to;
            app.run_for_user("crop.drag", {{"handle", drag->handle},
                                              {"from", pair(from)},
                                              {"to", pair(to)},
                                              {"start", rect_json(rect_of(drag->start))},
                                              {"keepRatio", ctx.input().modifiers().shift}});
        } else if (const auto* turn = std::get_if<gesture::CropRotate>(&*app.library_view.gesture)) {
            const Pos2 c = map.screen(0.5, 0.5);
            const double a = std::atan2(at->y - c.y, at->x - c.x);
            const double turned = turn->start_angle + (a - turn->pointer_angle) * 180 / std::numbers::pi;
            sent_angle = hundredths(std::clamp(turned, -45.0, 45.0));
            app.run_for_user("crop.straighten", {{"angle", *sent_angle}});
        }
    }

    // 12. The drag ends: one undo step.
    if (response.drag_stopped()) {
        app.library_view.gesture.reset();
        app.run_for_user("develop.endInteraction", json::object());
    }

    // 13. The angle while turning.
    if (app.library_view.gesture && std::holds_alternative<gesture::CropRotate>(*app.library_view.gesture) && pointer)
        angle_readout(ctx, *pointer, response.rect, sent_angle.value_or(angle));
}

}  // namespace zorva::ui::panels::detail
