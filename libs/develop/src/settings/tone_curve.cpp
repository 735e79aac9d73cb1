#include "zorva/develop/settings/tone_curve.h"

#include <cmath>

namespace zorva::develop::settings {

bool ToneCurve::point_curve_is_identity(std::span<const geom::Point> points) {
    for (const auto& p : points) {
        // Written as "not below" so that a NaN distance fails too.
        if (!(std::fabs(p.x - p.y) < IDENTITY_TOLERANCE)) return false;
    }
    return true;
}

}  // namespace zorva::develop::settings
