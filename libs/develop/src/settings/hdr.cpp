/*
 * Tests the HDR settings against their defaults and turns the headroom in stops into a linear
 * peak, so 2 stops give 4 if the limit allows them.
 */
#include "zorva/develop/settings/hdr.h"

#include <cmath>

namespace zorva::develop::settings {

bool Hdr::is_default() const {
    return max_ev == DEFAULT_MAX_EV && sdr_brightness == 0.0 && sdr_contrast == 0.0 && sdr_highlights == 0.0 &&
           sdr_shadows == 0.0 && sdr_whites == 0.0 && sdr_clarity == 0.0 && !enabled;
}

float Hdr::peak() const {
    if (!enabled) return 1.0f;
    double m = max_ev;
    // NaN has to be replaced first, as it would pass both comparisons below unchanged.
    if (!std::isfinite(m)) m = DEFAULT_MAX_EV;
    if (m < 0.0) m = 0.0;
    if (m > MAX_EV_LIMIT) m = MAX_EV_LIMIT;
    return std::exp2(static_cast<float>(m));
}

}  // namespace zorva::develop::settings
