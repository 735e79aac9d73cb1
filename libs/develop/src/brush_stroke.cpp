/*
 * Looks up a stroke's pressure by index, with a result always in 0..1.
 */
#include "zorva/develop/brush_stroke.h"

#include <algorithm>
#include <cmath>

namespace zorva::develop::settings {

float BrushStroke::pressure_at(std::size_t index) const {
    if (pressure.empty()) return 1.0f;
    const float p = pressure[std::min(index, pressure.size() - 1)];
    // Tested before the clamp, whose comparisons are all false for NaN and would let it through.
    if (std::isnan(p)) return 1.0f;
    return std::clamp(p, 0.0f, 1.0f);
}

}  // namespace zorva::develop::settings
