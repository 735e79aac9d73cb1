// Rebuilding one clipped pixel: a clipped channel only says that the true value is at least the
// clipped one; given a colour (channel ratios), one scale fitted to the unclipped channels gives
// back the clipped ones. Three candidate colours are blended (the neighbourhood's source colour
// with its confidence, the rim colour of bright pixels just below the threshold, and neutral
// white), and the result is pulled toward white when most of its brightness was invented.
//
// Values are 32-bit camera RGB; `pe` is the pixel times the white-balance multipliers, and all
// estimates are made in white-balanced values. Pure functions, called from many threads.
#pragma once

#include <array>
#include <optional>

namespace zorva::raw::highlight {

using Px = std::array<float, 3>;
using ClipFlags = std::array<bool, 3>;

// x^2 (3 - 2x) with x clamped to [0, 1]: the one ramp shape of the reconstruction.
inline float smoothstep(float x) noexcept {
    x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    return x * x * (3.0f - 2.0f * x);
}

// By how many stops `colour` fails to fit the pixel (>= 0).
float contradiction(const Px& p, const Px& pe, const ClipFlags& clipped, const Px& colour, float t);

// The white-balanced pixel rebuilt with `colour`: unclipped channels unchanged, clipped ones
// never lowered; none when no unclipped channel has a usable share of the colour.
std::optional<Px> rebuild(const Px& p, const Px& pe, const ClipFlags& clipped, const Px& colour, float t, float cap);

// What a pixel's rebuilding reads from the reconstruction run.
struct RebuildParams {
    Px wb;             // white-balance multipliers
    float t;           // clip threshold
    float cap;         // t * max(0, wb): the largest white-balanced unclipped value
    Px white;          // neutral white, white-balanced camera space
    Px shares;         // white / sum_white
    float sum_white;   // white_0 + white_1 + white_2
};

// The new values (not white-balanced) of a pixel with at least one clipped channel. `source` is
// (red share, blue share, confidence) of the neighbourhood; `rim` the white-balanced rim colour
// when the image has a rim field.
Px rebuild_pixel(const Px& p, const ClipFlags& clipped, const RebuildParams& params, const Px& source,
                 const std::optional<Px>& rim);

}  // namespace zorva::raw::highlight
