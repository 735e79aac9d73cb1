#pragma once
// Keeping a floating window on screen: shrunk to the bounds when larger, pushed back inside
// when outside, never smaller than a point.

#include "quarn/ui/layout/geometry.h"

namespace quarn::ui::docking::surface {

// The rectangle unchanged when `bounds` is not sane.
layout::geometry::Rect clamp_float(const layout::geometry::Rect& rect, const layout::geometry::Rect& bounds);

}  // namespace quarn::ui::docking::surface
