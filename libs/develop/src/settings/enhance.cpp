/*
 * Turns a denoise amount of 0 to 100 into a strength of 0 to 1, or into nothing when it is off,
 * disabled or not finite.
 */
#include "zorva/develop/settings/enhance.h"

#include <algorithm>
#include <cmath>

namespace zorva::develop::settings {

std::optional<float> Enhance::denoise_strength(bool detail_disabled) const {
    if (!std::isfinite(denoise)) return std::nullopt;
    // An explicit switch wins over the amount: on with 0 gives a strength of 0, not nullopt.
    const bool on = denoise_on.value_or(denoise > 0.0);
    if (!on || detail_disabled) return std::nullopt;
    return static_cast<float>(std::clamp(denoise / 100.0, 0.0, 1.0));
}

}  // namespace zorva::develop::settings
