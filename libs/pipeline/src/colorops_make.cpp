// Preparing the colour controls of a document.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "zorva/develop/document.h"
#include "zorva/pipeline/colorops.h"

namespace zorva::pipeline::colorops {

namespace ds = develop::settings;

namespace {

// NaN lands on the lower bound.
double clamp(double v, double lo, double hi) { return std::fmin(std::fmax(v, lo), hi); }

float f(double v) { return static_cast<float>(v); }

// Polar to rectangular: the hue becomes an OkLCh angle and the saturation the length, so sat 0
// gives no colour offset whatever the hue.
WheelK wheel_k(const ds::Wheel& w) {
    const float h = oklch_hue_of_srgb_hue(w.hue);
    const float s = f(w.sat / 100.0 * ds::ColorGrading::SAT_TO_AB);
    return {std::cos(h) * s, std::sin(h) * s, f(w.lum / 100.0 * ds::ColorGrading::LUM_TO_L)};
}

}  // namespace

PointK PointK::make(const ds::PointColor& p) {
    // Scales all three widths below: range 50 gives 1, 100 gives 2, and the floor of 0.05 keeps
    // the widths above zero at range 0.
    const double r = std::max(clamp(p.range, 0, 100) / 50.0, 0.05);
    PointK k;
    k.lum = f(p.lum);
    // A negative or NaN chroma fails the comparison and becomes 0.
    k.chroma = p.chroma > 0 ? f(p.chroma) : 0.0f;
    k.hue = f(p.hue * std::numbers::pi / 180.0);
    k.hue_shift = f(clamp(p.hue_shift, -100, 100) / 100.0 * 0.5);
    k.sat = f(clamp(p.sat_shift, -100, 100) / 100.0);
    k.lum_shift = f(clamp(p.lum_shift, -100, 100) / 100.0 * 0.2);
    k.variance = f(clamp(p.variance, -100, 100) / 100.0 * 0.8);
    // With range 50 and hue_range 50 this is 1 · (0.1 + 0.3) = 0.4.
    k.hue_width = f(r * (0.1 + 0.6 * clamp(p.hue_range, 0, 100) / 100.0));
    k.chroma_width = f(r * (0.02 + 0.12 * clamp(p.sat_range, 0, 100) / 100.0));
    k.lum_width = f(r * (0.05 + 0.4 * clamp(p.lum_range, 0, 100) / 100.0));
    return k;
}

ColorOps ColorOps::make(const ds::DevelopSettings& doc) {
    ColorOps ops;
    // Picks the branch below: black and white fills bw_mix and adds no points, colour does the
    // reverse.
    ops.bw = ds::renders_black_and_white(doc.treatment, doc.profile.id);
    if (ops.bw) {
        for (std::size_t i = 0; i < BAND_COUNT; ++i) ops.bw_mix[i] = f(doc.bw_mix().band(i) / 100.0);
    } else {
        // The cap applies before neutral points are skipped, so a neutral one among the first
        // MAX_POINTS still takes a place.
        const std::size_t n = std::min(doc.point_colors().size(), MAX_POINTS);
        for (std::size_t i = 0; i < n; ++i) {
            if (!doc.point_colors()[i].is_neutral()) ops.points.push_back(PointK::make(doc.point_colors()[i]));
        }
    }
    const ds::ColorGrading& g = doc.grading();
    ops.grading = !g.is_neutral();
    // Neutral grading leaves wheels, blending and balance at their defaults.
    if (ops.grading) {
        ops.wheels = {wheel_k(g.shadows), wheel_k(g.midtones), wheel_k(g.highlights), wheel_k(g.global)};
        ops.blending = f(g.blending / 100.0);
        ops.balance = f(g.balance / 100.0);
    }
    // Filled for black and white as well; the mixer flag set at the end depends only on the mixer
    // settings.
    for (std::size_t i = 0; i < BAND_COUNT; ++i) {
        const ds::Hsl& band = doc.mixer().band(i);
        ops.mix_hue[i] = f(band.hue / 100.0 * ds::Hsl::MAX_HUE_TURN_RAD);
        ops.mix_sat[i] = f(band.sat / 100.0);
        ops.mix_lum[i] = f(band.lum / 100.0 * 0.18);
    }
    ops.vibrance = f(doc.color.vibrance / 100.0);
    ops.saturation = f(doc.color.saturation / 100.0);
    ops.skin_hue = oklch_hue_of_srgb_hue(ds::ColorAdj::VIBRANCE_PROTECTED_HUE_DEG);
    ops.mixer = !doc.mixer().is_neutral();
    return ops;
}

}  // namespace zorva::pipeline::colorops
