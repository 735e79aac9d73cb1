#include <gtest/gtest.h>

#include <cmath>

#include "demosaic_support.h"
#include "zorva/raw/demosaic_ahd.h"
#include "zorva/raw/demosaic_bilinear.h"
#include "zorva/raw/demosaic_ppg.h"
#include "zorva/raw/demosaic_xtrans.h"

namespace zorva::raw::demosaic {
namespace {

using raster::Image;
using raster::Rgb;
using testing::mosaic_fn;
using testing::view;

// Distinct, irregular sample values.
float noise(std::size_t x, std::size_t y) { return 0.05f + 0.9f * float((x * 37 + y * 101 + x * y * 13) % 97) / 97.0f; }

TEST(DemosaicBilinear, InteriorMeansOfTheNearestSites) {
    const Normalized n = mosaic_fn(8, 8, Cfa::bayer_static("RGGB"), noise);
    const Image<Rgb> out = bilinear::bilinear(view(n));
    auto s = [&](std::size_t x, std::size_t y) { return n.samples[y * 8 + x]; };
    // Red site (2, 2): green from the four edge neighbours, blue from the four diagonals.
    const Rgb red = out(2, 2);
    EXPECT_EQ(red.r, s(2, 2));
    EXPECT_EQ(red.g, (((s(2, 1) + s(1, 2)) + s(3, 2)) + s(2, 3)) / 4.0f);
    EXPECT_EQ(red.b, (((s(1, 1) + s(3, 1)) + s(1, 3)) + s(3, 3)) / 4.0f);
    // Green site (3, 2) on a red row: red from left and right, blue from above and below.
    const Rgb green = out(3, 2);
    EXPECT_EQ(green.g, s(3, 2));
    EXPECT_EQ(green.r, (s(2, 2) + s(4, 2)) / 2.0f);
    EXPECT_EQ(green.b, (s(3, 1) + s(3, 3)) / 2.0f);
}

TEST(DemosaicBilinear, CornerCountsMirroredSitesOncePerOffset) {
    const Normalized n = mosaic_fn(6, 6, Cfa::bayer_static("RGGB"), noise);
    const Rgb corner = bilinear::bilinear(view(n))(0, 0);
    const float s10 = n.samples[1], s01 = n.samples[6], s11 = n.samples[7];
    EXPECT_EQ(corner.r, n.samples[0]);
    EXPECT_EQ(corner.g, (((s01 + s10) + s10) + s01) / 4.0f);
    EXPECT_EQ(corner.b, (((s11 + s11) + s11) + s11) / 4.0f);
}

TEST(DemosaicBilinear, OnePixelAndMissingColoursKeepTheOwnSample) {
    const Normalized one{{0.7f}, Cfa::bayer_static("GRBG"), 1, 1, 1};
    EXPECT_EQ(bilinear::bilinear(view(one))(0, 0), (Rgb{0.7f, 0.7f, 0.7f}));
    // Red only every sixth column and no blue at all: a pixel three columns from red has no red
    // within two pixels, and none has blue.
    const Normalized n = mosaic_fn(16, 6, Cfa{{0, 1, 1, 1, 1, 1}, 6, 1}, noise);
    const Image<Rgb> out = bilinear::bilinear(view(n));
    const float own = n.samples[2 * 16 + 9];
    EXPECT_EQ(out(9, 2), (Rgb{own, own, own}));
    const Rgb beside_red = out(7, 2);  // red at column 6
    EXPECT_EQ(beside_red.r, ((n.samples[16 + 6] + n.samples[2 * 16 + 6]) + n.samples[3 * 16 + 6]) / 3.0f);
    EXPECT_EQ(beside_red.b, n.samples[2 * 16 + 7]);
}

TEST(DemosaicBilinear, UnknownColourSitesGetAllThreeChannelsInterpolated) {
    const Normalized n = mosaic_fn(8, 8, Cfa{{0, 1, 3, 2}, 2, 2}, noise);
    const Rgb px = bilinear::bilinear(view(n))(4, 5);  // a site of colour 3
    auto s = [&](std::size_t x, std::size_t y) { return n.samples[y * 8 + x]; };
    EXPECT_EQ(px.r, (s(4, 4) + s(4, 6)) / 2.0f);
    EXPECT_EQ(px.g, (((s(3, 4) + s(5, 4)) + s(3, 6)) + s(5, 6)) / 4.0f);
    EXPECT_EQ(px.b, (s(3, 5) + s(5, 5)) / 2.0f);
}

// A picture that changes only across columns (or only across rows) is smoothest along the other
// axis: PPG's green is exact there.
TEST(DemosaicPpg, GreenFollowsTheSmoothDirection) {
    const Cfa rggb = Cfa::bayer_static("RGGB");
    const auto cols = [](std::size_t x, std::size_t) { return 0.1f + 0.07f * float(x % 5) + 0.01f * float(x); };
    const auto rows = [&](std::size_t x, std::size_t y) { return cols(y, x); };
    for (const auto& f : {std::function<float(std::size_t, std::size_t)>(cols), std::function<float(std::size_t, std::size_t)>(rows)}) {
        const Normalized n = mosaic_fn(12, 12, rggb, f);
        const auto g = ppg::green_plane(view(n));
        for (std::size_t y = 0; y < 12; ++y)
            for (std::size_t x = 0; x < 12; ++x) EXPECT_EQ(g[y * 12 + x], f(x, y)) << x << "," << y;
    }
}

TEST(DemosaicPpg, GreenEstimateIsClampedToItsNeighbours) {
    // A bright red site among dark greens: north is the smoothest direction (gradient 9.7 against
    // 9.8 west and east), its estimate 1.475 overshoots and is pulled back to the larger of the
    // north and south neighbours; a dark one is pulled up to the smaller.
    Normalized n = mosaic_fn(9, 9, Cfa::bayer_static("RGGB"), [](auto, auto) { return 0.2f; });
    n.samples[4 * 9 + 4] = 5.0f;
    n.samples[3 * 9 + 4] = 0.3f;  // north neighbour
    n.samples[4 * 9 + 5] = 0.4f;  // east neighbour
    EXPECT_EQ(ppg::green_plane(view(n))[4 * 9 + 4], 0.3f);
    n.samples[4 * 9 + 4] = -5.0f;
    EXPECT_EQ(ppg::green_plane(view(n))[4 * 9 + 4], 0.2f);
}

TEST(DemosaicXtrans, OffsetsListSitesInScanOrder) {
    const auto o = xtrans::Offsets::make(Cfa::bayer_static("RGGB"));
    using L = xtrans::OffsetList;
    ASSERT_EQ(o.green.size(), 4u);
    EXPECT_EQ(o.green[0].near, (L{{0, -1}, {-1, 0}, {1, 0}, {0, 1}}));
    EXPECT_EQ(o.colour[0].red, (L{{-2, -2}, {0, -2}, {2, -2}, {-2, 0}, {0, 0}, {2, 0}, {-2, 2}, {0, 2}, {2, 2}}));
    EXPECT_EQ(o.colour[0].blue, (L{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}));
    EXPECT_TRUE(o.green[1].near.size() == 4 && o.green[1].near[0] == (xtrans::Offset{-1, -1}));
    const auto x = xtrans::Offsets::make(Cfa::xtrans());
    EXPECT_EQ(x.green.size(), 36u);
    for (const auto& g : x.green) EXPECT_FALSE(g.near.empty());  // X-Trans has a green beside every site
}

TEST(DemosaicXtrans, RobustMean) {
    const float one = 0.25f;
    EXPECT_EQ(xtrans::robust_mean(std::span<const float>(&one, 1)), 0.25f);
    // Two values: the median is the upper one.
    const std::vector<float> two = {0.2f, 0.6f};
    const float wa = 1.0f / ((0.6f - 0.2f) + 0.001f), wb = 1.0f / 0.001f;
    EXPECT_EQ(xtrans::robust_mean(two), (0.2f * wa + 0.6f * wb) / (wa + wb));
    // An outlier barely moves the result.
    const std::vector<float> outlier = {0.5f, 0.5f, 0.5f, 100.0f};
    EXPECT_NEAR(xtrans::robust_mean(outlier), 0.5f, 1e-3f);
    // Negative zero sorts before positive zero: the median of {+0, -0} is +0 either way round.
    const std::vector<float> zeros = {0.0f, -0.0f};
    EXPECT_EQ(xtrans::robust_mean(zeros), 0.0f);
}

TEST(DemosaicXtrans, NearGreensOnlyWhenPresent) {
    Normalized n = mosaic_fn(12, 12, Cfa::bayer_static("RGGB"), [](auto, auto) { return 0.3f; });
    // Greens two away from red site (6, 6) -- e.g. (5, 4) -- are wild; the four beside it are not.
    for (auto [x, y] : {std::pair{5, 4}, {7, 4}, {4, 5}, {8, 5}, {4, 7}, {8, 7}, {5, 8}, {7, 8}}) n.samples[y * 12 + x] = 9.0f;
    EXPECT_EQ(xtrans::green(view(n), xtrans::Offsets::make(*n.cfa))[6 * 12 + 6], 0.3f);
    // Without green in the pattern the green plane is the samples.
    const Normalized none = mosaic_fn(7, 5, Cfa{{0, 2, 2, 0}, 2, 2}, noise);
    const auto g = xtrans::green(view(none), xtrans::Offsets::make(*none.cfa));
    EXPECT_TRUE(std::equal(g.begin(), g.end(), none.samples.begin()));
}

TEST(DemosaicXtrans, ColourFromWeightedDifferences) {
    // Green constant: every weight is 1 / (0.001 * d^2), so red at a blue site is the
    // inverse-square-distance mean of the red samples of the 5 x 5 window.
    const Cfa rggb = Cfa::bayer_static("RGGB");
    const Normalized n = mosaic_fn(10, 10, rggb, [&](auto x, auto y) {
        return testing::colour_at(rggb, x, y) == 1 ? 0.5f : noise(x, y);
    });
    const auto o = xtrans::Offsets::make(rggb);
    const auto g = xtrans::green(view(n), o);
    const Image<Rgb> out = xtrans::directional(view(n), o, g);
    const std::size_t x = 5, y = 5;  // blue site
    float c = 0, w = 0;
    for (const auto off : o.colour[3].red) {
        const float wt = 1.0f / ((std::fabs(g[(y + off.dy) * 10 + x + off.dx] - g[y * 10 + x]) + 0.001f) *
                                 float(off.dx * off.dx + off.dy * off.dy));
        c += wt * (n.samples[(y + off.dy) * 10 + x + off.dx] - g[(y + off.dy) * 10 + x + off.dx]);
        w += wt;
    }
    EXPECT_EQ(out(x, y).r, g[y * 10 + x] + c / w);
    EXPECT_EQ(out(x, y).b, n.samples[y * 10 + x]);
    EXPECT_EQ(out(x, y).g, g[y * 10 + x]);
}

// Moving the image by two columns and rows keeps the pattern phase but moves every tile
// boundary: away from the borders the result must not change.
TEST(DemosaicAhd, ResultDoesNotDependOnTiling) {
    const Normalized n = mosaic_fn(300, 140, Cfa::bayer_static("GBRG"), noise);
    const Normalized moved = mosaic_fn(298, 138, Cfa::bayer_static("GBRG"), [](auto x, auto y) { return noise(x + 2, y + 2); });
    const Image<Rgb> a = ahd::ahd(view(n)), b = ahd::ahd(view(moved));
    std::size_t differing = 0;
    for (std::size_t y = 8; y < 130; ++y)
        for (std::size_t x = 8; x < 290; ++x) differing += !(a(x + 2, y + 2) == b(x, y));
    EXPECT_EQ(differing, 0u);
}

TEST(DemosaicAhd, NarrowLastTileAndSmallImages) {
    for (auto [w, h] : {std::pair<std::size_t, std::size_t>{129, 5}, {4, 4}, {5, 131}}) {
        const Normalized n = mosaic_fn(w, h, Cfa::bayer_static("RGGB"), noise);
        const Image<Rgb> out = ahd::ahd(view(n));
        ASSERT_EQ(out.width(), w);
        ASSERT_EQ(out.height(), h);
        for (std::size_t y = 0; y < h; ++y) {
            for (std::size_t x = 0; x < w; ++x) {
                const Rgb p = out(x, y);
                ASSERT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b)) << x << "," << y;
                // Each site keeps its own sample in its own channel.
                const std::uint8_t c = testing::colour_at(*n.cfa, x, y);
                EXPECT_EQ(c == 0 ? p.r : c == 1 ? p.g : p.b, n.samples[y * w + x]);
            }
        }
    }
    EXPECT_EQ(ahd::ahd(view(mosaic_fn(0, 7, Cfa::bayer_static("RGGB"), noise))).height(), 7u);
}

// Spending the samples as the bands are made gives the same picture at every height (one
// band, a part band at the end, mirrored rows from the band before), and gives back the pages
// of every band once made.
TEST(DemosaicAhd, SpendingTheSamplesGivesTheSamePicture) {
    for (auto [w, h] : {std::pair<std::size_t, std::size_t>{1100, 130}, {1100, 517}, {1100, 257}, {1100, 262}, {9, 7}}) {
        const Normalized kept = mosaic_fn(w, h, Cfa::bayer_static("GRBG"), noise);
        Normalized spent = kept;
        demosaic::Mosaic m = view(spent);
        m.spend = true;
        EXPECT_EQ(ahd::ahd(m), ahd::ahd(view(kept))) << w << "x" << h;
#if defined(__linux__)
        // The whole pages of the middle of each band read as zeros now.
        for (std::size_t y = 64; y < h; y += 128)
            EXPECT_EQ(spent.samples[y * w + w / 2], 0.0f) << w << "x" << h << " row " << y;
#endif
    }
    Normalized whole = mosaic_fn(1100, 517, Cfa::bayer_static("RGGB"), noise);
    const Image<Rgb> expected = ahd::ahd(view(whole));
    EXPECT_EQ(demosaic::demosaic_spending(std::move(whole), 2), expected);
}

// A sharp edge may give estimates outside 0..1: nothing is clamped.
TEST(DemosaicAhd, EstimatesAreNotClamped) {
    const Normalized n = mosaic_fn(16, 16, Cfa::bayer_static("RGGB"), [](auto x, auto y) {
        return (x + y) % 4 < 2 ? 1.5f : -0.2f;
    });
    const Image<Rgb> out = ahd::ahd(view(n));
    float lo = 0, hi = 0;
    for (const Rgb& p : out.pixels()) {
        lo = std::min({lo, p.r, p.g, p.b});
        hi = std::max({hi, p.r, p.g, p.b});
    }
    EXPECT_LT(lo, 0.0f);
    EXPECT_GT(hi, 1.0f);
}

}  // namespace
}  // namespace zorva::raw::demosaic
