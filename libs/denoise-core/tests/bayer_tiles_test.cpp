// Tile starts along an axis, the Bayer layout of a 2×2 cell, mirroring and tile packing.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "zorva/denoise_core/bayer.h"
#include "zorva/denoise_core/tiles.h"

namespace {

namespace bayer = zorva::denoise_core::bayer;
namespace tiles = zorva::denoise_core::tiles;
using bayer::Layout;

// The starts spread evenly over the span n − tile, in the fewest steps that keep each within tile
// − overlap. For 1000, 256 and 32 the span is 744 and the step at most 224, so four steps are
// needed, each of 744 / 4 = 186. An axis no longer than the tile gets the one start 0.
TEST(TileStarts, SpreadEvenlyWithNeighboursAtMostAStepApart) {
    struct Case {
        std::size_t n, tile, overlap;
        std::vector<std::size_t> starts;  // empty: only the properties are checked
        std::size_t count;
    } const cases[] = {
        {1000, 256, 32, {0, 186, 372, 558, 744}, 5},
        {256, 256, 32, {0}, 1},
        {10, 256, 32, {0}, 1},
        {500, 0, 0, {0}, 1},
        {257, 256, 300, {0, 1}, 2},  // an overlap above the tile still steps by 1
        {301, 64, 16, {}, 6},
        {std::size_t{1} << 60, std::size_t{1} << 50, 0, {}, 1024},  // span × i past 64 bits
        {1'000'015, 16, 15, {}, 1'000'000},                          // 999,999 steps: allowed
        {1'000'016, 16, 15, {}, 0},                                  // one more: none
    };
    for (const Case& c : cases) {
        const auto got = tiles::starts(c.n, c.tile, c.overlap);
        SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.tile) + " " + std::to_string(c.overlap));
        ASSERT_EQ(got.size(), c.count);
        if (!c.starts.empty()) EXPECT_EQ(got, c.starts);
        // A single start has no neighbour to compare with, and for n 10 and tile 256 the n − tile
        // below would wrap.
        if (got.size() < 2) continue;
        // Compared before subtracting because both are unsigned: 256 − 300 would wrap to a huge
        // step that any spacing passes. Here it gives 0, raised to 1.
        const std::size_t step = std::max<std::size_t>(c.overlap > c.tile ? 0 : c.tile - c.overlap, 1);
        EXPECT_EQ(got.front(), 0u);
        EXPECT_EQ(got.back(), c.n - c.tile);
        // Starts that went backwards fail here too, since their unsigned difference wraps to a
        // huge value.
        for (std::size_t i = 1; i < got.size(); ++i) ASSERT_LE(got[i] - got[i - 1], step) << i;
    }
}

// Colour codes are 0 red, 1 green and 2 blue, top row first, and a Layout is the column and row of
// the red sample: 1 0 over 2 1 has red at column 1, row 0.
TEST(BayerLayout, OnlyTheFourArrangementsAreAccepted) {
    struct Case {
        std::uint8_t tl, tr, bl, br;
        std::optional<Layout> layout;
    } const cases[] = {
        {0, 1, 1, 2, Layout{0, 0}}, {1, 0, 2, 1, Layout{1, 0}}, {1, 2, 0, 1, Layout{0, 1}}, {2, 1, 1, 0, Layout{1, 1}},
        {0, 1, 2, 1, std::nullopt},  // blue below red
        {0, 0, 1, 2, std::nullopt},  // two reds
        {0, 1, 1, 3, std::nullopt},  // a fourth colour
        {1, 1, 0, 2, std::nullopt},  // greens on a row
        {0, 1, 1, 1, std::nullopt},  // no blue
        {1, 1, 1, 2, std::nullopt},  // no red
    };
    for (const Case& c : cases)
        EXPECT_EQ(Layout::from_cell(c.tl, c.tr, c.bl, c.br), c.layout) << +c.tl << +c.tr << +c.bl << +c.br;
}

// The edge sample isn't repeated, so −1 in 5 gives 1, and positions recur every 2·(n − 1): −9 with
// period 8 is 7, which folds to 8 − 7 = 1. With n 1 that period would be 0, so the answer has to
// be 0 for any v. The smallest 64-bit value is included because it can't be negated.
TEST(BayerReflect, MirrorsAboutTheEdgeSamples) {
    struct Case {
        std::int64_t v;
        std::size_t n, folded;
    } const cases[] = {{-1, 5, 1}, {-2, 5, 2}, {5, 5, 3}, {6, 5, 2}, {8, 5, 0}, {0, 5, 0}, {4, 5, 4},
                       {-9, 5, 1}, {7, 1, 0}, {-3, 1, 0}, {-1, 2, 1}, {2, 2, 0}, {std::numeric_limits<std::int64_t>::min(), 3, 0}};
    for (const Case& c : cases) EXPECT_EQ(bayer::reflect(c.v, c.n), c.folded) << c.v << " in " << c.n;
}

// A mosaic whose sample (x, y) holds 1000·y + x.
std::vector<float> indexed(std::size_t w, std::size_t h) {
    // Floats hold these integers exactly, and x stays below 1000, so a test can split a value back
    // into its x and y.
    std::vector<float> m(w * h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) m[y * w + x] = static_cast<float>(1000 * y + x);
    return m;
}

TEST(PackTile, ATileInsideTheMosaicCopiesItsSites) {
    const std::size_t w = 20, h = 14, T = 4;
    const auto mosaic = indexed(w, h);
    for (const Layout layout : {Layout{0, 0}, Layout{1, 0}, Layout{0, 1}, Layout{1, 1}}) {
        // No mosaic value is negative, so a site left unwritten shows.
        std::vector<float> out(4 * T * T, -1.0f);
        ASSERT_TRUE(bayer::pack_tile(mosaic, w, h, layout, 2, 1, T, out));
        const std::size_t offsets[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (std::size_t k = 0; k < 4; ++k)
            for (std::size_t r = 0; r < T; ++r)
                for (std::size_t c = 0; c < T; ++c) {
                    // A red_x of 1 begins the cells one column earlier, which keeps red in plane
                    // 0. Over the four layouts x runs from 3 to 11, inside the width of 20, so
                    // nothing is mirrored.
                    const std::size_t x = 2 * (2 + c) - layout.red_x + offsets[k][0];
                    const std::size_t y = 2 * (1 + r) - layout.red_y + offsets[k][1];
                    ASSERT_EQ(out[k * T * T + r * T + c], mosaic[y * w + x]) << k << " " << r << " " << c;
                }
    }
}

// Mirroring about a sample keeps the parity of a position and so its colour: −1 goes to 1, both
// odd. Repeating the edge sample would give 0, a site of another colour.
TEST(PackTile, BeyondTheEdgesSitesAreMirroredFromTheirOwnColour) {
    struct Case {
        const char* name;
        std::size_t w, h, T;
        Layout layout;
    } const cases[] = {{"tile far larger than the picture", 10, 10, 256, Layout{1, 1}},
                       {"one pixel wide", 1, 9, 6, Layout{0, 0}},
                       {"one pixel high", 9, 1, 6, Layout{1, 0}},
                       {"red_x 1 at x 0", 6, 6, 2, Layout{1, 0}}};
    for (const Case& c : cases) {
        const auto mosaic = indexed(c.w, c.h);
        std::vector<float> out(4 * c.T * c.T);
        ASSERT_TRUE(bayer::pack_tile(mosaic, c.w, c.h, c.layout, 0, 0, c.T, out)) << c.name;
        for (std::size_t k = 0; k < 4; ++k)
            for (std::size_t i = 0; i < c.T * c.T; ++i) {
                const auto v = static_cast<std::size_t>(out[k * c.T * c.T + i]);
                const std::size_t x = v % 1000, y = v / 1000;
                ASSERT_TRUE(x < c.w && y < c.h) << c.name;
                // Where the mosaic has two columns (rows) the site has the plane's parity.
                if (c.w > 1) ASSERT_EQ((x + c.layout.red_x) % 2, k % 2) << c.name << " plane " << k;
                if (c.h > 1) ASSERT_EQ((y + c.layout.red_y) % 2, k / 2) << c.name << " plane " << k;
                if (c.w == 1) ASSERT_EQ(x, 0u) << c.name;
                if (c.h == 1) ASSERT_EQ(y, 0u) << c.name;
            }
    }
    // With red_x 1, column 0 of the red plane reads mosaic column 1 (mirrored from −1).
    const auto mosaic = indexed(6, 6);
    std::vector<float> out(16);
    ASSERT_TRUE(bayer::pack_tile(mosaic, 6, 6, Layout{1, 0}, 0, 0, 2, out));
    EXPECT_EQ(out[0], 1.0f);
}

// Each row breaks one thing while the other sizes still agree: with T 0 the output has the 0
// floats it needs, and with width 0 the mosaic is empty as 0 × 8 asks.
TEST(PackTile, ArgumentsThatDoNotFitWriteNothing) {
    const auto mosaic = indexed(8, 8);
    // With a 64-bit std::size_t this is 2^63 − 1, and twice that no longer fits a signed 64-bit
    // position.
    const std::size_t huge = std::numeric_limits<std::size_t>::max() / 2;
    struct Case {
        const char* name;
        std::size_t w, h, length, x, T, out;
        Layout layout;
    } const cases[] = {
        {"an output one short", 8, 8, 64, 0, 4, 63, Layout{}},   {"a mosaic not w × h", 8, 7, 64, 0, 4, 64, Layout{}},
        {"red_y 2", 8, 8, 64, 0, 4, 64, Layout{0, 2}},            {"no tile", 8, 8, 64, 0, 0, 0, Layout{}},
        {"no width", 0, 8, 0, 0, 4, 64, Layout{}},                {"coordinates past 63 bits", 8, 8, 64, huge, 4, 64, Layout{}},
    };
    for (const Case& c : cases) {
        std::vector<float> out(c.out, -7.0f);
        EXPECT_FALSE(bayer::pack_tile(std::span(mosaic).first(c.length), c.w, c.h, c.layout, c.x, 0, c.T, out)) << c.name;
        for (float v : out) ASSERT_EQ(v, -7.0f) << c.name;
    }
}

}  // namespace
