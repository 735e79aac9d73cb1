// The masking tool's answers to the keys and the pointer, from the frame's plan: keyboard
// twins of the handles, the brush's stroke, object and colour clicks, and drags of handles and
// shapes turned into mask commands (a drag or a key press one undo step).

#include <cmath>
#include <numbers>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/detail/marks.h"
#include "panels/detail/mask_steps.h"
#include "panels/detail/pointer.h"
#include "zorva/base/unicode.h"
#include "zorva/develop/mask.h"
#include "zorva/engine/session.h"
#include "zorva/json/write.h"
#include "zorva/ui/app/helpers.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/detail/canvas_keys.h"
#include "zorva/ui/panels/detail/loupe_scope.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::panels::detail {

namespace {

using develop::settings::Mask;
using develop::settings::MaskShape;
using i18n::tr;
using nlohmann::json;

// Reads the session at each call, so a caller that keeps the result holds the selection as it
// stood before any command it runs afterwards.
std::optional<std::uint32_t> selected_of(const ViewScope& scope) { return scope.session.library.active_mask; }

// The translated word a keyboard handle's label ends with.
std::string_view handle_word(const MaskShape& shape, std::uint8_t code) {
    // Tested before the shape's kind, since the pin reads the same for every kind, while the start
    // and end codes are shared by linear and radial shapes with different meanings.
    if (code == mask_handle::PIN) return tr("pin");
    if (std::holds_alternative<MaskShape::Linear>(shape.value)) {
        if (code == mask_handle::START) return tr("start");
        if (code == mask_handle::END) return tr("end");
    }
    // On a radial the start and end codes name the edges that set rx and ry, not the ends of a
    // line, hence the separate words.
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
    // Reached by any pair of shape and code not matched above, such as a brush with a code other
    // than the pin's.
    return tr("handle");
}

std::string mask_name(const Mask& mask) {
    // A name of nothing but white space counts as empty, so mask 3 then reads "Mask 3". A real
    // name is returned as stored, outer spaces included.
    if (!base::trim_white(mask.name).empty()) return mask.name;
    return fmt::format("{} {}", tr("Mask"), mask.id);
}

const MaskShape* shape_at(std::span<const Mask> masks, std::uint32_t id, std::size_t component) {
    // The first mask with this id settles the answer: a component index past its end gives null,
    // and no later mask is tried. The pointer leads into the caller's masks and is good only as
    // long as they are.
    for (const Mask& mask : masks)
        if (mask.id == id) return component < mask.components.size() ? &mask.components[component].shape : nullptr;
    return nullptr;
}
const Mask* mask_of(std::span<const Mask> masks, std::uint32_t id) {
    for (const Mask& mask : masks)
        if (mask.id == id) return &mask;
    return nullptr;
}

void select(const ViewScope& scope, std::uint32_t mask) {
    // Runs no command when the mask is already the selected one, so callers can call this before
    // every edit.
    if (selected_of(scope) != mask) scope.commands.run_for_user("mask.select", {{"id", mask}});
}

json update(std::uint32_t mask, std::size_t component, const MaskShape& shape) {
    // The payload carries the complete shape rather than an offset, so moved_shape must have
    // filled in the parts that did not move as well.
    return {{"id", mask}, {"component", component}, {"shape", zorva::json::to_value(shape)}};
}

gesture::MaskStroke* stroke_of(const LoupeScope& scope) {
    // Null both when no gesture is held and when the held one is of another kind. The pointer
    // leads into the loupe's gesture and dangles once that is reset or replaced.
    return scope.loupe.gesture ? std::get_if<gesture::MaskStroke>(&*scope.loupe.gesture) : nullptr;
}

// The gradient just added, when it is still the selected mask's and unchanged.
std::optional<FreshGradient> fresh_of(const LoupeScope& scope, std::span<const Mask> masks) {
    // Taken out of the loupe whatever the checks below decide, so a fresh gradient is offered to
    // one drag only.
    auto fresh = std::exchange(scope.loupe.fresh_gradient, std::nullopt);
    if (!fresh || selected_of(scope) != fresh->mask) return std::nullopt;
    const MaskShape* now = shape_at(masks, fresh->mask, fresh->component);
    // Any change to the shape since it was added ends its freshness; otherwise the drag would
    // redraw a gradient that has already been adjusted.
    if (!now || !(*now == fresh->shape)) return std::nullopt;
    return fresh;
}

// Whether the normalised point lies inside the radial's ellipse.
bool inside_radial(const MaskShape::Radial& radial, const MaskAspect& k, double x, double y) {
    // Such radii enclose nothing, and leaving here keeps the divisions below from meeting a zero.
    if (!std::isfinite(radial.rx) || !std::isfinite(radial.ry) || radial.rx <= 0 || radial.ry <= 0) return false;
    const double t = radial.angle * std::numbers::pi / 180;
    // The offset from the centre is freed of the aspect factors, then turned back by the angle
    // onto the ellipse's own axes. With factors of 1, centre (0.5, 0.5), rx 0.2, ry 0.1 and angle
    // 90, the point (0.5, 0.65) gives a = 0.75 and b = 0, so it lies inside; at angle 0 it would
    // give b = 1.5 and lie outside.
    const double u = (x - radial.center.x) / k.ex, v = (y - radial.center.y) / k.ey;
    const double a = (u * std::cos(t) + v * std::sin(t)) / radial.rx;
    const double b = (-u * std::sin(t) + v * std::cos(t)) / radial.ry;
    return a * a + b * b <= 1;
}

// What a drag starting at `press` takes hold of: a handle, a fresh gradient drawn out, a pin,
// else the selected mask's radial under it or its linear gradient.
std::optional<gesture::ShapeDrag> drag_target(const LoupeScope& scope, std::span<const Mask> masks, std::span<const MaskHandle> handles,
                                              const CanvasMap& map, Pos2 press) {
    const auto selected = selected_of(scope);
    // Called ahead of every return, so the fresh gradient is used up even when the drag turns out
    // to take a handle.
    const auto fresh = fresh_of(scope, masks);
    const auto hit = mask_handle_at(handles, press, selected);
    // Copies the shape as it is at the press. The drag keeps that copy, and edit_handles works out
    // every later position from it.
    const auto drag_of = [&](std::uint32_t mask, std::size_t c, std::uint8_t code) -> std::optional<gesture::ShapeDrag> {
        const MaskShape* shape = shape_at(masks, mask, c);
        if (!shape) return std::nullopt;
        return gesture::ShapeDrag{*shape, c, mask, code};
    };
    // The order of these tests is the priority: an edge or end handle beats a fresh gradient, and
    // a fresh gradient beats a pin, so a new gradient can be drawn out starting on top of a pin.
    if (hit && handles[*hit].code != mask_handle::PIN) return drag_of(handles[*hit].mask, handles[*hit].component, handles[*hit].code);
    if (fresh) return gesture::ShapeDrag{fresh->shape, fresh->component, fresh->mask, mask_handle::FRESH};
    if (hit) return drag_of(handles[*hit].mask, handles[*hit].component, mask_handle::PIN);
    const Mask* mask = selected ? mask_of(masks, *selected) : nullptr;
    if (!mask) return std::nullopt;
    const auto [px, py] = map.norm(press.x, press.y);
    const MaskAspect k = mask_aspect(map);
    // From here only the selected mask counts. The first component whose ellipse holds the press
    // wins, even if a later one overlaps it.
    for (std::size_t c = 0; c < mask->components.size(); ++c) {
        const auto* radial = std::get_if<MaskShape::Radial>(&mask->components[c].shape.value);
        if (radial && inside_radial(*radial, k, px, py)) return drag_of(mask->id, c, mask_handle::PIN);
    }
    // Only the first component is looked at, and the press position is not tested: with a linear
    // gradient there, a drag from anywhere on the canvas moves it whole.
    if (!mask->components.empty() && std::holds_alternative<MaskShape::Linear>(mask->components.front().shape.value))
        return drag_of(mask->id, 0, mask_handle::PIN);
    return std::nullopt;
}

}  // namespace

void mask_keys(const ViewScope& scope, kit::Ui& ui, const CanvasMap& map, std::span<const Mask> masks, const MaskPlan& plan) {
    for (const MaskHandle& h : plan.handles) {
        const Mask* mask = mask_of(masks, h.mask);
        const MaskShape* shape = shape_at(masks, h.mask, h.component);
        // A planned handle whose mask or component is not in this span is passed over, since both
        // the label and the move need the shape.
        if (!mask || !shape) continue;
        const auto [x, y] = map.norm(h.at.x, h.at.y);
        // The id is built from mask, component and code, not from the position, so it stays the
        // same while the handle moves.
        const auto keys = canvas_keys::handle(ui, fmt::format("mask:{}:{}:{}", h.mask, h.component, h.code),
                                              fmt::format("{} {}", mask_name(*mask), handle_word(*shape, h.code)),
                                              marks::position_text(x, y), h.at);
        if (keys.activated) select(scope, h.mask);
        if (!keys.nudge) continue;
        select(scope, h.mask);
        const auto [dx, dy] = *keys.nudge;
        // Offset and target are both passed because the handle's code decides which is read: a pin
        // adds the offset, an edge or end goes to the target. A nudge of (0.01, 0) from (0.5, 0.5)
        // gives the target (0.51, 0.5). The false means a radial's other radius is not scaled
        // along.
        const MaskShape moved = moved_shape(*shape, h.code, map, false, dx, dy, x + dx, y + dy);
        // The interaction is opened and closed around a single update, as a key press has no later
        // release to close it.
        scope.commands.run_for_user("develop.beginInteraction", {{"label", "Edit Mask"}});
        scope.commands.run_for_user("mask.update", update(h.mask, h.component, moved));
        scope.commands.run_for_user("develop.endInteraction", json::object());
    }
}

float brush_radius(const ViewScope& scope, const CanvasMap& map) {
    // Brush size is a fraction of the picture's longer side: 0.05 on a 1200 by 800 rectangle gives
    // 60. This serves the screen only; end_stroke sends the fraction itself.
    return std::max(map.rect.width(), map.rect.height()) * scope.state.brush_size;
}

void follow_stroke(const LoupeScope& scope, kit::Context& ctx, const kit::Response& response, const CanvasMap& map) {
    const auto at = interaction_pos(ctx, response);
    // A plain click counts too, and leaves a stroke of one point. This has to run before
    // end_stroke in the frame, or a click would have nothing to send.
    if (!at || !(response.drag_started() || response.dragged() || response.clicked())) return;
    const NormPoint p = map.norm(at->x, at->y);
    const std::optional<float> force = scope.state.brush_pressure ? pen_force(ctx) : std::nullopt;
    auto* stroke = stroke_of(scope);
    if (!stroke) {
        // Starts with one point, so points.back() below is valid for every stroke held. The
        // pressures are either empty or one for each point, and this start keeps to that.
        scope.loupe.gesture = gesture::MaskStroke{{p}, force ? std::vector<float>{*force} : std::vector<float>{}};
    } else if (stroke->points.back() != p) {
        // Must come before the point is added: record_pressure expects the number of earlier
        // points. A point equal to the last one is not recorded, so a pointer held still does not
        // lengthen the stroke.
        record_pressure(stroke->pressures, stroke->points.size(), force);
        stroke->points.push_back(p);
    }
}

void end_stroke(const LoupeScope& scope, kit::Context& ctx, const kit::Response& response) {
    if (!response.drag_stopped() && !response.clicked()) return;
    // The gesture leaves the loupe before the command runs, whatever its kind, so no stroke is
    // held any more while its result is applied. A gesture of another kind is dropped without a
    // command.
    const auto taken = std::exchange(scope.loupe.gesture, std::nullopt);
    scope.loupe.live_stroke.reset();
    const auto* stroke = taken ? std::get_if<gesture::MaskStroke>(&*taken) : nullptr;
    if (!stroke) return;
    const auto& st = scope.state;
    json points = json::array();
    for (const auto& [x, y] : stroke->points) points.push_back({x, y});
    // Modifiers are those held at the release or click, not at the press, so they can still be
    // changed while painting.
    const kit::Modifiers mods = ctx.input().modifiers();
    // Alt inverts the erase setting: it erases when the brush paints and paints when the brush
    // erases. The connect flag is set only for a Shift-click that left a single point, so a
    // Shift-drag is sent as an ordinary stroke.
    scope.commands.run_for_user("mask.brushStroke", {{"points", std::move(points)},
                                             {"size", st.brush_size},
                                             {"feather", st.brush_feather},
                                             {"flow", st.brush_flow},
                                             {"erase", st.brush_erase != mods.alt},
                                             {"autoMask", st.brush_auto_mask},
                                             {"pressure", stroke->pressures},
                                             {"connect", mods.shift && response.clicked() && stroke->points.size() == 1}});
}

void object_tool(const ViewScope& scope, kit::Context& ctx, const kit::Response& response, const CanvasMap& map) {
    if (response.hovered()) ctx.set_cursor(kit::CursorIcon::Crosshair);
    const auto at = interaction_pos(ctx, response);
    if (!response.clicked() || !at) return;
    const auto [x, y] = map.norm(at->x, at->y);
    // Run through run_typed because the error's kind matters here: a missing segmentation model
    // leads to a download offer, any other failure to a toast.
    const auto answer = scope.commands.run_typed("mask.objectPoint", {{"x", x}, {"y", y}, {"exclude", ctx.input().modifiers().alt}});
    if (!answer) {
        if (answer.error().needs_model(command_error::SEGMENTATION_MODEL)) {
            ui::offer_sam_download(scope.state, std::pair<std::string, std::string>{"object", "new"});
        } else {
            scope.commands.toast_error(answer.error().message);
        }
        return;
    }
    // The selection is read after the command, so the refinement is tied to the mask the click
    // left selected. It is set 1 ahead on the input clock, and each further successful click
    // replaces it and so puts it off.
    if (const auto mask = selected_of(scope)) scope.state.runtime.library.pending_refine = state::PendingRefine{ctx.input().time() + 1, *mask};
}

void color_range_pick(const ViewScope& scope, kit::Ui& ui, const kit::Response& response, const CanvasMap& map) {
    kit::Context& ctx = ui.ctx();
    if (response.hovered()) ctx.set_cursor(kit::CursorIcon::Crosshair);
    const auto at = interaction_pos(ctx, response);
    // A click that comes without a pointer position is ignored, as there is no place to sample.
    if (!response.clicked() || !at) return;
    const auto [x, y] = map.norm(at->x, at->y);
    scope.commands.run_for_user("mask.sampleColor", {{"x", x}, {"y", y}, {"add", ctx.input().modifiers().shift}});
}

void edit_handles(const LoupeScope& scope, kit::Context& ctx, const kit::Response& response, const CanvasMap& map,
                  std::span<const Mask> masks, const MaskPlan& plan) {
    const std::span<const MaskHandle> handles = plan.handles;
    const auto selected = selected_of(scope);
    // A click that hits no handle leaves the selection alone. Because the hit test favours the
    // selected mask, another mask's pin under one of its handles is not picked.
    if (response.clicked()) {
        if (const auto p = interaction_pos(ctx, response))
            if (const auto hit = mask_handle_at(handles, *p, selected); hit && handles[*hit].mask != selected)
                scope.commands.run_for_user("mask.select", {{"id", handles[*hit].mask}});
    }
    if (response.drag_started()) {
        // Looks from where the button went down, not from where the pointer is now: by the time a
        // drag is recognised the pointer may have left the small reach of the handle.
        if (const auto press = press_point(ctx, response)) {
            if (auto target = drag_target(scope, masks, handles, map, *press)) {
                // Selecting comes before the interaction is opened, so only the shape updates fall
                // between its begin and its end.
                select(scope, target->mask);
                scope.commands.run_for_user("develop.beginInteraction", {{"label", "Edit Mask"}});
                scope.loupe.gesture = std::move(*target);
            }
        }
    }
    // Looked up after the start block, so a drag that begins in this frame already moves its shape
    // in it.
    const auto* drag = scope.loupe.gesture ? std::get_if<gesture::ShapeDrag>(&*scope.loupe.gesture) : nullptr;
    if (!drag) return;
    const auto at = interaction_pos(ctx, response);
    const auto origin = ctx.input().press_origin(kit::Button::primary);
    if (response.dragged() && at) {
        const auto [x, y] = map.norm(at->x, at->y);
        // The offset is the whole way from the press, applied to the shape kept at the press.
        // Adding frame by frame would pile up rounding and make a snapped circle hard to leave. A
        // press at (0.4, 0.4) with the pointer at (0.5, 0.45) gives (0.1, 0.05). Without a press
        // origin the offset is zero.
        const auto [ox, oy] = origin ? map.norm(origin->x, origin->y) : NormPoint{x, y};
        const MaskShape moved = moved_shape(drag->shape, drag->handle, map, ctx.input().modifiers().alt, x - ox, y - oy, x, y);
        scope.commands.run_for_user("mask.update", update(drag->mask, drag->component, moved));
    }
    // Comes after the move, so the last position is sent before the interaction closes. The reset
    // ends the life of what drag points to, so nothing may read it below.
    if (response.drag_stopped()) {
        scope.loupe.gesture.reset();
        scope.commands.run_for_user("develop.endInteraction", json::object());
    }
}

}  // namespace zorva::ui::panels::detail
