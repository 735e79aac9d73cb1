#pragma once
// The per-pixel kernel of the finish stage, split where the colour leaves scene-linear light
// (the tests drive each half on its own).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zorva/color/perceptual.h"
#include "zorva/pipeline/finish/finish.h"
#include "zorva/pipeline/finish/params.h"
#include "zorva/pipeline/local/prepare.h"

namespace zorva::pipeline::finish::detail {

using Vec3 = std::array<float, 3>;

// What every pixel of one finish reads: the parameters, the prepared planes, the masks'
// term vectors and the per-render constants.
struct Kernel {
    const FinishParams& p;
    const Prepared& pr;
    std::vector<MaskTerms> terms;
    float aspect = 1;     // of the full output frame
    float long_side = 1;  // of the source, in pixels
    bool hdr = false;     // peak above 1
    bool exact = false;   // deep output: the exact sRGB formula instead of the table
    bool ops_leave = false;  // the colour operations change nothing without local changes
    const std::array<float, 4097>* table = nullptr;
    const color::OkMats* ok = nullptr;

    // Exposure, local adjustments, dehaze, local tone, calibration, the tone map and the
    // colour operations of prepared pixel i: tone-mapped linear Rec. 2020.
    Vec3 scene(std::size_t i) const;
    // Vignette, soft proof, output space and gamut mapping, encoding, curves, grain, the 3D
    // LUT profile and the warning colours of output pixel (x, y): sRGB-curve values.
    Vec3 output(std::size_t x, std::size_t y, Vec3 d) const;
};

Kernel kernel_for(const FinishParams& p, const Prepared& prepared, bool exact);

inline float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

inline float srgb_decode(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }

// The output curve of a non-sRGB space, on an sRGB-curve value.
inline float to_output_curve(const FinishParams& p, float v) {
    const float lin = clampf(srgb_decode(clampf(v, 0.0f, 1.0f)), 0.0f, 1.0f);
    if (p.out_trc == 1) return std::pow(lin, 1.0f / p.out_gamma);
    return lin < 0.018f ? 4.5f * lin : 1.099f * std::pow(lin, 0.45f) - 0.099f;
}

inline float quantised(const FinishParams& p, float v, float top) {
    if (p.out_trc != 0) v = to_output_curve(p, v);
    return std::min(std::floor(clampf(v, 0.0f, 1.0f) * top + 0.5f), top);
}

// The writers, from sRGB-curve values: bytes and 16-bit codes through the output curve,
// linear floats in 0..1, linear floats in 0..peak.
inline std::uint8_t write8(const FinishParams& p, float e) { return static_cast<std::uint8_t>(quantised(p, e, 255.0f)); }
inline std::uint16_t write16(const FinishParams& p, float e) {
    return static_cast<std::uint16_t>(quantised(p, e, 65535.0f));
}
inline float write_float(float e) { return srgb_decode(clampf(e, 0.0f, 1.0f)); }
inline float write_hdr(float e, float peak) { return clampf(srgb_decode(std::max(e, 0.0f)), 0.0f, peak); }

// gamut_map_to without the check of the limit (the kernel's limit, the peak, is at least 1).
inline GamutMapped gamut_map(const Vec3& rgb, const Vec3& luma, float limit) {
    const float y = clampf(luma[0] * rgb[0] + luma[1] * rgb[1] + luma[2] * rgb[2], 0.0f, limit);
    float s = 1.0f;
    for (const float v : rgb) {
        if (v < 0.0f) {
            s = std::min(s, y / std::max(y - v, 1e-9f));
        } else if (v > limit) {
            s = std::min(s, (limit - y) / std::max(v - y, 1e-9f));
        }
    }
    if (s < 1.0f) return {{y + (rgb[0] - y) * s, y + (rgb[1] - y) * s, y + (rgb[2] - y) * s}, s};
    return {rgb, 1.0f};
}

}  // namespace zorva::pipeline::finish::detail
