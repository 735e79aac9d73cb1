/*
 * Holds the arithmetic behind a display profile: per-channel lookup tables, white balancing of a
 * primaries matrix, the Rec. 2020 to D50 XYZ matrix and a hash of the profile's bytes. It keeps no
 * state and does not call the colour engine.
 */
#include <cmath>

#include "zorva/base/siphash.h"
#include "zorva/codecs/display.h"

namespace zorva::codecs::display {

CurveTables curve_tables(const std::array<space::Trc, 3>& curves) {
    CurveTables out{};
    for (std::size_t j = 0; j < 3; ++j) {
        for (std::size_t k = 0; k < 256; ++k) {
            const float a = static_cast<float>(k) / 255.0f;
            float target = a > 0.04045f ? std::pow((a + 0.055f) / 1.055f, 2.4f) : a / 12.92f;
            target = std::fmin(std::fmax(target, 0.0f), 1.0f);
            float low = 0.0f;
            float high = 1.0f;
            float mid = 0.5f;
            // Bisects for the device value whose linear light is target, which needs a curve that
            // never falls. With a linear curve, code 128 has the target 0.2159 and ends as 0.2159
            // * 255 + 0.5 = 55.55, cut to 55.
            for (int i = 0; i < 24; ++i) {
                if (curves[j].to_linear(mid) < target) {
                    low = mid;
                } else {
                    high = mid;
                }
                mid = (low + high) / 2.0f;
            }
            const float code = std::fmin(std::fmax(mid * 255.0f + 0.5f, 0.0f), 255.0f);
            out[j * 256 + k] = static_cast<std::uint8_t>(code);
        }
    }
    return out;
}

std::optional<color::Mat3> white_balanced(const color::Mat3& p) {
    // Written as a negated >= so that a NaN determinant is refused too.
    if (!(std::abs(p.det()) >= 1e-300)) return std::nullopt;
    // Scaling each column by its entry of s makes RGB (1, 1, 1) map to (1, 1, 1). A diagonal
    // matrix of 2, 4, 5 gives s = 0.5, 0.25, 0.2 and becomes the identity.
    const std::array<double, 3> s = p.inverse().apply({1.0, 1.0, 1.0});
    for (double v : s) {
        if (!std::isfinite(v) || !(v > 0.0)) return std::nullopt;
    }
    color::Mat3 out = p;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) out.m[static_cast<std::size_t>(row * 3 + col)] *= s[static_cast<std::size_t>(col)];
    }
    return out;
}

color::Mat3 rec2020_to_xyz_d50() { return color::bradford(color::D65, color::D50).mul(color::REC2020.to_xyz()); }

std::uint64_t hash(std::span<const std::uint8_t> bytes) {
    base::SipHasher<1, 3, 64> h(base::ZORVA_SIP_KEY);
    h.write_u64(bytes.size());
    h.write(bytes);
    // Setting the lowest bit means the result is never 0.
    return h.finish()[0] | 1u;
}

}  // namespace zorva::codecs::display
