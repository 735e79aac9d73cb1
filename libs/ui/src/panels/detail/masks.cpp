// The masking tool's frame: its marks planned from the masks and the canvas, drawn, and the
// keys and the open tool (brush, object points, colour range, else handle and shape drags)
// answered from the plan.

#include "zorva/ui/panels/detail/loupe_scope.h"
#include "zorva/ui/panels/detail/masks.h"

#include "panels/detail/mask_steps.h"
#include "zorva/develop/mask.h"
#include "zorva/engine/models.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::panels::detail {

namespace {

// What the plan reads of the loupe: the selection, the pins' settings and liveness, and the
// stroke under way.
MaskPlanInputs plan_inputs_of(const LoupeScope& scope, const kit::Response& response, const CanvasMap& map) {
    const auto& st = scope.state;
    const auto& held = scope.loupe.gesture;
    return {.selected = scope.session.library.active_mask,
            .pins = st.mask_pins,
            .overlay = st.tool_overlay,
            .live = pins_live(scope, response, map.rect),
            .painting = held && std::holds_alternative<gesture::MaskStroke>(*held)};
}

}  // namespace

void mask_overlay(const LoupeScope& scope, kit::Ui& ui, const kit::Response& response, const CanvasMap& map,
                  std::span<const develop::settings::Mask> masks) {
    kit::Context& ctx = ui.ctx();
    const auto& canvas_rect = scope.bridge.geometry().canvas_rect;
    const Rect canvas = canvas_rect ? Rect::from_min_size({canvas_rect->x, canvas_rect->y}, {canvas_rect->width, canvas_rect->height})
                                    : response.rect;
    kit::Painter painter = ui.painter().with_clip_rect(canvas);
    const MaskPlan plan = mask_plan(map, masks, plan_inputs_of(scope, response, map));
    draw_mask_marks(ctx, painter, plan);
    mask_keys(scope, ui, map, masks, plan);
    // The keys may have chosen another mask: its object points show at once.
    const auto& running = scope.session.segmenter.pending_clicks;
    const bool ours = running && scope.session.active() == running->photo;
    draw_object_dots(painter, object_dots(map, masks, scope.session.library.active_mask, ours ? &*running : nullptr));
    const std::string& tool = scope.state.tool;
    if (tool == "brush") {
        const float radius = brush_radius(scope, map);
        draw_brush_rings(ctx, painter, response, radius, scope.state.brush_feather);
        follow_stroke(scope, ctx, response, map);
        draw_live_stroke(scope, painter, map, canvas, radius);
        end_stroke(scope, ctx, response);
    } else if (tool == "object") {
        object_tool(scope, ctx, response, map);
    } else if (tool == "colorRange") {
        color_range_pick(scope, ui, response, map);
    } else {
        edit_handles(scope, ctx, response, map, masks, plan);
    }
}

}  // namespace zorva::ui::panels::detail
