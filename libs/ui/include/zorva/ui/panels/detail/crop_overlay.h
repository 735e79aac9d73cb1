#pragma once
// The composition guides inside the crop box: thirds, an eighths grid, golden sections,
// diagonals, the golden triangle and the golden spiral, as polylines in unit crop
// coordinates (u from the crop's left edge to its right, v from its top edge to its bottom).

#include <array>
#include <cstdint>
#include <vector>

#include "zorva/ui/state/enums.h"

namespace zorva::ui::panels::crop_overlay {

using UnitPoint = std::array<float, 2>;  // (u, v)
using Polyline = std::vector<UnitPoint>;

// `w` and `h` are the lengths in points of the crop's top and left edges as drawn (only their
// ratio matters). Orientation bit 0 mirrors left-right, bit 1 top-bottom; only the triangle
// and the spiral heed it.
std::vector<Polyline> paths(state::CropOverlay kind, std::uint8_t orientation, float w, float h);

}  // namespace zorva::ui::panels::crop_overlay
