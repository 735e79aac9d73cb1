// The blender's filters, the blender and the push-pull fill on the cases whose answers are
// known: constants, a whole-canvas tile, the doubling of [a, b], empty and weightless blends,
// a single-band pyramid, the 2 x 1 fill, partial and odd masks, and the fill's quick exits.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

#include "count_allocations.h"
#include "zorva/merge/pano/blend.h"

namespace merge_pano_blend {
namespace {

namespace bl = zorva::merge::pano::blend;

bl::Buf filled(std::size_t w, std::size_t h, std::size_t c, float v) {
    bl::Buf b(w, h, c);
    std::fill(b.data.begin(), b.data.end(), v);
    return b;
}

// The fixed seed repeats the same values on each run, but the distribution's algorithm is left to
// the standard library, so no test may count on particular numbers.
bl::Buf random_buf(std::size_t w, std::size_t h, std::size_t c, unsigned seed, float lo = -1, float hi = 1) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    bl::Buf b(w, h, c);
    for (float& v : b.data) v = d(rng);
    return b;
}

// The largest absolute distance from v over all channels; 0 for an empty buffer.
float max_error(const bl::Buf& b, float v) {
    float e = 0;
    for (const float x : b.data) e = std::max(e, std::fabs(x - v));
    return e;
}

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Halving rounds up, 37 to 19, so 5 and 6 both become 3. The size before halving can't be told
// from the result, which is why up takes its target size as arguments.
TEST(PanoBlendFilters, SizesOfDownAndUp) {
    struct Case { std::size_t w, h, c, down_w, down_h; };
    for (const Case k : {Case{5, 3, 3, 3, 2}, Case{1, 1, 1, 1, 1}, Case{2, 1, 4, 1, 1}, Case{64, 37, 1, 32, 19}}) {
        const bl::Buf d = bl::down(random_buf(k.w, k.h, k.c, 1));
        EXPECT_EQ(d.width, k.down_w);
        EXPECT_EQ(d.height, k.down_h);
        EXPECT_EQ(d.channels, k.c);
        EXPECT_EQ(d.data.size(), k.down_w * k.down_h * k.c);
        const bl::Buf u = bl::up(d, k.w, k.h);
        EXPECT_EQ(u.width, k.w);
        EXPECT_EQ(u.height, k.h);
        EXPECT_EQ(u.data.size(), k.w * k.h * k.c);
    }
}

TEST(PanoBlendFilters, ConstantsStayConstant) {
    struct Case { std::size_t w, h, c; float v; };
    for (const Case k : {Case{1, 1, 1, 0.7f}, Case{5, 3, 3, -2.25f}, Case{37, 23, 4, 3.1f}, Case{64, 1, 1, 1e3f}}) {
        SCOPED_TRACE(std::to_string(k.w) + " x " + std::to_string(k.h));
        const bl::Buf b = filled(k.w, k.h, k.c, k.v);
        // Relative to the value: 4e-7 leaves room for a few float roundings in the filter's
        // weighted sum.
        EXPECT_LE(max_error(bl::down(b), k.v), 4e-7f * std::fabs(k.v));
        // A bound of 0 asks for the exact value. The target need not be twice the source: 5 x 3
        // goes to 11 x 6 here.
        EXPECT_LE(max_error(bl::up(b, 2 * k.w + 1, 2 * k.h), k.v), 0.0f);
        // Two levels only where both sides have at least 4 pixels: 37 x 23 gets 2, while 5 x 3 and
        // 64 x 1 get 0 and so a single band.
        bl::Blender blender(k.w, k.h, k.w >= 4 && k.h >= 4 ? 2 : 0);
        // A weight of 0.5 must not halve the result: finish has to divide the weighted sum by the
        // weights.
        blender.add(0, 0, filled(k.w, k.h, 3, k.v), filled(k.w, k.h, 1, 0.5f));
        EXPECT_LE(max_error(std::move(blender).finish(), k.v), 1e-6f * std::fabs(k.v));
    }
}

TEST(PanoBlendFilters, DownOfOnePixelIsThatPixel) {
    bl::Buf b(1, 1, 3);
    b.data = {0.25f, -7.5f, 1e-3f};
    const bl::Buf d = bl::down(b);
    ASSERT_EQ(d.data.size(), 3u);
    // Allows 4 units in the last place, since the filter's weights may round even when they all
    // fall on one pixel.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(d.data[i], b.data[i]);
}

// Output pixel x samples the source at (x + 0.5) / 2 - 0.5, that is at -0.25, 0.25, 0.75 and 1.25,
// and the outer two are clamped to the end pixels. For -2 and 6 this gives -2, 0, 4, 6.
TEST(PanoBlendFilters, UpOfTwoPixels) {
    struct Case { float a, b; };
    for (const Case k : {Case{1, 0}, Case{0, 1}, Case{-2, 6}, Case{0.3f, 0.3f}}) {
        bl::Buf s(2, 1, 1);
        s.data = {k.a, k.b};
        const bl::Buf u = bl::up(s, 4, 1);
        ASSERT_EQ(u.data.size(), 4u);
        EXPECT_FLOAT_EQ(u.data[0], k.a);
        EXPECT_FLOAT_EQ(u.data[1], 0.75f * k.a + 0.25f * k.b);
        EXPECT_FLOAT_EQ(u.data[2], 0.25f * k.a + 0.75f * k.b);
        EXPECT_FLOAT_EQ(u.data[3], k.b);
    }
    bl::Buf one(1, 1, 2);
    one.data = {4.5f, -1};
    const bl::Buf u = bl::up(one, 5, 3);
    // The source has two interleaved channels, so i % 2 is the channel. A single pixel must spread
    // over any size without rounding.
    for (std::size_t i = 0; i < u.data.size(); ++i) EXPECT_EQ(u.data[i], one.data[i % 2]);
}

TEST(PanoBlendBlender, WholeCanvasTileComesBackUnchanged) {
    struct Case { std::size_t w, h, levels; };
    // The sides divide by 2 to the number of levels, so no halving rounds: 128 x 64 with 6 levels
    // ends at 2 x 1.
    for (const Case k : {Case{32, 16, 1}, Case{64, 64, 3}, Case{128, 64, 6}}) {
        SCOPED_TRACE(std::to_string(k.w) + " x " + std::to_string(k.h) + ", " + std::to_string(k.levels) + " levels");
        const bl::Buf tile = random_buf(k.w, k.h, 3, 7, -5, 1);
        bl::Blender blender(k.w, k.h, k.levels);
        blender.add(0, 0, tile, filled(k.w, k.h, 1, 1));
        const bl::Buf out = std::move(blender).finish();
        ASSERT_EQ(out.data.size(), tile.data.size());
        float e = 0;
        // Not exact, because each detail band is a float difference that is added back on
        // collapse, and both steps round.
        for (std::size_t i = 0; i < out.data.size(); ++i) e = std::max(e, std::fabs(out.data[i] - tile.data[i]));
        EXPECT_LE(e, 2e-6f);
    }
}

// The canvas's levels round down, 37 to 18, whereas down rounds up to 19. One level means two
// bands, the detail and the residual. The second part uses an even 36 x 22, where both roundings
// agree and the buffers can be compared value by value.
TEST(PanoBlendBlender, LevelSizes) {
    bl::Blender one(37, 22, 1);
    ASSERT_EQ(one.bands().size(), 2u);
    ASSERT_EQ(one.weights().size(), 2u);
    EXPECT_EQ(one.bands()[0].width, 37u);
    EXPECT_EQ(one.bands()[1].width, 18u);
    EXPECT_EQ(one.bands()[1].height, 11u);
    EXPECT_EQ(one.bands()[1].channels, 3u);
    EXPECT_EQ(one.weights()[1].channels, 1u);
    // One detail band: the tile's band 0 and its half-size residual, collapsed back to it.
    const bl::Buf tile = random_buf(36, 22, 3, 3);
    bl::Blender blender(36, 22, 1);
    blender.add(0, 0, tile, filled(36, 22, 1, 1));
    const bl::Buf residual = bl::down(tile);
    // Read before finish, which uses the blender up. Equality is exact because the coarsest band
    // is the halved tile itself, with no difference taken, under a weight of 1.
    for (std::size_t i = 0; i < residual.data.size(); ++i) EXPECT_EQ(blender.bands()[1].data[i], residual.data[i]);
    const bl::Buf out = std::move(blender).finish();
    for (std::size_t i = 0; i < out.data.size(); ++i) EXPECT_NEAR(out.data[i], tile.data[i], 1e-6f);
}

// With no tile added the weight is 0 everywhere, and finish must still return a three-channel
// buffer of the canvas's size, also with 0 levels.
TEST(PanoBlendBlender, EmptyFinishIsZero) {
    for (const std::size_t levels : {0u, 1u, 4u}) {
        bl::Blender blender(48, 32, levels);
        const bl::Buf out = std::move(blender).finish();
        EXPECT_EQ(out.width, 48u);
        EXPECT_EQ(out.height, 32u);
        EXPECT_EQ(out.channels, 3u);
        EXPECT_EQ(max_error(out, 0), 0.0f);
    }
}

TEST(PanoBlendBlender, WeightsOfZeroOrLessCountForNothing) {
    const bl::Buf a = random_buf(32, 32, 3, 11), b = random_buf(24, 32, 3, 12);
    // The three cases separate clipping from adding: a weight of -1e30, if summed, would swamp the
    // other tile's 1.
    for (const float none : {0.0f, -1.0f, -1e30f}) {
        bl::Blender alone(32, 32, 2), with(32, 32, 2);
        alone.add(8, 0, b, filled(24, 32, 1, 1));
        with.add(0, 0, a, filled(32, 32, 1, none));
        with.add(8, 0, b, filled(24, 32, 1, 1));
        // Two levels make three weight buffers, 0 to 2. Comparing them first tells a wrong weight
        // sum from a wrong colour.
        for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(with.weights()[k], alone.weights()[k]) << "level " << k;
        EXPECT_EQ(std::move(with).finish(), std::move(alone).finish()) << "weight " << none;
    }
    // A weight sum of at most 1e-8 yields 0 at every level.
    bl::Blender faint(32, 32, 2);
    faint.add(0, 0, a, filled(32, 32, 1, 1e-9f));
    EXPECT_EQ(max_error(std::move(faint).finish(), 0), 0.0f);
}

// The tile's finest band: itself less the doubling of its halving.
bl::Buf band0(const bl::Buf& tile) {
    bl::Buf band = tile;
    // Doubled to the tile's own size, so that the subtraction lines up value by value also for odd
    // sides.
    const bl::Buf doubled = bl::up(bl::down(tile), tile.width, tile.height);
    for (std::size_t i = 0; i < band.data.size(); ++i) band.data[i] -= doubled.data[i];
    return band;
}

// The weights are 1 or 0 and add up to 1 at every canvas pixel. Unblurred at level 0, they hand
// each pixel to one tile, so band 0 there must equal that tile's own band bit for bit.
TEST(PanoBlendBlender, SeamWinnerAloneMakesBandZero) {
    // Two tiles overlapping on columns 16..47 of a 64-wide canvas, the seam at column 32.
    const bl::Buf a = random_buf(48, 32, 3, 21), b = random_buf(48, 32, 3, 22);
    bl::Buf wa(48, 32, 1), wb(48, 32, 1);
    for (std::size_t y = 0; y < 32; ++y) {
        for (std::size_t x = 0; x < 48; ++x) {
            wa.data[y * 48 + x] = x < 32 ? 1.0f : 0.0f;
            // Column x of this tile is canvas column x + 16, so its weight begins at its own
            // column 16, just where the first tile's ends.
            wb.data[y * 48 + x] = x + 16 >= 32 ? 1.0f : 0.0f;
        }
    }
    bl::Blender blender(64, 32, 3);
    blender.add(0, 0, a, wa);
    blender.add(16, 0, b, wb);
    const bl::Buf band_a = band0(a), band_b = band0(b);
    for (std::size_t y = 0; y < 32; ++y) {
        for (std::size_t x = 0; x < 64; ++x) {
            const bool first = x < 32;
            const bl::Buf& band = first ? band_a : band_b;
            // Canvas column 40 is column 24 of the second tile.
            const std::size_t tx = first ? x : x - 16;
            ASSERT_EQ(blender.weights()[0].data[y * 64 + x], 1.0f);
            for (std::size_t ch = 0; ch < 3; ++ch)
                ASSERT_EQ(blender.bands()[0].data[(y * 64 + x) * 3 + ch], band.data[(y * 48 + tx) * 3 + ch]) << x << ", " << y;
        }
    }
    // Coarser levels mix both tiles near the seam, over a zone (in canvas pixels) that widens
    // with every level: the columns where both blurred weights reach.
    bl::Buf wa_k = wa, wb_k = wb;
    std::size_t previous = 0;
    for (std::size_t k = 1; k <= 3; ++k) {
        // Each tile's weights are halved in its own coordinates, again and again, so a hard edge
        // spreads further at each level.
        wa_k = bl::down(wa_k);
        wb_k = bl::down(wb_k);
        // The second tile's start at level k: 8, 4, 2. It stays whole at all three levels because
        // 16 divides by 8.
        const std::size_t offset = 16 >> k;
        std::size_t zone = 0;
        // Starts at the second tile's first column, so x - offset can't wrap below 0. Row 0 is
        // enough, as the weights are the same in every row.
        for (std::size_t x = offset; x < wa_k.width; ++x) zone += wa_k.data[x] > 0 && wb_k.data[x - offset] > 0;
        // The shift turns level columns into canvas pixels: 2 columns at level 3 are 16 pixels.
        // The zone must grow strictly from level to level.
        EXPECT_GT(zone << k, previous) << "level " << k;
        previous = zone << k;
    }
}

TEST(PanoBlendBlender, TilesPastTheCanvasAreCut) {
    const bl::Buf tile = random_buf(32, 32, 3, 5);
    bl::Blender blender(64, 48, 2);
    // The tile would span columns 48 to 79 and rows 40 to 71; the canvas keeps 16 x 8 of it.
    blender.add(48, 40, tile, filled(32, 32, 1, 1));
    const auto& w0 = blender.weights()[0];
    float covered = 0;
    for (std::size_t y = 0; y < 48; ++y) {
        for (std::size_t x = 0; x < 64; ++x) {
            const float expected = x >= 48 && y >= 40 ? 1.0f : 0.0f;
            EXPECT_EQ(w0.data[y * 64 + x], expected) << x << ", " << y;
            covered += w0.data[y * 64 + x];
        }
    }
    // Small whole numbers add up exactly in float, so the 128 covered pixels can be compared
    // without a tolerance.
    EXPECT_EQ(covered, 16.0f * 8.0f);
    // A tile wholly outside adds nothing.
    blender.add(64, 0, tile, filled(32, 32, 1, 1));
    blender.add(0, 48, tile, filled(32, 32, 1, 1));
    EXPECT_EQ(blender.weights()[0], w0);
    const bl::Buf out = std::move(blender).finish();
    // The top left corner is too far from the tile for the blur of two levels to reach, so it
    // stays exactly 0; the bottom right one is covered.
    EXPECT_EQ(out.data[(0 * 64 + 0) * 3], 0.0f);
    EXPECT_NE(out.data[(47 * 64 + 63) * 3], 0.0f);
}

// Rounding down, the canvas's levels are 5 x 3, 2 x 1, 1 x 0 and 0 x 0, while the tile's halves
// round up, to 3 x 2 first. The tile's levels are thus larger than the canvas's and have to be
// cut, and empty levels must be doubled without reading a pixel.
TEST(PanoBlendBlender, CanvasShorterThanItsLevels) {
    // 5 x 3 with 3 levels: the coarser levels are empty and add nothing.
    const bl::Buf tile = random_buf(5, 3, 3, 9);
    bl::Blender blender(5, 3, 3);
    blender.add(0, 0, tile, filled(5, 3, 1, 1));
    const bl::Buf out = std::move(blender).finish();
    EXPECT_EQ(out.data.size(), 45u);
    // Only finiteness is asked: with levels missing, the tile need not come back unchanged.
    for (const float v : out.data) EXPECT_TRUE(std::isfinite(v));
}

TEST(PanoBlendBlender, BrokenPreconditionsThrow) {
    bl::Blender blender(16, 16, 2);
    // One fault at a time: weights of another height, a tile without three channels, weights with
    // more than one, and an empty tile.
    EXPECT_THROW(blender.add(0, 0, bl::Buf(8, 8, 3), bl::Buf(8, 7, 1)), std::logic_error);
    EXPECT_THROW(blender.add(0, 0, bl::Buf(8, 8, 1), bl::Buf(8, 8, 1)), std::logic_error);
    EXPECT_THROW(blender.add(0, 0, bl::Buf(8, 8, 3), bl::Buf(8, 8, 3)), std::logic_error);
    EXPECT_THROW(blender.add(0, 0, bl::Buf(0, 0, 3), bl::Buf(0, 0, 1)), std::logic_error);
    // finish works on an rvalue and leaves the blender spent. The object still exists, so a second
    // use must throw instead of blending into moved-out buffers.
    bl::Blender done(16, 16, 2);
    (void)std::move(done).finish();
    EXPECT_THROW(done.add(0, 0, bl::Buf(8, 8, 3), bl::Buf(8, 8, 1)), std::logic_error);
    EXPECT_THROW((void)std::move(done).finish(), std::logic_error);
    EXPECT_THROW(bl::down(bl::Buf()), std::logic_error);
    // The dimensions ask for 48 values and the data has 10: the filters must check the data's
    // size, not only the sides.
    bl::Buf short_data(4, 4, 3);
    short_data.data.resize(10);
    EXPECT_THROW(bl::down(short_data), std::logic_error);
    EXPECT_THROW(bl::up(bl::Buf(3, 0, 1), 4, 4), std::logic_error);
    bl::Buf b(4, 4, 3);
    // One value short of the 16 pixels. An empty mask, by contrast, is accepted and leaves the
    // buffer alone.
    const std::vector<float> short_mask(15, 1.0f);
    EXPECT_THROW(bl::push_pull(b, short_mask), std::logic_error);
}

// The hole has one covered neighbour and must take its colour, whatever it held before: 0.4 and 9
// become 0.4 and 0.4. The covered pixel is compared exactly, the hole within rounding, as its
// value has gone through the pyramid.
TEST(PanoBlendFill, TwoByOne) {
    struct Case { float a, b; };
    for (const Case k : {Case{0.4f, 9}, Case{-3, 0}, Case{12, -12}}) {
        bl::Buf buf(2, 1, 1);
        buf.data = {k.a, k.b};
        const std::vector<float> mask{1, 0};
        bl::push_pull(buf, mask);
        EXPECT_EQ(buf.data[0], k.a);
        EXPECT_NEAR(buf.data[1], k.a, 1e-6f * std::fabs(k.a));
    }
}

TEST(PanoBlendFill, OneColourFillsEveryHole) {
    const bl::Buf original = random_buf(37, 23, 3, 31, -10, 10);
    bl::Buf buf = original;
    std::vector<float> mask(37 * 23);
    std::mt19937 rng(4);
    // About a third of the pixels are holes, some marked 0 and some -1; the others have a partial
    // cover of 0.6.
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = rng() % 3 == 0 ? (rng() % 2 ? 0.0f : -1.0f) : 0.6f;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        // Only covered pixels get the one colour. The holes keep random values between -10 and 10,
        // so anything leaking from a hole into the fill would show as an error.
        if (mask[i] > 0) std::fill_n(buf.data.begin() + static_cast<std::ptrdiff_t>(3 * i), 3, -1.75f);
    }
    bl::push_pull(buf, mask);
    for (std::size_t i = 0; i < mask.size(); ++i) {
        for (std::size_t ch = 0; ch < 3; ++ch) EXPECT_NEAR(buf.data[3 * i + ch], -1.75f, 2e-6f) << i;
    }
}

TEST(PanoBlendFill, CoveredPixelsKeepTheirBits) {
    // Partial (0.5), over-full (2) and NaN masks are not holes.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float kept : {0.5f, 2.0f, 1.0f, 1e-30f, nan}) {
        const bl::Buf original = random_buf(17, 9, 4, 41, -2, 2);
        bl::Buf buf = original;
        std::vector<float> mask(17 * 9, 1.0f);
        for (std::size_t i = 0; i < mask.size(); i += 3) mask[i] = 0.0f;
        // Runs after the holes are set and overwrites some of them: pixel 15 is first a hole, then
        // kept.
        for (std::size_t i = 1; i < mask.size(); i += 7) mask[i] = kept;
        bl::push_pull(buf, mask);
        for (std::size_t i = 0; i < mask.size(); ++i) {
            // Written so that a NaN is not skipped: NaN <= 0 is false, and the pixel is checked
            // like any covered one.
            if (mask[i] <= 0) continue;
            for (std::size_t ch = 0; ch < 4; ++ch) ASSERT_TRUE(same_bits(buf.data[4 * i + ch], original.data[4 * i + ch])) << kept << " at " << i;
            if (!(mask[i] == mask[i])) {
                for (std::size_t ch = 0; ch < 4; ++ch) ASSERT_TRUE(same_bits(buf.data[4 * i + ch], original.data[4 * i + ch]));
            }
        }
    }
}

TEST(PanoBlendFill, OverFullMaskCountsAsOne) {
    const bl::Buf original = random_buf(23, 11, 3, 51);
    std::vector<float> mask(23 * 11, 0.0f), full = mask;
    // Even pixels are covered and odd ones are holes, in both masks alike; only the cover differs,
    // 2 against 1.
    for (std::size_t i = 0; i < mask.size(); i += 2) mask[i] = 2.0f, full[i] = 1.0f;
    bl::Buf over = original, one = original;
    bl::push_pull(over, mask);
    bl::push_pull(one, full);
    EXPECT_EQ(over, one);
    // A half mask enters with half weight: the fill differs from the full mask's.
    for (std::size_t i = 0; i < mask.size(); i += 2) mask[i] = 0.5f;
    // Starts from the original again, since push_pull has already changed the other copies in
    // place.
    bl::Buf half = original;
    bl::push_pull(half, mask);
    EXPECT_NE(half, one);
}

// Nothing to fill, or nothing to fill from, must be found before any pyramid is built. A NaN does
// not count as positive here, so a mask of holes and a NaN still has no source of colour.
TEST(PanoBlendFill, QuickExitsAllocateNothing) {
    struct Case { const char* what; std::vector<float> mask; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases{
        {"empty mask", {}},
        {"every value positive", std::vector<float>(12, 0.5f)},
        {"none positive", {0, -1, 0, 0, nan, 0, 0, -2, 0, 0, 0, 0}},
    };
    for (const auto& k : cases) {
        bl::Buf buf(4, 3, 3);
        // Each value differs from the others, so a moved or overwritten one shows in the
        // comparison.
        for (std::size_t i = 0; i < buf.data.size(); ++i) buf.data[i] = static_cast<float>(i);
        const bl::Buf before = buf;
        // Created after the copy above, whose own allocation would otherwise be counted.
        zorva_test::AllocationCount count;
        bl::push_pull(buf, k.mask);
        EXPECT_EQ(count.count(), 0u) << k.what;
        EXPECT_EQ(buf, before) << k.what;
    }
    // One pixel: its mask is either positive or not.
    for (const float m : {1.0f, 0.0f, -1.0f}) {
        // A lone pixel has no neighbour to be filled from, so it keeps its colour even when its
        // mask marks a hole.
        bl::Buf one(1, 1, 3);
        one.data = {1, 2, 3};
        const std::vector<float> mask{m};
        bl::push_pull(one, mask);
        EXPECT_EQ(one.data, (zorva::raster::PixelVec<float>{1, 2, 3}));
    }
}

}  // namespace
}  // namespace merge_pano_blend
