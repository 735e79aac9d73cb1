#pragma once
// One point-colour adjustment: a colour sampled from the photo (OkLCh) and how colours
// near it change. The document holds a list of them.

#include <cstddef>
#include <type_traits>

#include "zorva/json/describe.h"

namespace zorva::develop::settings {

struct PointColor {
    // The commands add no more, the sanitiser keeps and the render uses only the first this many.
    static constexpr std::size_t MAX_ENTRIES = 8;
    // The hue window counts only when the sampled colour has at least this chroma.
    static constexpr double HUE_WINDOW_MIN_CHROMA = 0.02;

    // The sampled colour.
    double lum = 0.5;
    double chroma = 0.1;
    double hue = 0.0;  // degrees
    // The adjustments.
    double hue_shift = 0.0;
    double sat_shift = 0.0;
    double lum_shift = 0.0;
    double variance = 0.0;
    // The windows of the match.
    double range = 50.0;
    double hue_range = 50.0;
    double sat_range = 50.0;
    double lum_range = 50.0;

    // All four adjustments 0: the entry changes no colour, whatever its ranges.
    constexpr bool is_neutral() const {
        return hue_shift == 0.0 && sat_shift == 0.0 && lum_shift == 0.0 && variance == 0.0;
    }

    friend bool operator==(const PointColor&, const PointColor&) = default;
};

constexpr auto json_record(std::type_identity<PointColor>) {
    using P = PointColor;
    return json::record("PointColor", json::field("lum", &P::lum), json::field("chroma", &P::chroma),
                        json::field("hue", &P::hue), json::field("hue_shift", &P::hue_shift),
                        json::field("sat_shift", &P::sat_shift), json::field("lum_shift", &P::lum_shift),
                        json::field("variance", &P::variance), json::field("range", &P::range),
                        json::field("hue_range", &P::hue_range), json::field("sat_range", &P::sat_range),
                        json::field("lum_range", &P::lum_range));
}

}  // namespace zorva::develop::settings
