#pragma once
// Moving a rectangle into the printable area.

#include <algorithm>

#include "zorva/print/layout.h"

namespace zorva::print::layout {

// A w x h rectangle at (x, y) moved into the area; one wider or higher than the area starts
// at its left or top edge.
inline Rect clamped_into(const Rect& area, double x, double y, double w, double h) {
    return {std::clamp(x, area.x, std::max(area.x + area.w - w, area.x)),
            std::clamp(y, area.y, std::max(area.y + area.h - h, area.y)), w, h};
}

}  // namespace zorva::print::layout
