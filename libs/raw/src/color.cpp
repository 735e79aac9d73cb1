/*
 * Turns a camera's colour data, usually calibrated under two illuminants, and a white point into
 * the transforms that develop its raw pixels. The white's temperature gives one blend weight; that
 * weight mixes the paired matrices, and the mix yields XYZ-to-camera, camera-to-XYZ (D50) and
 * finally a Rec. 2020 matrix with channel gains. The way back, from a camera neutral to its white
 * point, is solved by iteration because the matrix itself depends on the white. Nothing is kept
 * between calls, and degenerate input falls back to a default or gives an empty optional.
 */
#include "zorva/raw/color.h"

#include <algorithm>
#include <cmath>

#include "zorva/color/cct.h"

namespace zorva::raw::color {

namespace {

using zorva::color::bradford;
using zorva::color::D50;
using zorva::color::D65;
using zorva::color::REC2020;
using zorva::color::SRGB;

constexpr double SINGULAR = 1e-300;
constexpr double ILLUMINANT1_FALLBACK = 2856;
constexpr double ILLUMINANT2_FALLBACK = 6504;

bool singular(const Mat3& m) noexcept { return std::fabs(m.det()) < SINGULAR; }

// w is the share of a: 1 gives a, 0 gives b.
Mat3 lerp(const Mat3& a, const Mat3& b, double w) noexcept {
    Mat3 r;
    for (std::size_t i = 0; i < 9; ++i) r.m[i] = w * a.m[i] + (1.0 - w) * b.m[i];
    return r;
}

// Both present: blended by w; else the one present; else none.
std::optional<Mat3> weighted(const std::optional<Mat3>& a, const std::optional<Mat3>& b, double w) noexcept {
    if (a && b) return lerp(*a, *b, w);
    if (a) return a;
    return b;
}

// M * XYZ(white), divided by its largest component when that is positive, else (1, 1, 1).
std::array<double, 3> camera_neutral(const Mat3& xyz_to_cam, Xy white) noexcept {
    auto n = xyz_to_cam.apply(white.to_xyz());
    const double top = std::max({n[0], n[1], n[2]});
    // Written as a negation so that a NaN maximum also ends in the neutral (1, 1, 1).
    if (!(top > 0)) return {1, 1, 1};
    return {n[0] / top, n[1] / top, n[2] / top};
}

// The route without forward matrices: the inverted camera matrix gives XYZ relative to the white
// itself, so Bradford adaptation has to bring it to D50 afterwards.
Mat3 color_matrix_path(const ColorData& data, Xy white) noexcept {
    return bradford(white, D50).mul(xyz_to_camera(data, white).inverse());
}

}  // namespace

// The codes are those of the EXIF LightSource tag, the results in kelvin. Other codes give
// nullopt, which leaves the choice of a default to the caller.
std::optional<double> light_source_kelvin(std::uint16_t code) noexcept {
    switch (code) {
        case 1: return 5500;   // daylight
        case 2: return 4150;   // fluorescent
        case 3: return 2850;   // tungsten
        case 4: return 5500;   // flash
        case 9: return 5500;   // fine weather
        case 10: return 6500;  // cloudy
        case 11: return 7500;  // shade
        case 12: return 6430;  // daylight fluorescent
        case 13: return 5000;  // day white fluorescent
        case 14: return 4150;  // cool white fluorescent
        case 15: return 3450;  // white fluorescent
        case 16: return 2940;  // warm white fluorescent
        case 17: return 2856;  // standard light A
        case 18: return 4874;  // standard light B
        case 19: return 6774;  // standard light C
        case 20: return 5503;  // D55
        case 21: return 6504;  // D65
        case 22: return 7504;  // D75
        case 23: return 5003;  // D50
        case 24: return 3200;  // ISO studio tungsten
        default: return std::nullopt;
    }
}

bool has_matrix(const ColorData& data) noexcept { return data.color_matrix1 || data.color_matrix2; }

// The share of the first calibration, linear in reciprocal temperature. With illuminants of 2856 K
// and 6504 K, a white of 5000 K gives (0.0002000 - 0.0001538) / (0.0003501 - 0.0001538), about
// 0.24. Whites beyond either illuminant are clamped to that illuminant's matrices, not
// extrapolated.
double illuminant_weight(const ColorData& data, Xy white) noexcept {
    const double t = zorva::color::xy_to_temp_tint(white).temp;
    const double t1 = light_source_kelvin(data.calibration_illuminant1).value_or(ILLUMINANT1_FALLBACK);
    const double t2 = light_source_kelvin(data.calibration_illuminant2).value_or(ILLUMINANT2_FALLBACK);
    // Illuminants less than 1 K apart would make the divisor below zero or tiny; the first
    // calibration then counts in full.
    if (std::fabs(t1 - t2) < 1) return 1;
    const double w = (1.0 / t - 1.0 / t2) / (1.0 / t1 - 1.0 / t2);
    return std::clamp(w, 0.0, 1.0);
}

// Analog balance times the blended camera calibration. A missing factor is the identity, so with
// neither present the product changes nothing.
Mat3 ab_cc(const ColorData& data, double w) noexcept {
    const Mat3 ab = data.analog_balance
                        ? Mat3::diag((*data.analog_balance)[0], (*data.analog_balance)[1], (*data.analog_balance)[2])
                        : Mat3::identity();
    const Mat3 cc = weighted(data.camera_calibration1, data.camera_calibration2, w).value_or(Mat3::identity());
    return ab.mul(cc);
}

Mat3 xyz_to_camera(const ColorData& data, Xy white) noexcept {
    const double w = illuminant_weight(data, white);
    const auto cm = weighted(data.color_matrix1, data.color_matrix2, w);
    // Without any colour matrix the camera's channels are taken to be linear sRGB.
    if (!cm) return SRGB.from_xyz();
    return ab_cc(data, w).mul(*cm);
}

// Prefers the blended forward matrix and falls back to color_matrix_path when there is none, when
// no colour matrix exists to derive the neutral from, or when the balance cannot be inverted.
Mat3 camera_to_xyz_d50(const ColorData& data, Xy white) noexcept {
    const double w = illuminant_weight(data, white);
    const auto fm = weighted(data.forward_matrix1, data.forward_matrix2, w);
    if (!has_matrix(data) || !fm) return color_matrix_path(data, white);

    const Mat3 abcc = ab_cc(data, w);
    if (singular(abcc)) return color_matrix_path(data, white);
    const Mat3 abcc_inv = abcc.inverse();
    const auto r = abcc_inv.apply(camera_neutral(xyz_to_camera(data, white), white));
    // All three components are divisors below, so zero, negative or NaN ones must leave here.
    if (!(r[0] > 1e-9 && r[1] > 1e-9 && r[2] > 1e-9)) return color_matrix_path(data, white);
    // Read from the right: undo balance and calibration, scale the white to (1, 1, 1), then apply
    // the forward matrix. With r = (0.5, 1, 0.8) the diagonal is (2, 1, 1.25), which takes r to
    // exactly (1, 1, 1).
    return fm->mul(Mat3::diag(1.0 / r[0], 1.0 / r[1], 1.0 / r[2])).mul(abcc_inv);
}

// Splits the conversion into gains and a matrix that expects pixels already multiplied by them. A
// neutral of (0.5, 1, 0.8) gives gains (2, 1, 1.25). Both parts must come from the same call,
// since the matrix divides these very gains out again.
CameraTransform camera_transform_of(const ColorData& data, Xy white) noexcept {
    const auto n = camera_neutral(xyz_to_camera(data, white), white);
    std::array<double, 3> q{};
    for (std::size_t i = 0; i < 3; ++i) q[i] = n[i] > 1e-9 ? 1.0 / n[i] : 1.0;
    const double least = std::min({q[0], q[1], q[2]});
    const std::array<double, 3> g{q[0] / least, q[1] / least, q[2] / least};

    Mat3 a = REC2020.from_xyz()
                 .mul(bradford(D50, D65))
                 .mul(camera_to_xyz_d50(data, white))
                 .mul(Mat3::diag(1.0 / g[0], 1.0 / g[1], 1.0 / g[2]));
    // The nine entries sum to the three outputs for a gained white of (1, 1, 1), so s is their
    // mean. Dividing by it makes that mean 1; a sum near zero leaves the matrix unscaled.
    double sum = 0;
    for (const double v : a.m) sum += v;
    const double s = sum / 3.0;
    if (std::fabs(s) > 1e-12) {
        for (double& v : a.m) v /= s;
    }

    CameraTransform t;
    t.matrix = a;
    t.white = white;
    t.baseline_exposure = data.baseline_exposure;
    t.gains = {static_cast<float>(g[0]), static_cast<float>(g[1]), static_cast<float>(g[2])};
    t.no_matrix = !has_matrix(data);
    return t;
}

// Fixed-point iteration: the matrix for the current guess converts the neutral to a chromaticity,
// which becomes the next guess. It ends once both coordinates move by less than 1e-9, or after
// MAX_STEPS with the last candidate. A singular matrix or an unusable candidate returns the guess
// reached so far.
Xy neutral_to_xy(const ColorData& data, const std::array<double, 3>& neutral) noexcept {
    constexpr int MAX_STEPS = 50;
    Xy cur = D50;
    Xy cand = cur;
    for (int step = 0; step < MAX_STEPS; ++step) {
        const Mat3 m = xyz_to_camera(data, cur);
        if (singular(m)) return cur;
        const auto xyz = m.inverse().apply(neutral);
        const double s = xyz[0] + xyz[1] + xyz[2];
        cand = s > 0 ? Xy{xyz[0] / s, xyz[1] / s} : D65;
        if (!std::isfinite(cand.x) || !(std::isfinite(cand.y) && cand.y > 0)) return cur;
        // Keeps the next guess within a bounded range of chromaticities, so one wild step cannot
        // derail the temperature lookup.
        cand = {std::clamp(cand.x, 0.1, 0.7), std::clamp(cand.y, 0.1, 0.7)};
        if (std::fabs(cand.x - cur.x) < 1e-9 && std::fabs(cand.y - cur.y) < 1e-9) return cand;
        cur = cand;
    }
    return cand;
}

// Finds the white that would render `color` neutral, where `color` is an output of the transform
// for `current`. Inverting the matrix gives gained camera values, and dividing by the gains gives
// the plain camera neutral to solve for.
std::optional<Xy> neutral_white(const ColorData& data, const std::array<double, 3>& color, Xy current) noexcept {
    if (!has_matrix(data)) return std::nullopt;
    const CameraTransform t = camera_transform_of(data, current);
    if (singular(t.matrix)) return std::nullopt;
    auto k = t.matrix.inverse().apply(color);
    for (std::size_t i = 0; i < 3; ++i) {
        k[i] /= static_cast<double>(t.gains[i]);
        if (!(std::isfinite(k[i]) && k[i] > 0)) return std::nullopt;
    }
    return neutral_to_xy(data, k);
}

// Sources in order of precedence: the stored chromaticity, the stored neutral, the multipliers,
// then D65.
Xy as_shot_white_xy_of(const ColorData& data, const std::optional<std::array<float, 3>>& multipliers) noexcept {
    if (data.as_shot_xy) return *data.as_shot_xy;
    if (data.as_shot_neutral) return neutral_to_xy(data, *data.as_shot_neutral);
    if (multipliers) {
        const auto& m = *multipliers;
        const bool usable = std::all_of(m.begin(), m.end(), [](float v) { return std::isfinite(v) && v > 0; });
        if (usable) {
            // Multipliers are what turns the neutral grey, so the neutral is their reciprocal: (2,
            // 1, 1.6) becomes (0.5, 1, 0.625).
            return neutral_to_xy(data, {1.0 / static_cast<double>(m[0]), 1.0 / static_cast<double>(m[1]),
                                        1.0 / static_cast<double>(m[2])});
        }
    }
    return D65;
}

// A matrix that takes pixels already rendered for `from` to their rendering for `to`: back to
// gained camera values, over to the other gains by their ratio, and forward again. Baseline
// exposure takes no part.
std::optional<Mat3> rebalance(const ColorData& data, Xy from, Xy to) noexcept {
    if (!has_matrix(data)) return std::nullopt;
    const CameraTransform t1 = camera_transform_of(data, from);
    const CameraTransform t2 = camera_transform_of(data, to);
    if (singular(t1.matrix)) return std::nullopt;
    const Mat3 d = Mat3::diag(static_cast<double>(t2.gains[0] / t1.gains[0]),
                              static_cast<double>(t2.gains[1] / t1.gains[1]),
                              static_cast<double>(t2.gains[2] / t1.gains[2]));
    return t2.matrix.mul(d).mul(t1.matrix.inverse());
}

}  // namespace zorva::raw::color
