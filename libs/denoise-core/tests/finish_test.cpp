// Correcting one tile: gain matching measured on the tile's centre, and highlight protection.

#include <gtest/gtest.h>

#include <vector>

#include "zorva/denoise_core/run/run.h"

namespace {

namespace run = zorva::denoise_core::run;
using zorva::denoise_core::manifest::MatchMean;

constexpr std::size_t T = 16, AREA = T * T, SIDE = 2 * T;

// An output plane k pixel (u, v).
float& out_at(std::vector<float>& out, std::size_t k, std::size_t u, std::size_t v) { return out[k * 4 * AREA + v * SIDE + u]; }

TEST(FinishTile, GainMatchingBringsEachChannelBackToTheInputsLevel) {
    struct Case {
        const char* name;
        float input;   // every packed value
        float output;  // every output value before
        MatchMean gain;
        float expected;  // every output value after
    } const cases[] = {
        {"measured ratio within the bounds", 0.5f, 1.0f, {2.0f, 0.1f}, 0.5f},
        {"ratio above the bounds: the upper one", 0.5f, 1.5f, {2.0f, 0.1f}, 1.5f / 2.2f},
        {"ratio below the bounds: the lower one", 0.5f, 0.5f, {2.0f, 0.1f}, 0.5f * (1.0f / 1.8f)},
        {"input too dark to measure: the nominal", 0.002f, 0.9f, {3.0f, 0.5f}, 0.9f * (1.0f / 3.0f)},
        {"an output of 0: the nominal", 0.5f, 0.0f, {2.0f, 0.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        run::RunOptions o;
        o.tile = T;
        o.overlap = 4;
        o.gain = c.gain;
        const std::vector<float> in(4 * AREA, c.input);
        std::vector<float> out(12 * AREA, c.output);
        run::finish_tile(in, out, o, run::TilePlace{});
        for (float v : out) ASSERT_FLOAT_EQ(v, c.expected) << c.name;
    }
}

// Half the overlap is left out of the measure on each side with a neighbour, and only there.
TEST(FinishTile, TheGainIsMeasuredOnTheTilesCentre) {
    run::RunOptions o;
    o.tile = T;
    o.overlap = 6;  // 3 cells left out
    o.gain = MatchMean{1.0f, 0.5f};
    const std::vector<float> in(4 * AREA, 0.5f);
    std::vector<float> base(12 * AREA, 0.6f);
    // The output's three left columns of cells are brighter.
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t v = 0; v < SIDE; ++v)
            for (std::size_t u = 0; u < 6; ++u) out_at(base, k, u, v) = 0.8f;
    auto with_neighbour = base;
    run::finish_tile(in, with_neighbour, o, run::TilePlace{0, 0, true, false, false, false});
    EXPECT_FLOAT_EQ(out_at(with_neighbour, 1, 10, 10), 0.6f * (1.0f / 1.2f));
    auto alone = base;
    run::finish_tile(in, alone, o, run::TilePlace{});
    const double mean = (0.8 * 3 + 0.6 * 13) / 16;
    EXPECT_FLOAT_EQ(out_at(alone, 1, 10, 10), 0.6f * (1.0f / static_cast<float>(mean / 0.5)));
}

TEST(ProtectClipped, CellsNearTheClipTakeTheirInputAndOthersAreUntouched) {
    const float clip = 0.99f;
    struct Case {
        const char* name;
        std::size_t r, c;  // the bright cell
        float peak;
    } const cases[] = {{"inside", 7, 9, 0.99f}, {"at a corner", 0, 15, 1.5f}, {"below the clip", 7, 9, 0.989f}};
    for (const Case& k : cases) {
        std::vector<float> in(4 * AREA);
        for (std::size_t i = 0; i < AREA; ++i) {
            in[i] = 0.2f;
            in[AREA + i] = 0.3f;
            in[2 * AREA + i] = 0.5f;
            in[3 * AREA + i] = 0.4f;
        }
        in[2 * AREA + k.r * T + k.c] = k.peak;
        std::vector<float> out(12 * AREA, 0.7f);
        run::protect_clipped(in, out, T, clip);
        for (std::size_t r = 0; r < T; ++r)
            for (std::size_t c = 0; c < T; ++c) {
                const bool near = k.peak >= clip && r + 1 >= k.r && r <= k.r + 1 && c + 1 >= k.c && c <= k.c + 1;
                const std::size_t i = r * T + c;
                const float want[3] = {near ? in[i] : 0.7f, near ? (in[AREA + i] + in[2 * AREA + i]) / 2 : 0.7f,
                                       near ? in[3 * AREA + i] : 0.7f};
                for (std::size_t ch = 0; ch < 3; ++ch)
                    for (std::size_t d = 0; d < 4; ++d)
                        ASSERT_EQ(out_at(out, ch, 2 * c + d % 2, 2 * r + d / 2), want[ch]) << k.name << " " << r << "," << c;
            }
    }
}

TEST(ProtectClipped, WithinTheKneeTheOutputMovesPartWay) {
    std::vector<float> in(4 * AREA, 0.2f);
    in[5 * T + 5] = 0.975f;  // half way into the 0.03 below the clip of 1
    in[0] = 1.0f;            // the tile reaches the clip far from it
    std::vector<float> out(12 * AREA, 0.6f);
    run::protect_clipped(in, out, T, 1.0f);
    const float t = (0.975f - (1.0f - 0.03f)) / (1.0f - (1.0f - 0.03f));
    const float s = t * t * (3.0f - 2.0f * t);
    EXPECT_FLOAT_EQ(out_at(out, 0, 10, 10), 0.6f + s * (0.975f - 0.6f));
    EXPECT_FLOAT_EQ(out_at(out, 0, 12, 12), 0.6f + s * (0.2f - 0.6f));  // a neighbour: its own input
    EXPECT_EQ(out_at(out, 0, 20, 20), 0.6f);
}

}  // namespace

namespace {

float smooth(float s) { return s * s * (3.0f - 2.0f * s); }

// The weight a tile gives a cell: 1 on sides without a neighbour, a smooth ramp over the
// overlap (never below 0.001) on sides with one, the product of the two axes.
TEST(BlendTile, WeightsRampOverTheOverlapOnlyTowardsNeighbours) {
    run::RunOptions o;
    o.tile = T;
    o.overlap = 4;
    const std::size_t cells_x = 40, cells_y = 20, width = 2 * cells_x, height = 2 * cells_y;
    struct Case {
        const char* name;
        run::TilePlace place;
        std::size_t j, i;  // a cell of the tile
        float weight;
    } const cases[] = {
        {"alone, at the edge", {0, 0, false, false, false, false}, 0, 0, 1.0f},
        {"left neighbour, first column", {8, 0, true, false, false, false}, 0, 5, smooth(0.5f / 4)},
        {"left neighbour, past the ramp", {8, 0, true, false, false, false}, 4, 5, 1.0f},
        {"right neighbour, last column", {8, 0, false, true, false, false}, 15, 5, smooth(0.5f / 4)},
        {"both axes", {8, 4, true, false, true, false}, 1, 2, smooth(1.5f / 4) * smooth(2.5f / 4)},
    };
    for (const Case& c : cases) {
        zorva::raster::PixelVec<zorva::raster::Rgb> colour(width * height, zorva::raster::Rgb{0, 0, 0});
        std::vector<float> weight(cells_x * cells_y, 0.0f);
        const std::vector<float> out(12 * AREA, 2.0f);
        run::blend_tile(out, run::RunBuffers{colour, weight, width, height, cells_x, cells_y},
                        zorva::denoise_core::bayer::Layout{}, c.place, o);
        const std::size_t gx = c.place.x + c.j, gy = c.place.y + c.i;
        EXPECT_FLOAT_EQ(weight[gy * cells_x + gx], c.weight) << c.name;
        EXPECT_FLOAT_EQ(colour[(2 * gy + 1) * width + 2 * gx].g, 2.0f * c.weight) << c.name;
    }
    // A 0.001 floor where the ramp would give less: half a cell into an overlap of 31.
    o.tile = 64;
    o.overlap = 31;
    std::vector<float> weight(1, 0.0f);
    zorva::raster::PixelVec<zorva::raster::Rgb> colour(1, zorva::raster::Rgb{0, 0, 0});
    run::blend_tile(std::vector<float>(12 * 64 * 64, 1.0f),
                    run::RunBuffers{colour, weight, 1, 1, 1, 1}, zorva::denoise_core::bayer::Layout{},
                    run::TilePlace{0, 0, true, false, false, false}, o);
    EXPECT_FLOAT_EQ(weight[0], 0.001f);
}

}  // namespace
