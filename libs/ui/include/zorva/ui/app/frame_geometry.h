#pragma once
// What the last frame laid out for the photo: the areas the views recorded while drawing, and
// the render scale of the drag under way, which the next frame's render requests read.

#include <optional>
#include <string>

#include "zorva/ui/render/region.h"

namespace zorva::ui {

// A widget's rectangle in points, recorded under a name while drawing.
struct NamedRect {
    std::string name;
    float x = 0, y = 0, width = 0, height = 0;
};

struct FrameGeometry {
    // The photo areas the views recorded in the last frame.
    std::optional<NamedRect> image_rect, canvas_rect;
    region::DragScale drag_scale;
};

}  // namespace zorva::ui
