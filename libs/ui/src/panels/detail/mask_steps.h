#pragma once
// The masking tool's steps after its plan (mask_plan.h): the marks drawn and registered
// (mask_draw.cpp), then the keys and the open tool answering the pointer (mask_pointer.cpp).

#include <span>

#include "zorva/ui/panels/detail/loupe_scope.h"
#include "zorva/ui/panels/detail/mask_plan.h"

namespace zorva::ui::kit {
class Context;
class Painter;
class Response;
class Ui;
}  // namespace zorva::ui::kit

namespace zorva::ui::panels::detail {

// The selected mask's gradient lines, outlines and handles and every listed pin, each handle
// and pin registered.
void draw_mask_marks(kit::Context& ctx, kit::Painter& painter, const MaskPlan& plan);
// The object selections' points.
void draw_object_dots(kit::Painter& painter, std::span<const ObjectDot> dots);

// The brush's rings around the pointer (the inner one where its feather starts), the pointer
// itself hidden.
void draw_brush_rings(kit::Context& ctx, kit::Painter& painter, const kit::Response& response, float radius,
                      float feather);
// The stroke being painted, drawn live over `canvas`; none once no stroke is under way.
void draw_live_stroke(const LoupeScope& scope, kit::Painter& painter, const CanvasMap& map, Rect canvas, float radius);

// The keyboard twins of the handles: a press selects the mask, an arrow moves the handle.
void mask_keys(const ViewScope& scope, kit::Ui& ui, const CanvasMap& map, std::span<const develop::settings::Mask> masks,
               const MaskPlan& plan);
// The brush's radius on this canvas, in points.
float brush_radius(const ViewScope& scope, const CanvasMap& map);
// A press or drag adds the pointer's point to the stroke.
void follow_stroke(const LoupeScope& scope, kit::Context& ctx, const kit::Response& response, const CanvasMap& map);
// A release or click ends the stroke and sends it.
void end_stroke(const LoupeScope& scope, kit::Context& ctx, const kit::Response& response);
// A click adds a point to the object selection (Option leaves it out).
void object_tool(const ViewScope& scope, kit::Context& ctx, const kit::Response& response, const CanvasMap& map);
// A click on a handle selects its mask; a drag moves the handle, the pin or the shape.
void edit_handles(const LoupeScope& scope, kit::Context& ctx, const kit::Response& response, const CanvasMap& map,
                  std::span<const develop::settings::Mask> masks, const MaskPlan& plan);

}  // namespace zorva::ui::panels::detail
