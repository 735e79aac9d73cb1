// Exposure gains from the tiles' overlaps: the cases where the starting gains stay, clipped
// samples left out (never for HDR frames), a solution that is unusable discarded whole.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zorva/merge/pano/tile.h"

namespace {

namespace zmp = zorva::merge::pano;
using zorva::merge::frame::Frame;
using zorva::raster::Rgb;

// A w × h tile at canvas (x, y) of one colour and weight.
zmp::Tile flat(std::size_t x, std::size_t y, std::size_t w, std::size_t h, Rgb colour, float weight = 1) {
    zmp::Tile t;
    t.x = x;
    t.y = y;
    t.width = w;
    t.height = h;
    t.pixels.resize(3 * w * h);
    for (std::size_t k = 0; k < w * h; ++k) t.put(k, colour);
    t.weights.assign(w * h, weight);
    return t;
}

Rgb grey(float v) { return {v, v, v}; }

std::vector<Frame> frames_clipped_at(std::vector<float> clips) {
    std::vector<Frame> frames(clips.size());
    for (std::size_t k = 0; k < clips.size(); ++k) frames[k].clip = clips[k];
    return frames;
}

std::vector<double> solved(const std::vector<std::optional<zmp::Tile>>& tiles, std::vector<double> start,
                           const std::vector<float>& clips) {
    const auto frames = frames_clipped_at(clips);
    zmp::compensate_gains(tiles, start, frames);
    return start;
}

TEST(PanoGains, StartingGainsStayWithoutAUsableOverlap) {
    using Tiles = std::vector<std::optional<zmp::Tile>>;
    const std::vector<double> start{1.0, 0.5};
    const struct {
        const char* name;
        Tiles tiles;
    } cases[] = {
        {"identical_at_the_same_exposure", Tiles{flat(0, 0, 20, 20, grey(0.3f)), flat(0, 0, 20, 20, grey(0.3f))}},
        // Two rows by 100 columns: 1 × 50 samples, which is not more than 50.
        {"fifty_samples", Tiles{flat(0, 0, 100, 2, grey(0.3f)), flat(0, 0, 100, 2, grey(0.6f))}},
        {"no_overlap", Tiles{flat(0, 0, 20, 20, grey(0.3f)), flat(20, 0, 20, 20, grey(0.6f))}},
        {"touching_rows", Tiles{flat(0, 0, 20, 20, grey(0.3f)), flat(0, 20, 20, 20, grey(0.6f))}},
        {"one_absent", Tiles{flat(0, 0, 20, 20, grey(0.3f)), std::nullopt}},
        {"all_absent", Tiles{std::nullopt, std::nullopt}},
        {"weights_zero", Tiles{flat(0, 0, 20, 20, grey(0.3f), 0), flat(0, 0, 20, 20, grey(0.6f))}},
        {"all_clipped", Tiles{flat(0, 0, 20, 20, grey(0.95f)), flat(0, 0, 20, 20, grey(0.6f))}},
        {"black", Tiles{flat(0, 0, 20, 20, grey(0)), flat(0, 0, 20, 20, grey(0))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string_view(c.name) == "identical_at_the_same_exposure") {
            const auto g = solved(c.tiles, {1.0, 1.0}, {1, 1});
            EXPECT_NEAR(g[0], 1.0, 1e-12);
            EXPECT_NEAR(g[1], 1.0, 1e-12);
            continue;
        }
        EXPECT_EQ(solved(c.tiles, start, {1, 1}), start);
    }
    // 51 samples make a statistic: the gains move.
    const auto moved = solved(Tiles{flat(0, 0, 102, 2, grey(0.3f)), flat(0, 0, 102, 2, grey(0.6f))}, {1, 1}, {1, 1});
    EXPECT_GT(moved[0] / moved[1], 1.5);
    // No tile and no gain.
    std::vector<double> none;
    zmp::compensate_gains({}, none, {});
    EXPECT_TRUE(none.empty());
}

TEST(PanoGains, OverlapsPullTheRatiosTogether) {
    // Frame 1 is twice as bright as frame 0 over their overlap; frame 2 overlaps nothing and
    // keeps its start.
    const std::vector<std::optional<zmp::Tile>> tiles{flat(0, 0, 40, 40, grey(0.2f)), flat(20, 0, 40, 40, grey(0.4f)),
                                                      flat(200, 200, 40, 40, grey(0.9f))};
    const auto g = solved(tiles, {1, 1, 0.7}, {1, 1, 1});
    EXPECT_NEAR(g[0] * 0.2 / (g[1] * 0.4), 1.0, 0.02);
    EXPECT_EQ(g[2], 0.7);
    // Both move from their start of 1, the darker up and the brighter down.
    EXPECT_GT(g[0], 1);
    EXPECT_LT(g[1], 1);
}

TEST(PanoGains, ClippedSamplesAreLeftOutButNotForHdrFrames) {
    // The overlap is 40 × 40; its left half (columns 20..39 of the canvas) is at 0.96 in frame
    // 0, above 0.95 of its clip level 1, and 0.48 in frame 1. The right half is 0.2 and 0.4.
    auto left = flat(0, 0, 60, 40, grey(0.2f));
    auto right = flat(20, 0, 40, 40, grey(0.4f));
    for (std::size_t r = 0; r < 40; ++r)
        for (std::size_t c = 20; c < 40; ++c) {
            left.put(r * 60 + c, grey(0.96f));
            right.put(r * 40 + (c - 20), grey(0.48f));
        }
    const std::vector<std::optional<zmp::Tile>> tiles{left, right};
    // Clipped at 1, only the right half counts: the ratio of 0.2 to 0.4.
    const auto clipped = solved(tiles, {1, 1}, {1, 1});
    EXPECT_NEAR(clipped[0] * 0.2 / (clipped[1] * 0.4), 1.0, 0.02);
    // Clip level +∞ (HDR frames): both halves count, means 0.58 and 0.44.
    const float inf = std::numeric_limits<float>::infinity();
    const auto hdr = solved(tiles, {1, 1}, {inf, inf});
    EXPECT_NEAR(hdr[0] * 0.58 / (hdr[1] * 0.44), 1.0, 0.02);
    // A channel at 0.95 of the other frame's clip level also spoils the sample.
    auto blue = right;
    for (std::size_t r = 0; r < 40; ++r)
        for (std::size_t c = 0; c < 20; ++c) blue.put(r * 40 + c, {0.48f, 0.48f, 0.95f});
    const auto g = solved({left, blue}, {1, 1}, {inf, 1});
    EXPECT_NEAR(g[0] * 0.2 / (g[1] * 0.4), 1.0, 0.02);
}

TEST(PanoGains, AnUnusableSolutionIsDiscardedWhole) {
    // Means −1 and 3 over the overlap: the solve gives 0.6 and −0.2, so both stay.
    const std::vector<std::optional<zmp::Tile>> tiles{flat(0, 0, 20, 20, grey(-1)), flat(0, 0, 20, 20, grey(3))};
    const std::vector<double> start{1, 1};
    EXPECT_EQ(solved(tiles, start, {10, 10}), start);
    // NaN pixels count for nothing (their clip test fails).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::optional<zmp::Tile>> nans{flat(0, 0, 20, 20, grey(nan)), flat(0, 0, 20, 20, grey(0.5f))};
    EXPECT_EQ(solved(nans, {1, 2}, {1, 1}), (std::vector<double>{1, 2}));
}

}  // namespace
