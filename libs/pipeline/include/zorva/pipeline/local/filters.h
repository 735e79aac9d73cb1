#pragma once
// Edge-preserving filters on single-channel f32 planes: the self-guided filter (tone base,
// clarity, luminance noise reduction) with its subsampled variant for large radii, the cross
// guided filter that pulls masks onto the edges of the log-luminance plane, and the separable
// sliding median that pre-filters the tone base.
//
// Every "mean" here is raster::gaussian with the radius as its sigma (three box passes with
// clamped edges), not a plain box window.

#include <cstddef>
#include <cstdint>
#include <span>

#include "zorva/raster/image.h"

namespace zorva::pipeline::local {

using raster::Plane;

struct GuidedCoeffs {
    Plane a;
    Plane b;
};

// The smoothed linear coefficients of the self-guided filter of p.
GuidedCoeffs guided_coeffs(const Plane& p, float r, float eps);

// q = a·p + b per pixel. The three planes must have one size: a mismatch stops the program
// ("zip_map: size mismatch ...").
Plane guided_apply(const Plane& p, const Plane& a, const Plane& b);

// The guided filter of p with itself as guide: flat areas tend to the local mean, strong
// edges (variance well above eps) keep p.
Plane guided(const Plane& p, float r, float eps);

// The subsampling step of guided_fast: floor(r / 3) held to 1..16. The GPU path takes its
// step from here.
std::uint32_t guided_fast_step(float r);

// The guided filter with its coefficients computed on p box-shrunk by the step and brought
// back with the triangle filter; p itself stays the guide. Equals guided below a step of 2.
Plane guided_fast(const Plane& p, float r, float eps);

// p filtered along the edges of the guide, clamped to 0..1. The planes must have one size
// (a mismatch stops the program).
Plane guided_cross(const Plane& guide, const Plane& p, float sigma, float eps);

// The sliding median of src with 2r + 1 taps, edges repeated, into dst (of src's length).
// Values are ordered as IEEE 754's totalOrder (−NaN < −∞ < … < −0 < +0 < … < +∞ < +NaN), so
// the result is a pure selection of inputs, reproducible bit for bit.
void median_row(std::span<const float> src, std::span<float> dst, std::size_t r);

// The separable median, rows then columns, 2r + 1 taps each; a copy for r = 0.
Plane median_hv(const Plane& p, std::size_t r);

}  // namespace zorva::pipeline::local
