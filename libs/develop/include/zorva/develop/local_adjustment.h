#pragma once
// What one mask changes: twenty values applied in proportion to the mask's matte.

#include <type_traits>

#include "zorva/json/describe.h"

namespace zorva::develop::settings {

struct LocalAdjustments {
    // The render's per-pixel term is the value / PERCENT (exposure stays in stops, hue
    // turns by hue × HUE_RADIANS_PER_UNIT radians).
    static constexpr double PERCENT = 100.0;
    static constexpr double HUE_RADIANS_PER_UNIT = 0.006;
    // A tint shifts OkLab a and b by TINT_STRENGTH × matte × color_sat / 100.
    static constexpr double TINT_STRENGTH = 0.08;

    double temp = 0.0;
    double tint = 0.0;
    double exposure = 0.0;  // stops
    double contrast = 0.0;
    double highlights = 0.0;
    double shadows = 0.0;
    double whites = 0.0;
    double blacks = 0.0;
    double texture = 0.0;
    double clarity = 0.0;
    double dehaze = 0.0;
    double hue = 0.0;
    double saturation = 0.0;
    double sharpness = 0.0;
    double noise = 0.0;
    double moire = 0.0;
    double defringe = 0.0;
    double color_hue = 0.0;  // degrees on the sRGB hue circle
    double color_sat = 0.0;  // percent; 0 is no tint
    double amount = 100.0;   // percent; scales the matte

    friend bool operator==(const LocalAdjustments&, const LocalAdjustments&) = default;
};

constexpr auto json_record(std::type_identity<LocalAdjustments>) {
    using A = LocalAdjustments;
    using json::field;
    return json::record("LocalAdjustments", field("temp", &A::temp), field("tint", &A::tint),
                        field("exposure", &A::exposure), field("contrast", &A::contrast),
                        field("highlights", &A::highlights), field("shadows", &A::shadows),
                        field("whites", &A::whites), field("blacks", &A::blacks), field("texture", &A::texture),
                        field("clarity", &A::clarity), field("dehaze", &A::dehaze), field("hue", &A::hue),
                        field("saturation", &A::saturation), field("sharpness", &A::sharpness),
                        field("noise", &A::noise), field("moire", &A::moire), field("defringe", &A::defringe),
                        field("color_hue", &A::color_hue), field("color_sat", &A::color_sat),
                        field("amount", &A::amount));
}

}  // namespace zorva::develop::settings
