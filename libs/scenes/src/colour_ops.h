#pragma once
// Small colour arithmetic of the painters, each step in the order the formulas are written.

#include <cmath>

#include "zorva/scenes/primitives.h"

namespace zorva::scenes {

inline Rgb mul(const Rgb& a, const Rgb& b) noexcept { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb lerp(const Rgb& a, const Rgb& b, float t) noexcept { return a + (b - a) * t; }
inline float lerp(float a, float b, float t) noexcept { return a + (b - a) * t; }
// smooth(t) of a value not yet clamped.
inline float smooth(float t) noexcept { return smoothstep(clamp01(t)); }
inline float dist(float dx, float dy) noexcept { return std::sqrt(dx * dx + dy * dy); }
// The n-th random number of a scene.
inline float scene_random(std::uint32_t seed, std::int32_t k) noexcept { return cell_hash(seed, k, 7); }
// Conversion toward zero, as the star and glint grids take it.
inline std::int32_t trunc_i32(float v) noexcept { return static_cast<std::int32_t>(v); }

}  // namespace zorva::scenes
