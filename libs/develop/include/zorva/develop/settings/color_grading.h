#pragma once
// Colour grading: four wheels that tint and lighten the shadows, midtones, highlights and
// every pixel, and the split of the picture into those tonal ranges (in OkLab).

#include <type_traits>

#include "zorva/json/describe.h"

namespace zorva::develop::settings {

struct Wheel {
    double hue = 0.0;  // degrees of sRGB hue; the render takes it modulo 360
    double sat = 0.0;  // 0..100
    double lum = 0.0;  // -100..100

    friend bool operator==(const Wheel&, const Wheel&) = default;
};

// How much of each wheel a pixel of OkLab lightness L receives.
struct GradingWeights {
    double shadows;
    double midtones;
    double highlights;
    // The global wheel always applies in full.
    static constexpr double global = 1.0;
};

struct ColorGrading {
    // A wheel adds (cos, sin)(hue direction) × sat/100 × SAT_TO_AB to a and b...
    static constexpr double SAT_TO_AB = 0.09;
    // ...and lum/100 × LUM_TO_L to L, each times the wheel's weight.
    static constexpr double LUM_TO_L = 0.12;

    Wheel shadows;
    Wheel midtones;
    Wheel highlights;
    Wheel global;
    double blending = 50.0;
    double balance = 0.0;

    // True when every wheel's sat and lum equal 0.0 (hues, blending and balance play no part).
    bool is_neutral() const;

    // m = 0.5 − 0.25 × balance/100: the split between shadows and highlights.
    double split() const { return 0.5 - 0.25 * balance / 100.0; }
    // w = 0.15 + 0.5 × blending/100: the width of the overlap.
    double overlap() const { return 0.15 + 0.5 * blending / 100.0; }
    // shadows 1 − smoothstep(m − w, m + w/4, L); highlights smoothstep(m − w/4, m + w, L);
    // midtones max(0, 1 − the other two).
    GradingWeights weights(double lightness) const;

    friend bool operator==(const ColorGrading&, const ColorGrading&) = default;
};

constexpr auto json_record(std::type_identity<Wheel>) {
    return json::record("Wheel", json::field("hue", &Wheel::hue), json::field("sat", &Wheel::sat),
                        json::field("lum", &Wheel::lum));
}

constexpr auto json_record(std::type_identity<ColorGrading>) {
    using G = ColorGrading;
    return json::record("ColorGrading", json::field("shadows", &G::shadows), json::field("midtones", &G::midtones),
                        json::field("highlights", &G::highlights), json::field("global", &G::global),
                        json::field("blending", &G::blending), json::field("balance", &G::balance));
}

}  // namespace zorva::develop::settings
