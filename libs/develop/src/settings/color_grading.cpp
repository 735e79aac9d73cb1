/*
 * Tells whether a grade changes anything and splits a lightness into shadow, midtone and highlight
 * weights with two overlapping ramps around the split point.
 */
#include "zorva/develop/settings/color_grading.h"

#include <algorithm>

namespace zorva::develop::settings {

namespace {

// 3t² − 2t³ of t = (x − e0)/(e1 − e0) held within 0..1.
double smoothstep(double e0, double e1, double x) {
    double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return 3.0 * t * t - 2.0 * t * t * t;
}

}  // namespace

bool ColorGrading::is_neutral() const {
    for (const Wheel* w : {&shadows, &midtones, &highlights, &global}) {
        // A hue alone does not count, since sat and lum are what is tested.
        if (w->sat != 0.0 || w->lum != 0.0) return false;
    }
    return true;
}

GradingWeights ColorGrading::weights(double lightness) const {
    const double m = split();
    const double w = overlap();
    GradingWeights g{};
    // With w above 0 and lightness equal to m, t is 0.8 in this ramp and 0.2 in the next: shadows
    // and highlights get 0.104 each, midtones the remaining 0.792.
    g.shadows = 1.0 - smoothstep(m - w, m + w / 4.0, lightness);
    g.highlights = smoothstep(m - w / 4.0, m + w, lightness);
    g.midtones = std::max(0.0, 1.0 - g.shadows - g.highlights);
    return g;
}

}  // namespace zorva::develop::settings
