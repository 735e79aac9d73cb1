// The starting colour written as DNG colour data, for export, DNG conversion and merging, and
// the raw's own lens geometry for the fit.

#include "zorva/looks/tags.h"

#include <algorithm>
#include <cmath>

#include "zorva/looks/tone_fit.h"
#include "zorva/raw/color.h"

namespace zorva::looks {
namespace {

bool finite_matrix(const color::Mat3& m) {
    return std::ranges::all_of(m.m, [](double v) { return std::isfinite(v); });
}

// The geometry of one WarpRectilinear, when it is usable.
std::optional<LensGeometry> geometry_of(const raw::opcodes::WarpRectilinear& warp) {
    if (warp.sets.empty()) return std::nullopt;
    // A lone set serves the whole image. With several, the second is taken, so of three sets for
    // red, green and blue it is the green one.
    const auto& set = warp.sets.size() == 1 ? warp.sets[0] : warp.sets[1];
    // Just these four coefficients are tested because just these four are copied into the result
    // below.
    for (std::size_t k = 0; k < 4; ++k)
        if (!std::isfinite(set[k])) return std::nullopt;
    const auto in_unit = [](double v) { return std::isfinite(v) && v >= 0.0 && v <= 1.0; };
    if (!in_unit(warp.cx) || !in_unit(warp.cy)) return std::nullopt;
    LensGeometry g;
    for (std::size_t k = 0; k < 4; ++k) g.coefficients[k] = set[k];
    g.cx = warp.cx;
    g.cy = warp.cy;
    return g;
}

}  // namespace

bool lens_opcode(const raw::opcodes::Opcode& op) noexcept {
    return op.is<raw::opcodes::WarpRectilinear>() || op.is<raw::opcodes::WarpRectilinear2>() ||
           op.is<raw::opcodes::FixVignetteRadial>();
}

// The first pass has to finish before the second starts: one WarpRectilinear2 among the applied
// opcodes means no answer, even when a usable WarpRectilinear stands before it. In the second pass
// an unusable warp is skipped and the next one gets its chance.
std::optional<LensGeometry> lens_geometry(std::span<const raw::opcodes::Opcode> opcodes) {
    const auto applied = raw::opcodes::applied_ops(opcodes);
    for (const raw::opcodes::Opcode& op : applied)
        if (op.is<raw::opcodes::WarpRectilinear2>()) return std::nullopt;
    for (const raw::opcodes::Opcode& op : applied)
        if (const auto* warp = op.get_if<raw::opcodes::WarpRectilinear>())
            if (auto g = geometry_of(*warp)) return g;
    return std::nullopt;
}

// Scales the rows of the default colour data's matrix so that `white` lands exactly on `neutral`.
// If the white comes out as {0.5, 1.0, 0.8} and the neutral is {0.5, 1.0, 0.6}, the rows are
// multiplied by 1, 1 and 0.75.
std::optional<color::Mat3> declaring(color::Xy white, const std::array<double, 3>& neutral) {
    const color::Mat3 a = raw::color::xyz_to_camera(raw::ColorData{}, white);
    const auto w = a.apply(white.to_xyz());
    // These values become divisors; zero would give infinite rows and a negative one would flip a
    // row's sign.
    for (const double v : w)
        if (!std::isfinite(v) || !(v > 1e-9)) return std::nullopt;
    return color::Mat3::diag(neutral[0] / w[0], neutral[1] / w[1], neutral[2] / w[2]).mul(a);
}

std::optional<raw::ColorData> colour_tags(const StartingColour& start, const TagSource& source,
                                          std::optional<double> baseline_sharpness) {
    const auto& look = start.look;
    // The look's matrix goes on the left, so it acts on colours the transform has already
    // converted.
    color::Mat3 m = look ? look->matrix.mul(start.transform.matrix) : start.transform.matrix;
    double sum = 0;
    for (const double v : m.m) sum += v;
    // The mean row sum, which is the average output for an input of (1, 1, 1). It is divided out
    // of the matrix and returned as exposure: entries summing to 6 give a norm of 2, a halved
    // matrix and log2(2) = 1 stop more baseline exposure.
    const double norm = sum / 3.0;
    if (!std::isfinite(norm) || !(norm > 1e-6)) return std::nullopt;
    const auto& g = start.transform.gains;
    for (const float v : g)
        if (!std::isfinite(v) || !(v > 0.0f)) return std::nullopt;
    for (double& v : m.m) v /= norm;
    // Read from right to left: camera to linear Rec. 2020, then to XYZ under D65, then adapted to
    // D50, the white that DNG forward matrices map to.
    const color::Mat3 forward = color::bradford(color::D65, color::D50).mul(color::REC2020.to_xyz()).mul(m);
    const double least = std::min({static_cast<double>(g[0]), static_cast<double>(g[1]), static_cast<double>(g[2])});
    // The neutral is the inverse of the gains, scaled so that the channel with the smallest gain
    // is 1. Gains {2, 1, 1.6} give {0.5, 1, 0.625}.
    const std::array<double, 3> neutral{least / g[0], least / g[1], least / g[2]};

    raw::ColorData out;
    const bool spectral = source.spectral && raw::color::has_matrix(*source.spectral);
    if (spectral) {
        out.color_matrix1 = source.spectral->color_matrix1;
        out.color_matrix2 = source.spectral->color_matrix2;
        // A non-finite source matrix ends the whole conversion; it does not fall back to a
        // declared matrix.
        for (const auto& cm : {out.color_matrix1, out.color_matrix2})
            if (cm && !finite_matrix(*cm)) return std::nullopt;
        out.calibration_illuminant1 = source.spectral->calibration_illuminant1;
        out.calibration_illuminant2 = source.spectral->calibration_illuminant2;
    } else {
        // A filled copy without a matrix declares one for the white the fit ended with.
        const auto declared = declaring(source.spectral ? start.white : source.white, neutral);
        if (!declared) return std::nullopt;
        out.color_matrix1 = *declared;
        out.calibration_illuminant1 = 21;  // D65
        out.calibration_illuminant2 = 0;
    }
    out.forward_matrix1 = forward;
    // The fit yields one forward matrix for whatever light, so both slots get the same one and
    // interpolating between the illuminants changes nothing.
    if (out.color_matrix2) out.forward_matrix2 = forward;
    out.as_shot_neutral = neutral;
    out.baseline_exposure = std::log2(norm) + start.transform.baseline_exposure;
    out.baseline_sharpness = baseline_sharpness;
    if (look) {
        if (look->hue_sat) out.camera_profile.hue_sat_maps[0] = *look->hue_sat;
        out.camera_profile.tone_curve = dng_tone_curve(look->tone);
    }
    return out;
}

}  // namespace zorva::looks
