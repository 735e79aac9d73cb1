#pragma once
// The dock's divider widget: a thin strip dragged with the pointer, stepped with the arrow
// keys of its direction while it has keyboard focus, or driven by accessibility actions. It
// changes no size itself: each frame it reports how far the divider was asked to move, and
// presents itself as a slider whose value is the length of the area before it.

#include <optional>
#include <string>

#include "quarn/ui/layout/geometry.h"
#include "zorva/ui/kit/color.h"
#include "zorva/ui/kit/response.h"
#include "zorva/ui/kit/ui.h"

namespace quarn::ui::layout::resize {

namespace kit = zorva::ui::kit;

struct SliderValue {
    float current = 0;  // the length of the area before the divider
    float lowest = 0, highest = 0;
    bool logarithmic = false;  // never set by the dock
};

struct ResizeOutcome {
    kit::Response response;
    float delta = 0;  // points, positive towards the second area
};

// Built anew every frame with the same id, so that a drag or focus continues.
struct ResizeHandle {
    std::optional<SliderValue> value;  // absent: announced as a plain labelled widget
    kit::Id id;
    std::string label;
    kit::Rect rect;  // the visible divider
    kit::Color32 hover_color, drag_color, focus_color;
    float hit_margin = 3;  // points on both sides across the divider, 0 to 4,096
    float step = 8;        // points per arrow key or accessibility step
    geometry::SplitAxis axis = geometry::SplitAxis::Horizontal;
    // The zoom of the layer it is drawn in: a pointer movement in screen points is divided
    // by it (the toolkit's layers are never transformed, so the caller says).
    float zoom = 1;
    // Drawn over the widgets before it (a band across their edges): a press in its area goes
    // to it rather than to them.
    bool over = false;

    // Bad geometry or settings disable the handle for the frame: no interaction, no delta.
    ResizeOutcome show(kit::Ui& ui) const;
    bool enabled() const;
    // The divider widened by the hit margin along the drag direction.
    kit::Rect area() const;
};

}  // namespace quarn::ui::layout::resize
