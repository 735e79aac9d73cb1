#pragma once
// The tone curve: a parametric curve of four regions bounded by three splits, and four
// point curves (all channels, red, green, blue) on tones 0 (black) to 1 (white).

#include <span>
#include <type_traits>
#include <vector>

#include "zorva/geom/point.h"
#include "zorva/json/describe.h"

namespace zorva::develop::settings {

struct ToneCurve {
    // A point closer to the diagonal than this leaves the tone unchanged.
    static constexpr double IDENTITY_TOLERANCE = 1e-9;
    // The splits and refine_saturation are percentages of the 0..1 range.
    static constexpr double PERCENT = 100.0;

    double highlights = 0.0;
    double lights = 0.0;
    double darks = 0.0;
    double shadows = 0.0;
    double split_shadows = 25.0;
    double split_mid = 50.0;
    double split_highlights = 75.0;
    // Points (input tone x, output tone y), kept in the order given.
    std::vector<geom::Point> master;
    std::vector<geom::Point> red;
    std::vector<geom::Point> green;
    std::vector<geom::Point> blue;
    double refine_saturation = 100.0;

    // True when every point lies within IDENTITY_TOLERANCE of the diagonal (an empty list
    // included); a NaN coordinate fails. Count, order and endpoints play no part.
    static bool point_curve_is_identity(std::span<const geom::Point> points);

    friend bool operator==(const ToneCurve&, const ToneCurve&) = default;
};

constexpr auto json_record(std::type_identity<ToneCurve>) {
    using C = ToneCurve;
    return json::record("ToneCurve", json::field("highlights", &C::highlights), json::field("lights", &C::lights),
                        json::field("darks", &C::darks), json::field("shadows", &C::shadows),
                        json::field("split_shadows", &C::split_shadows), json::field("split_mid", &C::split_mid),
                        json::field("split_highlights", &C::split_highlights), json::field("master", &C::master),
                        json::field("red", &C::red), json::field("green", &C::green), json::field("blue", &C::blue),
                        json::field("refine_saturation", &C::refine_saturation));
}

}  // namespace zorva::develop::settings
