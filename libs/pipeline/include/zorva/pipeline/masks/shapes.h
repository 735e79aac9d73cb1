#pragma once
// The drawn and ranged mask shapes (linear and radial gradients, luminance and colour
// ranges) rendered into alpha planes at the output size, and the conventions every shape
// shares.
//
// Output pixel (x, y) is taken at its centre; Frame::out_to_norm brings it to normalised
// coordinates (u, v) of the oriented picture (the lens warp is not part of that map), and
// long-edge units are (u·ow, v·oh) / max(ow, oh), so circles stay round on any aspect.

#include <cmath>
#include <cstdint>

#include "zorva/develop/mask_shape.h"
#include "zorva/geom/affine.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline::masks {

using develop::settings::ColorRangeShape;
using develop::settings::LinearShape;
using develop::settings::LuminanceRangeShape;
using develop::settings::RadialShape;
using geometry::Frame;
using raster::Plane;
using raster::Rgb;
using raster::RgbImage;

// t²·(3 − 2t), t = (x − e0)/(e1 − e0) held to 0..1 (a NaN t counts as 0): the one smooth
// falloff of masks. Inline, so that the per-pixel loops that use it run four pixels at a time.
inline float sstep(float e0, float e1, float x) {
    float t = (x - e0) / (e1 - e0);
    t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
    return t * t * (3.0f - 2.0f * t);
}

// RGB over its Rec. 2020 luminance (at least 1e-6). The prepare stage's chroma plane, colour
// noise reduction and the brush's auto-mask use it; inline, for their per-pixel loops.
inline Rgb chromaticity(Rgb c) {
    const float y = std::fmax(0.2627f * c.r + 0.678f * c.g + 0.0593f * c.b, 1e-6f);
    return {c.r / y, c.g / y, c.b / y};
}

// The colour range's distance tolerance for an amount of 0..100: 0.015 + 0.06·amount/100.
// The GPU path fills its kernel parameters from here.
float color_range_tolerance(double amount);

// Output pixels per long-edge unit of a render W pixels wide.
double pixels_per_long_edge(const Frame& frame, std::uint32_t out_w);

// Output pixels (at their centres) to long-edge units.
geom::Affine out_to_long_edge(const Frame& frame, std::uint32_t out_w, std::uint32_t out_h);

// Each returns a W × H plane (empty when either is 0).
Plane linear_alpha(const LinearShape& shape, const Frame& frame, std::uint32_t out_w, std::uint32_t out_h);
Plane radial_alpha(const RadialShape& shape, const Frame& frame, std::uint32_t out_w, std::uint32_t out_h);
// On the scale y = (log_l + exposure + 8)/12: −8 EV … +4 EV about 0.18 grey onto 0..1.
Plane luminance_range_alpha(const LuminanceRangeShape& shape, std::uint32_t out_w, std::uint32_t out_h,
                            const Plane& log_l, float exposure);
// Distance in exposure-scaled, c/(1 + c)-compressed OkLab to the nearest sample, lightness
// weighted by a quarter.
Plane color_range_alpha(const ColorRangeShape& shape, std::uint32_t out_w, std::uint32_t out_h,
                        const RgbImage& image, float exposure);

}  // namespace zorva::pipeline::masks
