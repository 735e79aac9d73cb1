#pragma once
// The pieces every demo scene is painted from: a cell hash, gradient noise and its fractal
// sums, the sky, mountain ridges with the ground under them, and the whole alpine scene.
//
// A point is (x, y) with x from 0 at the left edge to the image's aspect at the right and
// y from 0 at the top to 1 at the bottom. Colours are linear light with sRGB primaries,
// not clamped. All arithmetic is 32-bit float in a fixed order and every function is pure,
// so any point may be painted on any thread and a scene always gives the same picture.

#include <cstdint>

#include "zorva/raster/pixel.h"
#include "zorva/scenes/srgb8_table.h"

namespace zorva::scenes {

using raster::Rgb;

// What every point painter of one picture shares.
struct PaintCtx {
    std::uint32_t seed = 0;
    float aspect = 1;  // width / height
};

struct Sky {
    float sun_x = 0, sun_y = 0;
    Rgb zenith{};
    Rgb horizon{};
    float horizon_y = 0;
    Rgb sun_color{};
    float disk = 0;
    float glow = 0;
    float clouds = 0;
    Rgb cloud_color{};
    float stars = 0;
};

// One layer of mountains.
struct Ridge {
    float base = 0;   // height of its lowest points above the horizon line
    float amp = 0;    // height of its profile
    float scale = 1;  // horizontal frequency
    Rgb rock{};
    float haze = 0;   // how much of the fog colour covers it
    float snow = 0;   // 0: none
    std::uint32_t seed = 0;
    bool jagged = false;  // sharp crests, else rolling hills
};

// An 8-bit sRGB component decoded to linear light, in 32-bit floats.
constexpr float srgb8(std::uint8_t v) noexcept { return detail::SRGB8_DECODED[v]; }
constexpr Rgb srgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept { return {srgb8(r), srgb8(g), srgb8(b)}; }

// The hash's 32-bit state right after its multiplication by 0x5BD1E995 (upper bits included).
inline std::uint32_t cell_mix(std::uint32_t seed, std::int32_t i, std::int32_t j) noexcept {
    std::uint32_t h = (static_cast<std::uint32_t>(i) * 0x8DA6B343u) ^ (static_cast<std::uint32_t>(j) * 0xD8163841u) ^
                      (seed * 0xCB1AB31Fu);
    h ^= h >> 13;
    return h * 0x5BD1E995u;
}
// The 24 bits a cell's mixed state gives, before their scaling into [0, 1).
inline std::uint32_t cell_bits(std::uint32_t mix) noexcept { return (mix & 0xFFFFFFu) ^ (mix >> 15); }
// A value in [0, 1) for an integer cell; products wrap modulo 2^32. Inline: the painters
// call it in their innermost loops.
inline float cell_hash(std::uint32_t seed, std::int32_t i, std::int32_t j) noexcept {
    return static_cast<float>(cell_bits(cell_mix(seed, i, j))) / 16777216.0f;
}

// t²(3 − 2t), for t already in [0, 1].
inline float smoothstep(float t) noexcept { return t * t * (3.0f - 2.0f * t); }
inline float clamp01(float t) noexcept { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

namespace noise {
// Gradient noise, about -0.71 to 0.71, 0 at every lattice point.
float noise(std::uint32_t seed, float x, float y) noexcept;
// Fractal sums of `noise` over `octaves` octaves, normalised by the sum of their weights.
float fbm(std::uint32_t seed, float x, float y, int octaves) noexcept;
float ridged(std::uint32_t seed, float x, float y, int octaves) noexcept;
}  // namespace noise

// A ridge's profile, about 0 to 1, along the horizontal coordinate u: the fine form draws
// silhouettes, the coarse one serves the shading.
float ridge_shape(const Ridge& r, float u, bool fine) noexcept;
// The y of the ridge's crest above x; a point belongs to the ridge when y >= it.
float ridge_top(const Ridge& r, float horizon, float x) noexcept;

namespace paint {
void sky(Rgb& out, std::uint32_t seed, const Sky& s, float x, float y) noexcept;
// The ground of a ridge at a point below its crest `top`, lit from the side of `sun_x`.
void terrain(Rgb& out, const Ridge& r, const Rgb& light, const Rgb& fog, float x, float y, float top,
             float sun_x) noexcept;
// Mountains over a lake: at sunrise, or at blue hour.
void alpine(Rgb& out, const PaintCtx& ctx, bool blue_hour, float x, float y) noexcept;
}  // namespace paint

// The layout of the alpine scene, for those who need to know where its parts lie.
namespace alpine {
inline constexpr float WATER_LINE = 0.655f;
inline constexpr float HORIZON = 0.62f;
// Ridge 0 (front hills), 1 (middle) or 2 (back peaks) of a scene.
Ridge ridge(std::uint32_t seed, bool blue_hour, int index) noexcept;
}  // namespace alpine

}  // namespace zorva::scenes
