#pragma once
// Camera calibration: a green–magenta tint of the shadows, and a hue turn and chroma
// change for each primary of the working space, applied before the tone mapping.

#include <type_traits>

#include "zorva/json/describe.h"

namespace zorva::develop::settings {

struct Calibration {
    // A primary's hue h (held to ±100) turns it by h/100 × HUE_TURN_RAD radians in OkLab a–b...
    static constexpr double HUE_TURN_RAD = 0.5;
    // ...and its saturation s multiplies its chroma by 1 + s/100 × CHROMA_GAIN.
    static constexpr double CHROMA_GAIN = 0.6;
    // The shadows tint t multiplies green by 2^(GREEN_STOPS × t/100 × weight), where the weight
    // is 1 − smoothstep of log2(Y / MIDDLE_GREY) from SHADOW_LOG2_FULL to SHADOW_LOG2_NONE.
    static constexpr double GREEN_STOPS = -0.8;
    static constexpr double MIDDLE_GREY = 0.18;
    static constexpr double SHADOW_LOG2_FULL = -4.0;
    static constexpr double SHADOW_LOG2_NONE = 1.0;

    double shadows_tint = 0.0;
    double red_hue = 0.0;
    double red_sat = 0.0;
    double green_hue = 0.0;
    double green_sat = 0.0;
    double blue_hue = 0.0;
    double blue_sat = 0.0;

    // The render builds the primaries matrix only when one of the six is not 0...
    constexpr bool moves_primaries() const {
        return red_hue != 0.0 || red_sat != 0.0 || green_hue != 0.0 || green_sat != 0.0 || blue_hue != 0.0 ||
               blue_sat != 0.0;
    }
    // ...and tints the shadows only when the tint is not 0.
    constexpr bool tints_shadows() const { return shadows_tint != 0.0; }

    friend bool operator==(const Calibration&, const Calibration&) = default;
};

constexpr auto json_record(std::type_identity<Calibration>) {
    using C = Calibration;
    return json::record("Calibration", json::field("shadows_tint", &C::shadows_tint),
                        json::field("red_hue", &C::red_hue), json::field("red_sat", &C::red_sat),
                        json::field("green_hue", &C::green_hue), json::field("green_sat", &C::green_sat),
                        json::field("blue_hue", &C::blue_hue), json::field("blue_sat", &C::blue_sat));
}

}  // namespace zorva::develop::settings
