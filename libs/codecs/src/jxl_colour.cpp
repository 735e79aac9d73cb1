/*
 * Converts decoded samples in place to linear Rec. 2020 light. The encoding selects a transfer
 * curve and a set of primaries; each pixel goes through the curve, then for HLG a gain that
 * depends on its luminance, then for RGB the matrix to Rec. 2020. This order matters, as the gain
 * and the matrix are only right on linear values. The work runs in parallel on chunks of whole
 * pixels.
 */
#include "jxl_colour.h"

#include <algorithm>
#include <cmath>

#include "zorva/color/matrix.h"
#include "zorva/base/parallel.h"

namespace zorva::codecs::jxl {

namespace {

constexpr std::size_t CHUNK = 16384;
constexpr double PQ_PEAK = 10000.0;
constexpr double REFERENCE_WHITE = 203.0;

float srgb(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }
float bt709(float v) { return v < 0.081f ? v / 4.5f : std::pow((v + 0.099f) / 1.099f, 1.0f / 0.45f); }

float pq(float v) {
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
                     c3 = 2392.0 / 4096 * 32;
    const double e = std::pow(static_cast<double>(v), 1.0 / m2);
    // Near black e falls below c1, and fmax holds the base at 0, since a fractional power of a
    // negative number is NaN. Full signal gives 10000 / 203, about 49.3 times reference white.
    const double y = std::pow(std::fmax(e - c1, 0.0) / (c2 - c3 * e), 1.0 / m1);
    return static_cast<float>(y * PQ_PEAK / REFERENCE_WHITE);
}

// HLG as BT.2100 displays it on its nominal 1,000 cd/m² peak: the inverse OETF per channel,
// then the OOTF, which raises luminance to the system gamma 1.2. Reference white (75 %
// signal) comes out at 0.203 of the peak, so dividing by 0.203 gives 1.0 at 203 cd/m².
constexpr double HLG_GAMMA = 1.2;
constexpr double HLG_REFERENCE = 0.203;

double hlg_inverse(double v) {
    constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
    // The two branches meet at 0.5, where both give 1/12.
    return v <= 0.5 ? v * v / 3.0 : (std::exp((v - c) / a) + b) / 12.0;
}

// Odd extension below zero, as the other curves of the system.
template <class F>
float odd(F f, float v) {
    // Mirrors the curve because std::pow gives NaN for a negative base with a fractional exponent.
    return v < 0.0f ? -f(-v) : f(v);
}

color::Xy white_of(const JxlColorEncoding& e) {
    switch (e.white_point) {
        case JXL_WHITE_POINT_E: return {1.0 / 3, 1.0 / 3};
        case JXL_WHITE_POINT_DCI: return {0.314, 0.351};
        case JXL_WHITE_POINT_CUSTOM: return {e.white_point_xy[0], e.white_point_xy[1]};
        default: return color::D65;
    }
}

color::RgbSpace space_of(const JxlColorEncoding& e) {
    // sRGB primaries stay in force for any value the switch does not list.
    color::RgbSpace s = color::SRGB;
    switch (e.primaries) {
        case JXL_PRIMARIES_2100: s = color::REC2020; break;
        case JXL_PRIMARIES_P3: s = color::DISPLAY_P3; break;
        case JXL_PRIMARIES_CUSTOM:
            s.red = {e.primaries_red_xy[0], e.primaries_red_xy[1]};
            s.green = {e.primaries_green_xy[0], e.primaries_green_xy[1]};
            s.blue = {e.primaries_blue_xy[0], e.primaries_blue_xy[1]};
            break;
        default: break;
    }
    s.name = "JPEG XL";
    // The white point is set apart from the primaries, so P3 primaries can go with the DCI white.
    s.white = white_of(e);
    return s;
}

}  // namespace

void to_linear_rec2020(std::span<float> samples, std::size_t stride, std::size_t colours,
                       const JxlColorEncoding& e) {
    const auto curve = [&](float v) -> float {
        switch (e.transfer_function) {
            case JXL_TRANSFER_FUNCTION_LINEAR: return v;
            case JXL_TRANSFER_FUNCTION_709: return odd(bt709, v);
            case JXL_TRANSFER_FUNCTION_PQ: return odd(pq, v);
            case JXL_TRANSFER_FUNCTION_HLG: return odd([](float x) { return static_cast<float>(hlg_inverse(x)); }, v);
            case JXL_TRANSFER_FUNCTION_DCI: return odd([](float x) { return std::pow(x, 2.6f); }, v);
            case JXL_TRANSFER_FUNCTION_GAMMA: {
                // The stored gamma is the encoding exponent: 0.45455 decodes with a power of about
                // 2.2. Zero or less leaves samples unchanged.
                const float g = e.gamma > 0 ? static_cast<float>(1.0 / e.gamma) : 1.0f;
                return odd([g](float x) { return std::pow(x, g); }, v);
            }
            default: return odd(srgb, v);
        }
    };
    const bool rgb = colours >= 3;
    const color::RgbSpace space = space_of(e);
    const color::Mat3f m = space.to_space(color::REC2020).to_f32();
    const bool hlg = e.transfer_function == JXL_TRANSFER_FUNCTION_HLG;
    // Weights of the image's own primaries, so the HLG luminance has to be taken before the matrix
    // changes them.
    const auto luma = space.luma();
    // The chunk size is a multiple of stride, so no pixel is split between two chunks.
    base::par_chunks(samples, CHUNK * stride, [&](std::size_t, std::span<float> part) {
        for (std::size_t i = 0; i + stride <= part.size(); i += stride) {
            float* p = part.data() + i;
            // Stops at the colour samples, so alpha keeps its value.
            for (std::size_t c = 0; c < colours; ++c) p[c] = curve(p[c]);
            if (hlg) {
                const double y = rgb ? luma[0] * p[0] + luma[1] * p[1] + luma[2] * p[2] : p[0];
                // One gain for all channels keeps their ratios. For a grey signal of 0.75, y is
                // about 0.265, the gain about 3.78 and the result about 1.0. Luminance of zero or
                // less gives black.
                const double gain = (y > 0 ? std::pow(y, HLG_GAMMA - 1.0) : 0.0) / HLG_REFERENCE;
                for (std::size_t c = 0; c < colours; ++c) p[c] = static_cast<float>(p[c] * gain);
            }
            if (!rgb) continue;
            const auto out = m.apply({p[0], p[1], p[2]});
            std::copy(out.begin(), out.end(), p);
        }
    });
}

}  // namespace zorva::codecs::jxl
