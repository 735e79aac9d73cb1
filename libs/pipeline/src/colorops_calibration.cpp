// The calibration primaries matrix: each Rec. 2020 primary turned and scaled in OkLCh,
// then rescaled so that neutral colours stay where they are. Solved in 64-bit floats.

#include <algorithm>
#include <cmath>

#include "zorva/color/perceptual.h"
#include "zorva/develop/settings/calibration.h"
#include "zorva/pipeline/colorops.h"

namespace zorva::pipeline::colorops {

namespace {

using Vec = std::array<double, 3>;

Vec mul(const std::array<float, 9>& m, const Vec& v) {
    return {(double(m[0]) * v[0] + double(m[1]) * v[1]) + double(m[2]) * v[2],
            (double(m[3]) * v[0] + double(m[4]) * v[1]) + double(m[5]) * v[2],
            (double(m[6]) * v[0] + double(m[7]) * v[1]) + double(m[8]) * v[2]};
}

// The cube root keeps the sign, so a negative cone response survives the trip to Lab and back.
Vec to_lab(const Vec& rgb) {
    const auto& k = color::mats();
    const Vec lms = mul(k.rgb_to_lms, rgb);
    return mul(k.lms_to_lab, {std::cbrt(lms[0]), std::cbrt(lms[1]), std::cbrt(lms[2])});
}

// Undoes to_lab: the inverse matrices in reverse order, with cubing in place of the cube root.
Vec to_rgb(const Vec& lab) {
    const auto& k = color::mats();
    const Vec l = mul(k.lab_to_lms, lab);
    return mul(k.lms_to_rgb, {l[0] * l[0] * l[0], l[1] * l[1] * l[1], l[2] * l[2] * l[2]});
}

// NaN becomes -100, since fmax returns its other operand.
double clamp100(double v) { return std::fmin(std::fmax(v, -100.0), 100.0); }

}  // namespace

// Empty when no primary moves or when the moved ones cannot be inverted.
std::optional<color::Mat3f> calibration_matrix(const develop::settings::Calibration& c) {
    if (!c.moves_primaries()) return std::nullopt;
    using C = develop::settings::Calibration;
    const std::array<double, 3> hue{c.red_hue, c.green_hue, c.blue_hue};
    const std::array<double, 3> sat{c.red_sat, c.green_sat, c.blue_sat};
    color::Mat3 p;
    for (int i = 0; i < 3; ++i) {
        Vec unit{};
        unit[static_cast<std::size_t>(i)] = 1.0;
        const Vec lab = to_lab(unit);
        // A slider at 50 turns the primary by half of HUE_TURN_RAD; the lightness lab[0] is
        // carried over unchanged.
        const double h = std::atan2(lab[2], lab[1]) + clamp100(hue[i]) / 100.0 * C::HUE_TURN_RAD;
        const double ch = std::hypot(lab[1], lab[2]) * (1.0 + C::CHROMA_GAIN * clamp100(sat[i]) / 100.0);
        const Vec col = to_rgb({lab[0], ch * std::cos(h), ch * std::sin(h)});
        // Moved primary i fills column i, so p applied to an RGB triple mixes the moved primaries.
        for (int r = 0; r < 3; ++r) p.m[static_cast<std::size_t>(r * 3 + i)] = col[static_cast<std::size_t>(r)];
    }
    // Written as a negated comparison so that a NaN determinant is rejected too.
    if (!(std::fabs(p.det()) >= 1e-300)) return std::nullopt;
    // Solves p · s = (1, 1, 1). Scaling column i by s[i] then makes each row sum to 1, which is
    // what keeps white and the greys fixed.
    const Vec s = p.inverse().apply({1.0, 1.0, 1.0});
    color::Mat3 out = p;
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t col = 0; col < 3; ++col) out.m[r * 3 + col] *= s[col];
    return out.to_f32();
}

}  // namespace zorva::pipeline::colorops
