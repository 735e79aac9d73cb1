/*
 * Gradient noise on an integer lattice, summed over octaves as fbm or ridged, and the ridge
 * heights drawn from those sums. Each memo form hands its memo down to noise, which takes the four
 * corner gradients from it or computes them when it is null. Results depend only on the other
 * arguments, which is what lets ridge_top store a shape and reuse it.
 */
#include <array>
#include <cmath>

#include "colour_ops.h"
#include "memo.h"
#include "noise_with.h"

namespace zorva::scenes {
namespace {

// Sums of 0.5^k for 1 to 6 octaves.
constexpr std::array<float, 7> WEIGHT_SUM = {1.0f, 1.0f, 1.5f, 1.75f, 1.875f, 1.9375f, 1.96875f};

// Zero or fewer octaves give 0, which fbm and ridged divide by, so both need at least one octave.
float weight_sum(int octaves) noexcept {
    if (octaves >= 1 && octaves < static_cast<int>(WEIGHT_SUM.size())) return WEIGHT_SUM[static_cast<std::size_t>(octaves)];
    float w = 1.0f, sum = 0.0f;
    for (int k = 0; k < octaves; ++k, w *= 0.5f) sum += w;
    return sum;
}

}  // namespace

namespace noise {

float noise(Memo* memo, std::uint32_t seed, float x, float y) noexcept {
    // Floor, unlike a plain cast, keeps the offsets from 0 to 1 for negative input: x = -0.25
    // gives cell -1 and fx = 0.75.
    const float flx = std::floor(x), fly = std::floor(y);
    const auto i = static_cast<std::int32_t>(flx);
    const auto j = static_cast<std::int32_t>(fly);
    const float fx = x - flx, fy = y - fly;
    const auto bits_of = [seed](std::int32_t ci, std::int32_t cj) { return cell_bits(cell_mix(seed, ci, cj)); };
    const CellCorners g = memo ? memo->corners(seed, i, j, bits_of)
                               : CellCorners{gradient_of(bits_of(i, j)), gradient_of(bits_of(i + 1, j)),
                                             gradient_of(bits_of(i, j + 1)), gradient_of(bits_of(i + 1, j + 1))};
    const auto dot = [](const Gradient& c, float ox, float oy) { return c.c * ox + c.s * oy; };
    const float n00 = dot(g.g00, fx, fy);
    const float n10 = dot(g.g10, fx - 1.0f, fy);
    const float n01 = dot(g.g01, fx, fy - 1.0f);
    const float n11 = dot(g.g11, fx - 1.0f, fy - 1.0f);
    // The fade's first and second derivatives are zero at 0 and 1, so neighbouring cells meet
    // without a crease.
    const float u = fx * fx * fx * (fx * (6.0f * fx - 15.0f) + 10.0f);
    const float v = fy * fy * fy * (fy * (6.0f * fy - 15.0f) + 10.0f);
    const float a = lerp(n00, n10, u);
    const float b = lerp(n01, n11, u);
    return lerp(a, b, v);
}

float fbm(Memo* memo, std::uint32_t seed, float x, float y, int octaves) noexcept {
    float sum = 0.0f, w = 1.0f, f = 1.0f;
    for (int k = 0; k < octaves; ++k) {
        // Noise is zero at lattice points, so doubling the frequency exactly would stack the
        // octaves' zeros; 2.03 and a seed per octave keep them apart.
        sum += w * noise(memo, seed + 101u * static_cast<std::uint32_t>(k), x * f, y * f);
        w *= 0.5f;
        f *= 2.03f;
    }
    return sum / weight_sum(octaves);
}

float ridged(Memo* memo, std::uint32_t seed, float x, float y, int octaves) noexcept {
    float sum = 0.0f, w = 1.0f, g = 1.0f;
    for (int k = 0; k < octaves; ++k) {
        // Zero crossings of the noise become sharp crests at t = 1, while noise of 0.5 or -0.5
        // gives t = 0.3 and adds only 0.09 of the weight.
        const float t = 1.0f - std::fabs(1.4f * noise(memo, seed + 131u * static_cast<std::uint32_t>(k), x * g, y * g));
        sum += w * (t * t);
        w *= 0.5f;
        g *= 2.1f;
    }
    return sum / weight_sum(octaves);
}

float noise(std::uint32_t seed, float x, float y) noexcept { return noise(nullptr, seed, x, y); }
float fbm(std::uint32_t seed, float x, float y, int octaves) noexcept { return fbm(nullptr, seed, x, y, octaves); }
float ridged(std::uint32_t seed, float x, float y, int octaves) noexcept { return ridged(nullptr, seed, x, y, octaves); }

}  // namespace noise

float ridge_shape(Memo* memo, const Ridge& r, float u, bool fine) noexcept {
    if (!r.jagged) return noise::fbm(memo, r.seed, u, 0.37f, fine ? 5 : 2) * 1.4f * 0.5f + 0.5f;
    const int n = fine ? 4 : 2, m = fine ? 3 : 2;
    return noise::ridged(memo, r.seed, u, 0.37f, n) * 0.75f +
           (noise::fbm(memo, r.seed, u / 2.0f, 1.7f, m) * 1.4f * 0.5f + 0.5f) * 0.25f;
}

float ridge_top(Memo* memo, const Ridge& r, float horizon, float x) noexcept {
    const float u = x * r.scale;
    // Only the fine shape may be stored under these names, since the key does not hold the fine
    // flag. Horizon, base and amp are applied afterwards, so they need no place in the key.
    const float shape = along(memo, r.jagged ? Line::JaggedCrest : Line::RidgeCrest, 0, r.seed, u,
                              [&] { return ridge_shape(memo, r, u, true); });
    return horizon - (r.base + r.amp * shape);
}

float ridge_shape(const Ridge& r, float u, bool fine) noexcept { return ridge_shape(nullptr, r, u, fine); }
float ridge_top(const Ridge& r, float horizon, float x) noexcept { return ridge_top(nullptr, r, horizon, x); }

}  // namespace zorva::scenes
