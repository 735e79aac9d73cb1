#pragma once
// The per-pixel kernel of the finish stage, split where the colour leaves scene-linear light
// (the tests drive each half on its own). It is written once over lanes: rows run 8 or 16
// pixels at a time and their last pixels one by one, with the same bits either way.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "../lanes.h"
#include "zorva/color/perceptual.h"
#include "zorva/pipeline/finish/finish.h"
#include "zorva/pipeline/finish/params.h"
#include "zorva/pipeline/local/prepare.h"

namespace zorva::pipeline::finish::detail {

using Vec3 = std::array<float, 3>;

// The display byte of a linear value straight from one table read: interpolating the sRGB
// table and rounding to a byte rises by at most one code within each of its 4096 segments
// (the curve's steepest slope, 12.92, is 0.8 codes per segment), so a segment is its byte at
// the start and the first value at which the byte is one higher, found once by bisection
// with the very arithmetic of the two steps. The byte is then exactly theirs.
struct Bytes8 {
    // Segment j: the byte at j in the low 8 bits, above them how far (in float bit patterns)
    // past float(j) the step is (NEVER: none). Floats, to be gathered.
    std::array<float, 4096> entry;
    // Segment 0 spans many binades: its step, as a value.
    float first_step = 0;
    static constexpr std::uint32_t NEVER = 0xffffff;
};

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
    bool chroma_flat = false;  // the tone map's chroma table holds one value
    bool local = false;  // masks with their terms
    const std::array<float, 4097>* table = nullptr;
    // Display bytes read straight from linear light (for RGBA8 with nothing after the curve).
    const Bytes8* bytes8 = nullptr;
    const color::OkMats* ok = nullptr;
    // The plane sharpening reads (the sharpen plane, else the texture plane; none: no
    // sharpening), pixel i at sharpen[i - sharpen_from]: a finish that blurs as it goes points
    // it at the tile of rows at hand.
    const float* sharpen = nullptr;
    std::size_t sharpen_from = 0;
    // Without a log_l plane, log luminance (and the tone base, which is it) from each pixel.
    bool log_l_of_pixels = false;

    // Exposure, local adjustments, dehaze, local tone, calibration, the tone map and the
    // colour operations of prepared pixel i: tone-mapped linear Rec. 2020.
    Vec3 scene(std::size_t i) const;
    // Vignette, soft proof, output space and gamut mapping, encoding, curves, grain, the 3D
    // LUT profile and the warning colours of output pixel (x, y): sRGB-curve values.
    Vec3 output(std::size_t x, std::size_t y, Vec3 d) const;
};

Kernel kernel_for(const FinishParams& p, const Prepared& prepared, bool exact);

// What a row is written as: display bytes, 16-bit codes, linear floats (0..1 or 0..peak), or
// the sRGB-curve values themselves.
enum class RowKind : std::uint8_t { Rgba8, Deep16, Float, Hdr, Encoded };

// Output row y into `out` (Rgba8, 3 × uint16 or 3 × float per pixel), over the widest lanes
// the processor has.
void finish_row(const Kernel& k, std::size_t y, void* out, RowKind kind);
// The same over the lanes asked: 16 or 8 (x86-64 processors that have them) or 4, so that
// the tests hold every width to the same bits.
void finish_row_lanes(int lanes, const Kernel& k, std::size_t y, void* out, RowKind kind);

// The display byte of linear output light g (0..1) read from Bytes8, and the same byte as
// the general path makes it: the sRGB table interpolated, then rounded.
std::uint8_t direct_byte(float g);
std::uint8_t table_byte(float g);

// The sRGB-curve values of row y one pixel at a time with the C library's log2, exp2 and
// exp where the kernel has its own: the reference the lanes are held to.
void reference_row(const Kernel& k, std::size_t y, float* out);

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

// a where the mask is set, else b; the larger and the smaller as std::max and std::min
// choose them (a NaN in the first place stays).
template <class V>
inline V max_std(V a, V b) {
    return lanes::max_first(b, a);
}
template <class V>
inline V min_std(V a, V b) {
    return lanes::min_first(b, a);
}

// Lane masks joined (one bool for one float).
template <class M>
inline M either(M a, M b) {
    if constexpr (std::is_same_v<M, bool>) {
        return a || b;
    } else {
        return a | b;
    }
}
template <class M>
inline M both(M a, M b) {
    if constexpr (std::is_same_v<M, bool>) {
        return a && b;
    } else {
        return a & b;
    }
}

template <class V>
struct GamutMappedOf {
    std::array<V, 3> rgb;
    V factor;
};

// gamut_map_to without the check of the limit (the kernel's limit, the peak, is at least 1).
template <class V>
inline GamutMappedOf<V> gamut_map(const std::array<V, 3>& rgb, const Vec3& luma, float limit) {
    using lanes::select;
    using lanes::splat;
    const V lim = splat<V>(limit), floor = splat<V>(1e-9f);
    const V y = min_std(
        max_std(splat<V>(luma[0]) * rgb[0] + splat<V>(luma[1]) * rgb[1] + splat<V>(luma[2]) * rgb[2], splat<V>(0.0f)),
        lim);
    V s = splat<V>(1.0f);
    for (const V v : rgb) {
        const auto below = v < splat<V>(0.0f), above = v > lim;
        if (!lanes::any(either(below, above))) continue;
        // One division: each lane takes its own side's numerator and denominator.
        const V cand = select(below, y, lim - y) / select(below, max_std(y - v, floor), max_std(v - y, floor));
        s = select(either(below, above), min_std(s, cand), s);
    }
    const auto moved = s < splat<V>(1.0f);
    GamutMappedOf<V> g{rgb, select(moved, s, splat<V>(1.0f))};
    for (V& c : g.rgb) c = select(moved, y + (c - y) * s, c);
    return g;
}

}  // namespace zorva::pipeline::finish::detail
