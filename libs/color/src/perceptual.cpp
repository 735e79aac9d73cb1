/*
 * Builds the OkLab matrices in double, rounds them to float, and serves them from one shared
 * static, either by reference or as a flat copy.
 */
#include "zorva/color/perceptual.h"

#include "zorva/color/matrix.h"

namespace zorva::color {

namespace {

std::array<float, 9> to_f32(const std::array<double, 9>& m) {
    std::array<float, 9> r{};
    for (std::size_t i = 0; i < 9; ++i) r[i] = static_cast<float>(m[i]);
    return r;
}

OkMats build() {
    const Mat3 product = Mat3{OKLAB_M1}.mul(REC2020.to_xyz());
    OkMats k;
    k.rgb_to_lms = product.to_f32().m;
    // Inverts the double product, not its rounded float form, so the rounding of rgb_to_lms does
    // not carry into the inverse.
    k.lms_to_rgb = product.inverse().to_f32().m;
    k.lms_to_lab = to_f32(OKLAB_M2);
    k.lab_to_lms = to_f32(OKLAB_M2_INV);
    return k;
}

}  // namespace

const OkMats& mats() noexcept {
    static const OkMats m = build();
    return m;
}

std::array<float, 36> oklab_matrices() noexcept {
    const OkMats& k = mats();
    std::array<float, 36> out{};
    for (std::size_t i = 0; i < 9; ++i) {
        out[i] = k.rgb_to_lms[i];
        out[9 + i] = k.lms_to_rgb[i];
        out[18 + i] = k.lms_to_lab[i];
        out[27 + i] = k.lab_to_lms[i];
    }
    return out;
}

}  // namespace zorva::color
