/*
 * Converts 8-bit sRGB colours to 16-bit Rec. 2020 page samples, picks black or white ink for a
 * background, and forces resolutions and pixel counts into usable ranges.
 */
#include "zorva/print/compose.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zorva/color/matrix.h"
#include "zorva/pipeline/output.h"

namespace zorva::print::compose {

PageRgb16 rec2020_from_srgb8(Srgb8 srgb) {
    std::array<float, 3> linear{};
    for (std::size_t i = 0; i < 3; ++i) {
        const float c = static_cast<float>(srgb[i]) / 255.0f;
        linear[i] = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
    }
    // Built on the first call and reused, since the matrix is the same for every colour.
    static const color::Mat3 to_rec2020 = color::SRGB.to_space(color::REC2020);
    const auto wide = to_rec2020.apply_f32(linear);
    const auto curve = pipeline::output::OutputTrc::rec709();
    PageRgb16 out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const float v = curve.encode(std::clamp(wide[i], 0.0f, 1.0f)) * 65535.0f + 0.5f;
        out[i] = v <= 0 ? 0 : v >= 65535.0f ? 65535 : static_cast<std::uint16_t>(std::trunc(v));
    }
    return out;
}

Srgb8 mark_ink(Srgb8 bg) {
    // Weighted on the encoded values: pure green gives about 182 and takes black ink, pure red
    // about 54 and takes white.
    const double luma = 0.2126 * bg[0] + 0.7152 * bg[1] + 0.0722 * bg[2];
    return luma < 128 ? Srgb8{255, 255, 255} : Srgb8{0, 0, 0};
}

float print_ppi(float ppi) {
    // Needed before the clamp, which would let NaN through.
    if (!std::isfinite(ppi)) return DEFAULT_PPI;
    return std::clamp(ppi, 72.0f, 720.0f);
}

std::uint32_t round_px(double v) {
    // Negated so that NaN also gives 0.
    if (!(v > 0)) return 0;
    const double r = std::round(v);  // halves away from zero
    if (r >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(r);
}

}  // namespace zorva::print::compose
