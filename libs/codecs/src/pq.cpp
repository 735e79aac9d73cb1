#include "zorva/codecs/pq.h"

#include <algorithm>
#include <cmath>

namespace zorva::codecs::encode {

float pq_nits(float linear) {
    // std::max(NaN, 0) would keep the NaN; a NaN never compares, so test for it plainly.
    if (!std::isfinite(linear)) return 0.0f;
    return std::max(linear, 0.0f) * 203.0f;
}

float pq_signal(float nits) {
    constexpr float M1 = 0.1593017578125f, M2 = 78.84375f, C1 = 0.8359375f, C2 = 18.8515625f, C3 = 18.6875f;
    const float y = std::min(nits / 10000.0f, 1.0f);
    const float p = std::pow(y, M1);
    const float e = std::pow((C1 + C2 * p) / (1.0f + C3 * p), M2);
    return e;
}

std::uint16_t pq_code(float nits) {
    const float v = std::round(pq_signal(nits) * 65535.0f);
    return static_cast<std::uint16_t>(std::clamp(v, 0.0f, 65535.0f));
}

}  // namespace zorva::codecs::encode
