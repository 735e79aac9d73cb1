/*
 * Paints one point of a mountain lake at sunrise or blue hour. paint::alpine builds the picture's
 * shared records from the seed and aspect, then asks them for the colour at the point itself or,
 * below the water line, at its rippled mirror position, adding the water's own colour and the
 * sun's glints. Above the water trees are tried first, then the ridges from front to back, then
 * the sky; the first hit decides the colour.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "colour_ops.h"
#include "noise_with.h"

namespace zorva::scenes {
namespace {

// Width of one tree cell: column i holds at most one tree, its centre between i and i + 1 widths.
constexpr float TREE_COLUMN = 0.035f;

// What one alpine picture's points share: its sky, light, fog, water and ridges.
struct Alpine {
    // Kept by reference, so the context must outlive this object; paint::alpine builds one on its
    // stack for a single call.
    const PaintCtx& ctx;
    bool blue_hour;
    float sun_x;
    Sky sky;
    Rgb light, fog, water;
    std::array<Ridge, 3> ridges;

    Alpine(const PaintCtx& c, bool blue) : ctx(c), blue_hour(blue) {
        const std::uint32_t seed = ctx.seed;
        sun_x = ctx.aspect * (0.2f + 0.6f * cell_hash(seed, 1, 7));
        sky.sun_x = sun_x;
        sky.horizon_y = alpine::HORIZON;
        if (blue_hour) {
            // Below the water line at 0.655, which also switches off the glints in paint::alpine.
            sky.sun_y = 0.75f;
            sky.zenith = srgb(11, 26, 60);
            sky.horizon = srgb(106, 111, 168);
            sky.sun_color = srgb(255, 154, 138);
            sky.disk = 0.0f;
            sky.glow = 0.25f;
            sky.clouds = 0.0f;
            sky.cloud_color = srgb(48, 58, 96);
            sky.stars = 0.5f;
            light = srgb(255, 180, 160);
            fog = srgb(93, 102, 143);
            water = srgb(26, 36, 64) * 0.25f;
        } else {
            sky.sun_y = 0.28f + 0.1f * cell_hash(seed, 2, 7);
            sky.zenith = srgb(47, 92, 158);
            sky.horizon = srgb(242, 192, 142);
            sky.sun_color = srgb(255, 194, 122);
            sky.disk = 22.0f;
            sky.glow = 1.1f;
            sky.clouds = 0.35f + 0.2f * cell_hash(seed, 3, 7);
            sky.cloud_color = srgb(154, 164, 190);
            sky.stars = 0.0f;
            light = srgb(255, 194, 122);
            fog = srgb(200, 184, 176);
            water = srgb(32, 48, 58) * 0.25f;
        }
        for (int k = 0; k < 3; ++k) ridges[static_cast<std::size_t>(k)] = alpine::ridge(seed, blue_hour, k);
    }

    // Everything above the water line, and what the lake reflects.
    void point(Memo* memo, Rgb& out, float x, float y) const noexcept {
        const std::uint32_t seed = ctx.seed;
        const auto column = static_cast<std::int32_t>(std::floor(x / TREE_COLUMN));
        float nearest = 2.0f;
        bool inside = false;
        for (std::int32_t i = column - 1; i <= column + 1; ++i) {
            if (cell_hash(seed ^ 0x7EEu, i, 1) > 0.55f) continue;
            const float yb = alpine::WATER_LINE + 0.01f * cell_hash(seed, i, 4);
            const float h = 0.16f * (0.45f + 0.8f * cell_hash(seed, i, 3));
            const float yt = yb - h;
            if (y < yt || y > yb) continue;
            const float xc = (static_cast<float>(i) + cell_hash(seed, i, 2)) * TREE_COLUMN;
            // From 0 at the tip to 1 at the foot. The height h is at least 0.16 * 0.45 = 0.072, so
            // the division is sound.
            const float t = (y - yt) / h;
            const float half =
                0.0015f + 0.26f * h * t * (0.75f + 0.25f * (0.5f + 0.5f * std::sin(22.0f * t + static_cast<float>(i))));
            const float off = std::fabs(x - xc);
            if (off < half) {
                inside = true;
                // Where trees overlap, the smallest relative offset counts: 0 on a tree's axis,
                // just under 1 at its edge.
                nearest = std::min(nearest, off / half);
            }
        }
        if (inside) {
            float rim = 0.0f;
            if (!blue_hour) {
                const float r2 = nearest * nearest;
                // The sixth power keeps the rim light at the edge: an offset of 0.5 gives 0.05 /
                // 64, about 0.0008, against nearly 0.05 at the outline.
                rim = 0.2f * 0.25f * (r2 * r2 * r2);
            }
            out = srgb(12, 20, 13) + light * rim;
            return;
        }
        // The array runs from front to back, so the first crest at or above the point hides the
        // ridges behind it.
        for (const Ridge& r : ridges) {
            const float top = ridge_top(memo, r, alpine::HORIZON, x);
            if (top <= y) {
                paint::terrain(memo, out, r, light, fog, x, y, top, sun_x);
                return;
            }
        }
        paint::sky(memo, out, seed, sky, x, y);
    }
};

}  // namespace

// An index other than 0 or 1 gives the back peaks. Each ridge has its own seed offset, so their
// profiles differ.
Ridge alpine::ridge(std::uint32_t seed, bool blue_hour, int index) noexcept {
    switch (index) {
        case 0:
            return {0.02f, 0.05f, 3.0f, srgb(36, 51, 31), 0.1f, 0.0f, seed + 4u, false};
        case 1:
            return {0.08f, 0.16f, 1.6f, blue_hour ? srgb(58, 68, 102) : srgb(93, 90, 88), 0.18f, 0.7f, seed + 3u, true};
        default:
            return {0.16f, 0.28f, 1.0f, blue_hour ? srgb(77, 90, 136) : srgb(123, 122, 134), 0.42f, 1.0f, seed + 2u, true};
    }
}

void paint::alpine(Memo* memo, Rgb& out, const PaintCtx& ctx, bool blue_hour, float x, float y) noexcept {
    const Alpine scene(ctx, blue_hour);
    if (y <= alpine::WATER_LINE) {
        scene.point(memo, out, x, y);
        return;
    }
    const std::uint32_t seed = ctx.seed;
    const float dy = y - alpine::WATER_LINE;
    // The ratio rises steeply at the shore and flattens toward the viewer, so ripples are fine far
    // off and broad close by: dy = 0.05 already gives 30 of the possible 60.
    const float n = noise::fbm(memo, seed ^ 0xAAu, 9.0f * x, 60.0f * dy / (dy + 0.05f), 4) * 1.4f * 0.25f;
    const float rx = x + (6.0f * dy + 0.1f) * (0.02f * n);
    // Mirrors the point about the water line; the ripple may push it past the top edge, hence the
    // limit at 0.
    const float ry = std::max(alpine::WATER_LINE - dy + (10.0f * dy + 0.2f) * (0.024999999f * n), 0.0f);
    const float k = 0.55f + 0.4f * (1.0f - std::min(3.0f * dy, 1.0f));
    Rgb reflected;
    scene.point(memo, reflected, rx, ry);
    out = scene.water + reflected * k;

    const float g = std::exp(-std::fabs(x - scene.sun_x) * std::max(14.0f - 8.0f * dy, 3.0f));
    if (g > 0.02f && scene.sky.sun_y < alpine::WATER_LINE) {
        const float h = cell_hash(seed ^ 0x61u, trunc_i32(700.0f * x), trunc_i32(1400.0f * y));
        // Nearer the sun's column more cells glint: above 0.83 at g = 1, above 0.928 at g = 0.02.
        // Since h then exceeds 0.8, the added light is positive.
        if (h > 0.93f - 0.1f * g) {
            const float s = (h - 0.8f) * g * 6.0f * 0.54999995f;
            out = out + scene.light * s;
        }
    }
}

void paint::alpine(Rgb& out, const PaintCtx& ctx, bool blue_hour, float x, float y) noexcept {
    alpine(nullptr, out, ctx, blue_hour, x, y);
}

}  // namespace zorva::scenes
