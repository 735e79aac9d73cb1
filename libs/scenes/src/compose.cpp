// The compositions of the scene kinds that are not alpine, one function per kind.
#include <algorithm>
#include <array>
#include <cmath>

#include "colour_ops.h"
#include "memo.h"
#include "noise_with.h"

namespace zorva::scenes {
namespace {

using noise::fbm;

// The parameters follow the order of Sky's members, because the initialiser assigns them by
// position.
Sky make_sky(float sun_x, float sun_y, Rgb zenith, Rgb horizon, float horizon_y, Rgb sun_color, float disk, float glow,
             float clouds, Rgb cloud_color, float stars) noexcept {
    return Sky{sun_x, sun_y, zenith, horizon, horizon_y, sun_color, disk, glow, clouds, cloud_color, stars};
}

Rgb sky_at(Memo* memo, std::uint32_t seed, const Sky& s, float x, float y) noexcept {
    Rgb c;
    paint::sky(memo, c, seed, s, x, y);
    return c;
}

// ---- dunes ----

float dune_depth_afresh(Memo* memo, std::uint32_t seed, int i, float x) noexcept {
    // The depth is a height that lies between o and o + a: 0.05 to 0.21 for ridge 0, 0.39 to 0.47
    // for ridge 4. It peaks where the wave crosses zero, and the power below 1 makes that peak a
    // sharp edge instead of a round top.
    const auto fi = static_cast<float>(i);
    const float f = 1.3f + 0.6f * fi;
    const float phase = 6.0f * scene_random(seed, 10 + i);
    const float a = 0.16f - 0.02f * fi;
    const float o = 0.05f + 0.085f * fi;
    const float wave = std::sin(f * x + phase + fbm(memo, seed + static_cast<std::uint32_t>(i), 0.8f * x, fi, 3) * 1.4f * 0.4f);
    return o + a * (1.0f - std::pow(std::fabs(wave), 0.6f));
}

// The computation depends on nothing but the index, seed and x that are passed beside it. A new
// input to dune_depth_afresh would have to join them.
float dune_depth(Memo* memo, std::uint32_t seed, int i, float x) noexcept {
    return along(memo, Line::DuneDepth, static_cast<std::uint32_t>(i), seed, x,
                 [&] { return dune_depth_afresh(memo, seed, i, x); });
}

// Turns the height into a y, which grows downward, and lifts each farther ridge by 0.08: ridge 0
// has its crest between 0.77 and 0.93, ridge 4 between 0.19 and 0.27.
float dune_crest(Memo* memo, const PaintCtx& ctx, int i, float px) noexcept {
    return 0.98f - dune_depth(memo, ctx.seed, i, px) - 0.08f * static_cast<float>(i);
}

// A slow sine of 0.04 around 0.68 plus a little noise. The result stays well below LAGOON_HORIZON
// at 0.42, which lagoon relies on when it divides by the distance between the two.
float lagoon_shore(Memo* memo, std::uint32_t seed, float px) noexcept {
    return along(memo, Line::Shore, 0, seed, px, [&] {
        return 0.68f + 0.04f * std::sin(3.0f * px + 5.0f * scene_random(seed, 1)) + 0.028f * fbm(memo, seed, 6.0f * px, 0.0f, 3);
    });
}

// Goes from the nearest ridge to the farthest and returns at the first one whose crest is at or
// above the point, so near dunes hide far ones. The sky is left for points above all five crests.
Rgb dunes(Memo* memo, const PaintCtx& ctx, float px, float py) noexcept {
    const std::uint32_t seed = ctx.seed;
    for (int i = 0; i < 5; ++i) {
        const float crest = dune_crest(memo, ctx, i, px);
        if (py < crest) continue;
        // Central difference of the depth, negated: slopes that fall to the right are lit. Level
        // sand gives 0.5 and, after the next step, an even mix of light and shadow; a fall of 0.25
        // per unit gives 0.8, which is fully lit.
        const float lit =
            clamp01((dune_depth(memo, seed, i, px + 0.001f) - dune_depth(memo, seed, i, px - 0.001f)) / -0.002f * 1.2f + 0.5f);
        const float l = smooth((lit - 0.35f) / 0.3f);
        const float t = fbm(memo, seed, 3.0f * px, 3.0f * py, 3);
        const float ripple = (0.5f + 0.5f * std::sin(90.0f * py + 260.0f * px + t * 1.4f * 8.0f)) * 0.08f + 1.05f;
        // Sand is brightest at the crest and darkens downward until q reaches 0.2, about 0.27
        // below it.
        const float q = std::min(std::max(1.0f - 3.0f * (py - crest), 0.2f), 1.0f);
        const Rgb sand = lerp(srgb(180, 86, 42), srgb(242, 165, 92), q);
        const Rgb shadow = lerp(sand * 0.28f, srgb(94, 58, 58), 0.45f);
        const Rgb c = lerp(shadow, sand * ripple, l) * 0.9f;
        // Distance haze grows with the ridge number: none on ridge 0, 0.45 * 4 / 5 = 0.36 on ridge
        // 4.
        return lerp(c, srgb(232, 200, 176), 0.45f * static_cast<float>(i) / 5.0f);
    }
    const Sky s = make_sky(ctx.aspect * (0.1f + 0.25f * scene_random(seed, 1)), 0.12f, srgb(42, 100, 184),
                           srgb(207, 217, 230), 0.42f, srgb(255, 210, 154), 0.0f, 0.5f, 0.0f, srgb(255, 255, 255), 0.0f);
    return sky_at(memo, seed, s, px, py);
}

// ---- seascape ----

struct Seascape {
    // A reference, so the context has to outlive this object; seascape builds it for one point
    // only.
    const PaintCtx& ctx;
    // The side of the picture on which the headland stands.
    bool left;
    Sky sky;

    // The sun's y falls between 0.45 and 0.5, above the sea horizon at 0.56, so the glitter branch
    // in seascape applies to this sky.
    explicit Seascape(const PaintCtx& c) : ctx(c), left(scene_random(c.seed, 5) > 0.5f) {
        sky = make_sky(ctx.aspect * (0.35f + 0.3f * scene_random(c.seed, 1)), 0.5f - 0.05f * scene_random(c.seed, 2),
                       srgb(59, 63, 120), srgb(255, 156, 85), layout::SEA_HORIZON, srgb(255, 160, 80), 30.0f, 1.6f, 0.45f,
                       srgb(90, 74, 106), 0.0f);
    }
    // Height of the headland above the horizon at x. It fades from its edge of the picture to
    // exactly 0 at 35 % of the width. The clamp gives an x beyond that edge the edge's own fade,
    // which matters because rippled reflections can sample outside the picture.
    float headland(Memo* memo, float x) const noexcept {
        const float from = left ? x : ctx.aspect - x;
        const float t = clamp01(from / (0.35f * ctx.aspect));
        return 0.18f * (1.0f - smoothstep(t)) * (along(memo, Line::Headland, 0, ctx.seed, x, [&] { return fbm(memo, ctx.seed, 4.0f * x, 0.0f, 4); }) * 1.4f * 0.4f + 0.8f);
    }
    // Expects a y at or above the horizon, as both callers check: the weight is 0 at the horizon
    // and 0.2 at 0.1 above it.
    static Rgb headland_colour(float y) noexcept {
        return lerp(srgb(28, 20, 32), srgb(58, 34, 48), 2.0f * (layout::SEA_HORIZON - y));
    }
};

Rgb seascape(Memo* memo, const PaintCtx& ctx, float px, float py) noexcept {
    constexpr float horizon = layout::SEA_HORIZON;
    const std::uint32_t seed = ctx.seed;
    const Seascape s(ctx);
    if (py <= horizon) {
        // The comparison is strict, so where the headland's height is 0 even a point on the
        // horizon shows sky.
        if (py > horizon - s.headland(memo, px)) return Seascape::headland_colour(py);
        return sky_at(memo, seed, s.sky, px, py);
    }
    const float d = py - horizon;
    // A dark strip at the headland's foot, 0.3 times as deep as the land is high there. It is
    // tested before the water so that it gets no reflection or glitter.
    if (py < horizon + 0.3f * s.headland(memo, px)) return srgb(18, 12, 20);
    const float w = fbm(memo, seed ^ 0xAAu, 9.0f * px, 60.0f * d / (d + 0.05f), 4) * 1.4f * 0.65f;
    const float xr = px + (6.0f * d + 0.1f) * (0.02f * w);
    const float yr = std::max(horizon - d + (10.0f * d + 0.2f) * (0.049f * w), 0.0f);
    // The ripple can push the mirrored y below the horizon near the shore. Such a point takes the
    // sky colour, since headland_colour is meant for points above.
    const Rgb reflected = (yr <= horizon && yr > horizon - s.headland(memo, xr)) ? Seascape::headland_colour(yr)
                                                                            : sky_at(memo, seed, s.sky, xr, yr);
    // The reflected share falls from 0.95 at the horizon to 0.55 at a third of the picture's
    // height below it; d = 0.1 gives 0.83.
    Rgb water = reflected * (0.55f + 0.4f * (1.0f - std::min(3.0f * d, 1.0f))) + srgb(26, 32, 64) * 0.25f;
    if (s.sky.sun_y < horizon) {
        const float g = std::exp(-std::fabs(px - s.sky.sun_x) * std::max(14.0f - 8.0f * d, 3.0f));
        if (g > 0.02f) {
            const float h = cell_hash(seed ^ 0x61u, trunc_i32(700.0f * px), trunc_i32(1400.0f * py));
            // The closer to the sun's column, the lower the bar for a cell to sparkle: 0.83 at g =
            // 1, nearly 0.93 at the faint end. One hash per cell makes a whole cell sparkle or
            // none of it.
            if (h > 0.93f - 0.1f * g) {
                const float k = (h - 0.8f) * g * 6.0f * 0.79f;
                water = water + srgb(255, 160, 80) * k;
            }
        }
    }
    return water;
}

// ---- aurora ----

struct AuroraRecords {
    // Nearest first: aurora_point stops at the first ridge that covers the point.
    std::array<Ridge, 2> ridges;
    float horizon;
    const PaintCtx& sky_ctx;
    Sky sky;
    const PaintCtx& scene_ctx;
};

// A point above the lake: a ridge, or the sky with the aurora's curtain.
void aurora_point(Memo* memo, Rgb& out, const AuroraRecords& a, float x, float y) noexcept {
    for (const Ridge& r : a.ridges) {
        const float top = ridge_top(memo, r, a.horizon, x);
        if (top <= y) {
            Rgb t;
            // Passing x + 1 as the sun's position puts the light at the same distance to the right
            // of every point, so the slopes are shaded alike across the picture. The result is
            // then dimmed to 0.35 for the night.
            paint::terrain(memo, t, r, srgb(44, 138, 96), srgb(10, 20, 24), x, y, top, x + 1.0f);
            out = t * 0.35f;
            return;
        }
    }
    Rgb c;
    paint::sky(memo, c, a.sky_ctx.seed, a.sky, x, y);
    const std::uint32_t seed = a.scene_ctx.seed;
    const float base =
        along(memo, Line::AuroraBase, 0, seed, x, [&] { return fbm(memo, seed ^ 0xA0u, 0.9f * x, 1.0f, 4); }) * 1.4f * 0.12f + 0.4f;
    // Positive above the curtain's lower edge, negative below it.
    const float d = base - y;
    // The noise runs at 38 across but only 1.5 down, which stretches its cells into tall, narrow
    // streaks.
    const float streak = noise::noise(memo, seed ^ 0xB1u, 38.0f * x, 1.5f * y);
    float fall;
    // Above the edge the light fades slowly, to 37 % after 0.16; below it the same drop takes only
    // 0.018. Both branches give 1 at d = 0, so there is no seam.
    if (d > 0.0f) {
        fall = std::exp(d / -0.16f);
    } else {
        const float q = d / 0.018f;
        fall = std::exp(-(q * q));
    }
    const float mod =
        along(memo, Line::AuroraMod, 0, seed, x, [&] { return fbm(memo, seed ^ 0xC2u, 3.0f * x, 0.3f, 3); }) * 1.4f * 0.4f + 0.6f;
    const float amount_a = (std::fabs(streak) * 0.45f * 1.6f + 0.55f) * fall * mod * 2.2f;
    // The second colour starts 0.06 above the edge and has its full weight from 0.30 on, though
    // the general fall has dimmed it by then.
    const float amount_b = smoothstep(clamp01((d - 0.06f) / 0.24f)) * fall * 1.4f;
    out = c + srgb(44, 255, 138) * amount_a + srgb(160, 64, 255) * amount_b;
}

Rgb aurora(Memo* memo, const PaintCtx& ctx, float px, float py) noexcept {
    constexpr float lake = layout::AURORA_LAKE;
    const std::uint32_t seed = ctx.seed;
    const Ridge front{0.03f, 0.05f, 2.2f, srgb(10, 14, 18), 0.0f, 0.0f, seed + 3u, false};
    const Ridge back{0.07f, 0.2f, 1.2f, srgb(26, 36, 48), 0.1f, 0.9f, seed + 2u, true};
    const Rgb none{0, 0, 0};
    // Both context references are bound to the same ctx. The sky's sun lies far outside the
    // picture and has neither disk nor glow, so it adds no light of its own.
    const AuroraRecords a{{front, back},
                          0.64f,
                          ctx,
                          make_sky(-5.0f, 5.0f, srgb(3, 6, 15), srgb(13, 34, 48), 0.64f, none, 0.0f, 0.0f, 0.0f, none, 1.2f),
                          ctx};
    Rgb out;
    if (py <= lake) {
        aurora_point(memo, out, a, px, py);
        return out;
    }
    const float d = py - lake;
    const float w = fbm(memo, seed ^ 0xAAu, 9.0f * px, 60.0f * d / (d + 0.05f), 4) * 1.4f * 0.1f;
    const float rx = px + (6.0f * d + 0.1f) * (0.02f * w);
    // The mirrored point goes back through aurora_point, so ridges, stars and curtain all appear
    // in the lake. The limit keeps a rippled point from leaving the picture at the top.
    const float ry = std::max(lake - d + (10.0f * d + 0.2f) * (0.016f * w), 0.0f);
    aurora_point(memo, out, a, rx, ry);
    return out * (0.55f + 0.4f * (1.0f - std::min(3.0f * d, 1.0f))) + srgb(2, 4, 8) * 0.25f;
}

// ---- forest in fog ----

// The fog over each of the six tree layers, the same in every forest.
const std::array<float, 6>& fog_haze() noexcept {
    // Computed on first use; the language makes the initialisation of a local static safe when
    // several threads arrive at once. The values fall from 0.88 for layer 0 through about 0.42 for
    // layer 3 to 0 for layer 5.
    static const std::array<float, 6> haze = [] {
        std::array<float, 6> out{};
        for (std::size_t layer = 0; layer < out.size(); ++layer) {
            const float f = 1.0f - static_cast<float>(layer) / 5.0f;
            out[layer] = 0.88f * std::pow(f, 0.8f);
        }
        return out;
    }();
    return haze;
}

Rgb forest_fog(Memo* memo, const PaintCtx& ctx, float px, float py) noexcept {
    const std::uint32_t seed = ctx.seed;
    // Needs py at most 1, since a negative base with a fractional power gives NaN. The value
    // depends on py alone, so index and seed are passed as 0.
    const float height = along(memo, Line::FogHeight, 0, 0, py, [&] { return std::pow(1.0f - py, 1.5f); });
    Rgb colour = lerp(srgb(244, 240, 224), srgb(184, 196, 192), height);
    const std::array<float, 6>& hazes = fog_haze();
    // Goes from the farthest layer to the nearest, and a covering layer replaces the colour below
    // it. The last layer that covers the point therefore decides, so the loop can't stop at the
    // first hit.
    for (int layer = 0; layer < 6; ++layer) {
        const auto fl = static_cast<float>(layer);
        const float f = 1.0f - fl / 5.0f;
        const float haze = hazes[static_cast<std::size_t>(layer)];
        // Each layer is shifted and scaled differently, so that its trees do not line up with
        // those of the layers behind.
        const float xl = 3.1f * fl + px * (1.0f - 0.08f * fl);
        const float y0 = 0.5f + 0.1f * fl;
        const float th = 0.22f + 0.07f * fl;
        const std::uint32_t s1 = seed + 17u * static_cast<std::uint32_t>(layer);
        const std::uint32_t s2 = s1 ^ 0x7EEu;
        const auto c0 = static_cast<std::int32_t>(std::floor(xl / 0.035f));
        // Below y0 the layer is solid ground and the tree search is skipped.
        bool covered = py > y0;
        for (std::int32_t c = c0 - 1; c <= c0 + 1 && !covered; ++c) {
            if (cell_hash(s2, c, 1) > 0.85f) continue;
            const float h = (0.45f + 0.8f * cell_hash(s1, c, 3)) * th;
            const float yb = y0 + 0.01f * cell_hash(s1, c, 4);
            const float top = yb - h;
            if (py > yb || py < top) continue;
            const float xc = (static_cast<float>(c) + cell_hash(s1, c, 2)) * 0.035f;
            const float rel = (py - top) / h;
            const float half =
                h * rel * 0.26f * (0.75f + 0.25f * (0.5f + 0.5f * std::sin(22.0f * rel + static_cast<float>(c)))) +
                0.0015f;
            // A plain assignment loses nothing: the loop runs on only while covered is false.
            covered = std::fabs(xl - xc) < half;
        }
        if (covered) colour = lerp(lerp(srgb(12, 28, 16), srgb(28, 48, 32), f), srgb(207, 214, 200), haze);
    }
    const float dx = px - ctx.aspect * (0.55f + 0.3f * scene_random(seed, 1));
    const float dy = py - 0.1f;
    const float d = dist(dx, dy);
    // The noise is sampled by the angle around the light, so it is constant along each ray. Cubing
    // then thins the weak rays: 0.5 becomes 0.125, while 0.8 keeps 0.51.
    const float r = fbm(memo, seed ^ 0x9Au, 9.0f * std::atan2(dy, dx), 0.0f, 4) * 1.4f * 0.5f + 0.5f;
    const float rays = r * r * r;
    const float g = 1.6f * std::exp(-7.0f * d) + 0.7f * rays * std::exp(-1.3f * d);
    return colour + srgb(255, 240, 200) * g;
}

// ---- lavender ----

Rgb lavender(Memo* memo, const PaintCtx& ctx, float px, float py) noexcept {
    constexpr float horizon = 0.45f;
    const std::uint32_t seed = ctx.seed;
    const float tx = ctx.aspect * (0.22f + 0.1f * scene_random(seed, 2));
    // Offsets in units of the crown's half axes, so their squares sum to 1 on a plain ellipse. The
    // noise added to that sum makes the outline leafy.
    const float bx = (px - tx) / 0.09f, by = (py - 0.34f) / 0.075f;
    const float blob = bx * bx + by * by + fbm(memo, seed, 30.0f * px, 30.0f * py, 3) * 1.4f * 0.35f;
    if (blob < 1.0f) return lerp(srgb(26, 36, 18), srgb(58, 74, 28), 0.3f * (1.0f - blob));
    // The trunk ends at 0.454, just below the horizon at 0.45. It is tested before the sky so that
    // its foot reaches into the field.
    if (py > 0.39f && py < 0.454f && std::fabs(px - tx) < 0.006f) return srgb(26, 20, 16);
    if (py <= horizon) {
        const Sky s = make_sky(ctx.aspect * (0.6f + 0.2f * scene_random(seed, 1)), 0.37f, srgb(74, 110, 168),
                               srgb(255, 200, 150), horizon, srgb(255, 176, 112), 18.0f, 1.2f, 0.3f, srgb(168, 154, 184), 0.0f);
        return sky_at(memo, seed, s, px, py);
    }
    const float d = py - horizon;
    // Perspective: depth and sideways position grow as 1 / d, so the rows meet at the middle of
    // the horizon. The small added terms keep the divisors away from 0 there.
    const float z = 0.06f / (d + 0.002f);
    const float u = (px - 0.5f * ctx.aspect) / (d + 0.004f);
    const float f = fbm(memo, seed ^ 0x1Au, 3.0f * u, 3.0f * z, 3);
    const float n = clamp01(f * 1.4f * 0.5f + 0.5f);
    const float sa = smooth(d / 0.08f);
    const float sb = smooth(d / 0.2f);
    // Within 0.08 of the horizon the rows blend into an even 0.3, because u changes so fast there
    // that separate rows could not be resolved.
    const float p = 0.3f * (1.0f - sa) + sa * std::sin(9.0f * u);
    const float b = smooth((p + 0.56f * f * (1.0f - sb) + 0.4f) / 0.6f);
    const float k = 0.55f + 0.6f * smooth(2.0f * d);
    Rgb c = lerp(srgb(58, 58, 30), lerp(srgb(90, 58, 154), srgb(154, 112, 216), n), b) * k;
    c = c + srgb(255, 176, 112) * (0.18f * std::exp(-8.0f * d));
    return lerp(c, srgb(232, 184, 160), 0.6f * std::exp(-25.0f * d));
}

// ---- flower ----

Rgb flower(Memo* memo, const PaintCtx& ctx, float px, float py) noexcept {
    const std::uint32_t seed = ctx.seed;
    // As with the fog's height, py must not exceed 1, and no seed takes part.
    const float height = along(memo, Line::BedHeight, 0, 0, py, [&] { return std::pow(1.0f - py, 1.2f); });
    Rgb c = lerp(srgb(12, 42, 16), srgb(62, 106, 26), height);
    const std::array<Rgb, 5> palette = {srgb(216, 232, 112), srgb(128, 192, 64), srgb(255, 240, 176),
                                        srgb(240, 160, 192), srgb(96, 168, 160)};
    // Soft discs of light out of focus. The offsets 100, 200, 300 and 400 keep the hash cells of
    // the four properties apart as long as there are at most 100 discs.
    for (std::int32_t j = 0; j < 36; ++j) {
        const float cx = ctx.aspect * cell_hash(seed, j + 100, 7);
        const float cy = cell_hash(seed, j + 200, 7);
        const float rho = 0.03f + 0.09f * cell_hash(seed, j + 300, 7);
        const float dd = dist(px - cx, py - cy);
        if (dd >= rho) continue;
        // e rises from 0 at 0.8 of the radius to 1 at the rim, while f falls from 1 at 0.93 to 0
        // at the rim. Together they give a brighter ring with a soft edge.
        const float e = clamp01((dd - 0.8f * rho) / (0.2f * rho));
        const float f = clamp01((dd - rho) / (0.93f * rho - rho));
        const float a = (0.25f + 0.35f * cell_hash(seed, j + 400, 7)) * smoothstep(f) * (1.0f + 0.4f * smoothstep(e));
        // Uses the mixed state with its upper bits, not the 24 bits of cell_bits; masking it first
        // would change which colour a disc gets.
        const std::uint32_t m = cell_mix(seed, j, 1);
        c = c + palette[(m ^ (m >> 15)) % 5u] * a;
    }
    const float cx = ctx.aspect * (0.45f + 0.1f * scene_random(seed, 1));
    const float dx = px - cx, dy = py - 0.46f;
    if (py > 0.46f && std::fabs(dx - 0.15f * dy) < 0.008f) return {0.04581577f, 0.178197f, 0.01674159f};
    const float rn = dist(dx, dy) / 0.28f;
    const float alpha = std::atan2(dy, dx) + 3.0f * scene_random(seed, 2);
    // The absolute cosine of four times the angle has eight peaks in a turn, hence eight petals.
    // alpha includes a random turn of the whole blossom.
    const float petal = std::fabs(std::cos(4.0f * alpha));
    const float outline = 0.35f + 0.65f * std::pow(petal, 0.45f) + 0.03f * noise::noise(memo, seed, 20.0f * alpha, 0.0f);
    if (rn >= outline) return c;
    const float p = std::pow(clamp01(rn / outline), 1.5f);
    Rgb colour;
    // The outline is at least about 0.33, even between two petals, so the flower's centre of
    // radius 0.2 is never cut into.
    if (rn < 0.2f) {
        const float g = 0.8f + 0.4f * cell_hash(seed, trunc_i32(900.0f * px), trunc_i32(900.0f * py));
        colour = lerp(srgb(255, 176, 0), srgb(255, 224, 96), 1.0f - 5.0f * rn) * g;
    } else {
        // The lowest bit of the seed picks the flower's colours: violet when odd, pink when even.
        colour = (seed & 1u) != 0 ? lerp(srgb(138, 58, 208) * 0.55f, srgb(224, 192, 255), p)
                                  : lerp(srgb(224, 64, 138) * 0.55f, srgb(255, 192, 224), p);
        // The sine runs 56 / 8 = 7 times across each petal and draws its veins; the first term
        // lightens the gaps between petals.
        colour = colour * ((1.0f - petal) * 0.25f + (0.5f + 0.5f * std::sin(56.0f * alpha)) * 0.12f + 0.85f);
    }
    // Light from the upper left: the factor is 1.12 at the centre and is held between 0.8 and 1.6.
    const float light = 1.2f - 0.4f * std::min(std::max(dx + dy + 0.2f, -1.0f), 1.0f);
    return colour * light;
}

// ---- canyon ----

Rgb canyon(Memo* memo, const PaintCtx& ctx, float px, float py) noexcept {
    const std::uint32_t seed = ctx.seed;
    const float cx = ctx.aspect * (0.5f + 0.1f * (scene_random(seed, 1) - 0.5f));
    // The sky shows in a V: the rim lies near 0.55 at cx and rises to about 0.1 half a picture
    // width away, roughened by the noise.
    const float rim = 0.55f - 0.9f * std::fabs(px - cx) / ctx.aspect + 0.112f * along(memo, Line::CanyonRim, 0, seed, px, [&] { return fbm(memo, seed, 3.0f * px, 0.0f, 5); });
    if (py <= rim) {
        const Sky s = make_sky(0.8f * ctx.aspect, -0.1f, srgb(30, 90, 168), srgb(154, 196, 232), 0.5f, srgb(255, 224, 176),
                               0.0f, 0.3f, 0.2f, srgb(232, 238, 244), 0.0f);
        return sky_at(memo, seed, s, px, py);
    }
    const float f2 = fbm(memo, seed ^ 2u, 2.0f * px, 2.0f * py, 4);
    const float f3 = fbm(memo, seed ^ 9u, 40.0f * px, 40.0f * py, 3);
    // Rock layers are a sine of the height that repeats about every 0.09; f2 bends them by
    // shifting the phase.
    const float band = std::pow(0.5f + 0.5f * std::sin(70.0f * py + 4.2f * f2), 1.5f);
    const float m = 0.5f * smooth((band - 0.8f) / 0.2f);
    const float depth = std::max(py - rim, 0.0f);
    const bool sunlit = px < cx;
    // The two walls start at different brightness and darken with depth below the rim: at 0.5 the
    // left one has 0.7, the right one 0.25. The floor of 0.08 keeps deep rock from going black.
    const float shade = sunlit ? std::max(1.0f - 0.6f * depth, 0.08f) : std::max(0.35f - 0.2f * depth, 0.08f);
    const float k = shade * (0.9f + 0.28f * f3);
    Rgb colour = lerp(lerp(srgb(168, 64, 28), srgb(232, 144, 80), band), srgb(232, 200, 160), m) * k;
    if (!sunlit) colour = colour + srgb(106, 74, 96) * 0.12f;
    return colour;
}

// ---- lagoon ----

// A palm frond's steps along its length and its half width there, the same in every lagoon.
struct FrondStep {
    float t, half;
};

const std::array<FrondStep, 24>& frond_steps() noexcept {
    // Built once and then shared by all threads. The steps run from t = 0 to 23 / 24, and the half
    // width tapers toward the tip but never falls below 0.002.
    static const std::array<FrondStep, 24> steps = [] {
        std::array<FrondStep, 24> out{};
        for (std::size_t k = 0; k < out.size(); ++k) {
            const float t = static_cast<float>(k) / 24.0f;
            out[k] = {t, (1.0f - t) * 0.022f * (0.6f + 0.4f * std::fabs(std::sin(60.0f * t))) + 0.002f};
        }
        return out;
    }();
    return steps;
}

Rgb lagoon(Memo* memo, const PaintCtx& ctx, float px, float py) noexcept {
    constexpr float horizon = layout::LAGOON_HORIZON;
    const std::uint32_t seed = ctx.seed;
    const float trunk_x = 0.86f * ctx.aspect - 0.25f * ((1.0f - py) * (1.0f - py));
    if (py > 0.18f && std::fabs(px - trunk_x) < 0.012f * (0.6f + 0.6f * py)) return srgb(42, 32, 24);

    // The trunk's x at py = 0.18, where it ends: 0.25 * 0.82 * 0.82 = 0.1681. Changing the trunk's
    // curve or its top means changing this number too, or the fronds come loose.
    const float crown_x = 0.86f * ctx.aspect - 0.1681f;
    // A frond reaches at most 0.28 from the crown (less its last step) and is at most 0.024
    // wide: a point farther off meets none of them.
    const bool near_crown = std::fabs(px - crown_x) < 0.31f && py > -0.13f && py < 0.6f;
    for (std::int32_t j = 0; j < 9 && near_crown; ++j) {
        const float len = 0.22f + 0.06f * cell_hash(seed, j + 60, 7);
        const float theta = 0.7f * static_cast<float>(j) - 2.9f + 0.2f * cell_hash(seed, j + 50, 7);
        const float lc = len * std::cos(theta), ls = len * std::sin(theta);
        for (const FrondStep& step : frond_steps()) {
            const float t = step.t;
            const float fx = crown_x + lc * t;
            // The squared term bends the frond downward, since y grows toward the bottom: 0.03 at
            // half its length, nearly 0.12 at the tip.
            const float fy = 0.18f + ls * t + 0.12f * (t * t);
            if (dist(px - fx, py - fy) < step.half) return lerp(srgb(14, 36, 16), srgb(26, 58, 24), t);
        }
    }

    // Built before the horizon test because the water needs it too, for the reflection at the end.
    const Sky s = make_sky(0.8f * ctx.aspect, -0.2f, srgb(31, 111, 208), srgb(184, 224, 248), horizon, srgb(255, 255, 255),
                           0.0f, 0.25f, 0.4f, srgb(255, 255, 255), 0.0f);
    if (py <= horizon) return sky_at(memo, seed, s, px, py);

    const float shore = lagoon_shore(memo, seed, px);
    if (py >= shore) {
        const float grain = 0.9f + 0.168f * fbm(memo, seed ^ 4u, 80.0f * px, 80.0f * py, 3);
        // Sand is fully wet at the shoreline, half wet 0.02 below it and dry from 0.04 on.
        const float wet = smooth((py - shore - 0.04f) / -0.04f);
        return lerp(srgb(240, 220, 184) * grain, srgb(200, 176, 144) * 0.9f, wet);
    }
    // From 0 at the horizon to 1 at the shore; it drives the water's colour, the light patterns
    // and the strength of the reflection.
    const float e = (py - horizon) / (shore - horizon);
    Rgb base = lerp(srgb(13, 74, 138), srgb(48, 208, 200), std::pow(e, 1.4f));
    const float q = 0.5f + 0.7f * fbm(memo, seed ^ 3u, 30.0f * px, 40.0f * py, 3);
    const float caustic = 0.35f * e * (q * q * q);
    base = base + Rgb{0.6f, 0.9f, 0.9f} * caustic;
    // Foam sets in 0.012 before the shoreline and is thickest on it; the noise varies its strength
    // along the beach.
    const float foam = smooth((py - shore + 0.012f) / 0.012f) * (0.6f + 0.4f * along(memo, Line::Foam, 0, seed, px, [&] { return noise::noise(memo, seed, 60.0f * px, 0.0f); }));
    base = lerp(base, srgb(244, 248, 248), foam);
    // The sky is mirrored about the horizon, squeezed to 0.8 of its height, and its share falls
    // from 0.25 to 0 at the shore.
    return base + sky_at(memo, seed, s, px, horizon - 0.8f * (py - horizon)) * (0.25f * (1.0f - e));
}

}  // namespace

// The scenes:: prefix is needed: an unqualified name would find the function of the same name in
// layout first, which takes no memo.
float layout::dune_crest(const PaintCtx& ctx, int i, float px) noexcept { return scenes::dune_crest(nullptr, ctx, i, px); }

float layout::lagoon_shore(std::uint32_t seed, float px) noexcept { return scenes::lagoon_shore(nullptr, seed, px); }

// Without a default case, a kind outside the enumeration leaves the colour black. A new SceneKind
// needs its case here.
Rgb paint::sample(Memo* memo, SceneKind kind, const PaintCtx& ctx, float px, float py) noexcept {
    Rgb out{0, 0, 0};
    switch (kind) {
        case SceneKind::MountainLake: alpine(memo, out, ctx, false, px, py); break;
        case SceneKind::BluePeaks: alpine(memo, out, ctx, true, px, py); break;
        case SceneKind::Dunes: out = dunes(memo, ctx, px, py); break;
        case SceneKind::Seascape: out = seascape(memo, ctx, px, py); break;
        case SceneKind::Aurora: out = aurora(memo, ctx, px, py); break;
        case SceneKind::ForestFog: out = forest_fog(memo, ctx, px, py); break;
        case SceneKind::Lavender: out = lavender(memo, ctx, px, py); break;
        case SceneKind::Flower: out = flower(memo, ctx, px, py); break;
        case SceneKind::Canyon: out = canyon(memo, ctx, px, py); break;
        case SceneKind::Lagoon: out = lagoon(memo, ctx, px, py); break;
    }
    return out;
}

Rgb paint::sample(SceneKind kind, const PaintCtx& ctx, float px, float py) noexcept { return sample(nullptr, kind, ctx, px, py); }

}  // namespace zorva::scenes
