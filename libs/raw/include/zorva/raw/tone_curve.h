// ToneCurve: the DNG profile tone curve, evaluated by monotone cubic Hermite interpolation.
#pragma once

#include <optional>
#include <span>
#include <vector>

namespace zorva::raw::profile {

struct CurvePoint {
    float x = 0;
    float y = 0;
    friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};

// 2..65,536 points in 0..1 with strictly increasing x.
struct ToneCurve {
    std::vector<CurvePoint> points;

    // From ProfileToneCurve values (x, y pairs); none for an odd count, fewer than 4 or more
    // than 131,072 values, a value outside 0..1 or not finite, or x not strictly increasing.
    static std::optional<ToneCurve> from_tag(std::span<const double> values);

    // y in 0..1 for x (clamped to the curve's range).
    float eval(float x) const noexcept;

    friend bool operator==(const ToneCurve&, const ToneCurve&) = default;
};

}  // namespace zorva::raw::profile
