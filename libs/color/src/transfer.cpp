/*
 * Fills the sRGB decoding and encoding tables by evaluating the piecewise curve in float, and
 * hands them out as shared statics.
 */
#include "zorva/color/transfer.h"

namespace zorva::color {

namespace {

DecLut build_dec() {
    DecLut t{};
    for (std::size_t i = 0; i < DEC_LUT_SIZE; ++i) {
        const float x = static_cast<float>(i) / 255.0f;
        if (x <= 0.04045f) {
            t[i] = x / 12.92f;
        } else {
            const float base = (x + 0.055f) / 1.055f;
            t[i] = std::pow(base, 2.4f);
        }
    }
    return t;
}

EncLut build_enc() {
    EncLut t{};
    for (std::size_t i = 0; i < ENC_LUT_SIZE; ++i) {
        const float tt = static_cast<float>(i) / 16383.0f;
        // The index stands for sqrt(linear), so squaring it undoes the mapping of enc_index. The
        // root spacing puts more entries in the dark range, where the curve is steep.
        const float c = tt * tt;
        float e;
        if (c <= 0.0031308f) {
            e = c * 12.92f;
        } else {
            e = std::pow(c, 0.41666666f);
            e = e * 1.055f;
            e = e + -0.055f;
        }
        float q = e * 255.0f;
        // Adding a half before truncation rounds to nearest: entry 8192 gives q of about 136.97,
        // then 137.47, so code 137.
        q = q + 0.5f;
        std::uint32_t code = 0;
        if (q > 0.0f) code = static_cast<std::uint32_t>(q);  // truncation toward zero
        t[i] = static_cast<std::uint8_t>(code < 255u ? code : 255u);
    }
    return t;
}

}  // namespace

// Function-local statics: built once by the first caller, others wait; later calls cost
// one acquire load of the guard.
const DecLut& dec_lut() noexcept {
    static const DecLut table = build_dec();
    return table;
}

const EncLut& enc_lut() noexcept {
    static const EncLut table = build_enc();
    return table;
}

}  // namespace zorva::color
