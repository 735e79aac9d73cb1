// Tiles of frames on the panorama canvas: the box on the block grid within the canvas, the
// tent weight (1 at the centre, the floor at the frame's border), the samples at the edges,
// frames that cannot be rendered, and the same bits on any number of threads.

#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>

#include <cmath>

#include "pano_tools.h"
#include "zorva/merge/pano/tile.h"

namespace {

namespace zmp = zorva::merge::pano;
using pano_test::about_x;
using pano_test::about_y;
using pano_test::mul;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

// Every pixel distinct: r the column, g the row, b a constant.
RgbImage ramp(std::size_t w, std::size_t h) {
    return RgbImage::from_fn(w, h, [](std::size_t x, std::size_t y) {
        return Rgb{static_cast<float>(x), static_cast<float>(y), 0.5f};
    });
}

// A perspective canvas on which, for the upright camera of focal `f` at the canvas focal
// length f, canvas pixel centre (c, r) looks at frame point (c − 8, r − 8).
zmp::Canvas flat_canvas(std::size_t w, std::size_t h, double f, std::size_t block, std::size_t pw, std::size_t ph) {
    return {.projection = zmp::Projection::Perspective,
            .focal = f,
            .x0 = -static_cast<double>(w) / 2 - 8.5,
            .y0 = -static_cast<double>(h) / 2 - 8.5,
            .block = block,
            .width = pw,
            .height = ph};
}

const zmp::Tile& tile_of(const std::optional<zmp::Tile>& t) {
    static const zmp::Tile NONE;
    EXPECT_TRUE(t);
    return t ? *t : NONE;
}

float weight_at(const zmp::Tile& t, std::size_t canvas_x, std::size_t canvas_y) {
    return t.weights[(canvas_y - t.y) * t.width + (canvas_x - t.x)];
}
Rgb pixel_at(const zmp::Tile& t, std::size_t canvas_x, std::size_t canvas_y) {
    return t.at((canvas_y - t.y) * t.width + (canvas_x - t.x));
}

TEST(PanoTile, UprightFrameOnAFlatCanvas) {
    const std::size_t w = 40, h = 24;
    const auto frame = ramp(w, h);
    const auto cam = pano_test::camera(100, pano_test::about_y(0), w, h);
    const auto t = zmp::render_tile(frame, cam, flat_canvas(w, h, 100, 4, 128, 64));
    const auto& tile = tile_of(t);
    // Outline from canvas 8.5 .. 48.5 across and 8.5 .. 32.5 down, with 8 pixels of margin:
    // from 0 to ⌈56⌉ and ⌈40⌉ on the grid of 4.
    EXPECT_EQ(tile.x, 0u);
    EXPECT_EQ(tile.y, 0u);
    EXPECT_EQ(tile.width, 56u);
    EXPECT_EQ(tile.height, 40u);

    // The frame's centre (20, 12) has weight 1.
    EXPECT_EQ(weight_at(tile, 28, 20), 1.0f);
    // Frame point (40, 12), its right border: covered with the floor, the last column sampled.
    EXPECT_EQ(weight_at(tile, 48, 20), 1e-6f);
    EXPECT_EQ(pixel_at(tile, 48, 20).r, 39.0f);
    // The top-left corner (0, 0) too, sampling pixel (0, 0).
    EXPECT_EQ(weight_at(tile, 8, 8), 1e-6f);
    EXPECT_EQ(pixel_at(tile, 8, 8), (Rgb{0, 0, 0.5f}));
    // Between pixel centres the colour is interpolated: frame point (10, 5) lies halfway
    // between columns 9 and 10 and rows 4 and 5.
    EXPECT_EQ(pixel_at(tile, 18, 13), (Rgb{9.5f, 4.5f, 0.5f}));
    // The tent: (1 − |2·10/40 − 1|) × (1 − |2·5/24 − 1|).
    EXPECT_FLOAT_EQ(weight_at(tile, 18, 13), static_cast<float>(0.5 * (10.0 / 24.0)));
    // Just past the border nothing: colour and weight 0.
    for (const auto& [x, y] : {std::pair{49u, 20u}, {7u, 20u}, {28u, 33u}, {28u, 7u}}) {
        EXPECT_EQ(weight_at(tile, x, y), 0.0f) << x << ", " << y;
        EXPECT_EQ(pixel_at(tile, x, y), (Rgb{0, 0, 0})) << x << ", " << y;
    }
    // Every covered pixel has at least the floor.
    for (std::size_t k = 0; k < tile.weights.size(); ++k)
        if (tile.weights[k] != 0) EXPECT_GE(tile.weights[k], 1e-6f);
}

TEST(PanoTile, TheBoxKeepsToTheBlockGridAndTheCanvas) {
    const struct {
        const char* name;
        double x0, y0;  // projected coordinates of canvas pixel (0, 0)
        std::size_t block, pw, ph;
        double yaw;
    } cases[] = {
        {"inside", -60, -40, 8, 256, 128, 0},
        {"reaching_left_and_top", -10, -5, 8, 256, 128, 0},
        {"reaching_right_and_bottom", -230, -110, 8, 256, 128, 0},
        {"block_2", -61, -43, 2, 100, 60, 0},
        {"block_128", -300, -300, 128, 1024, 640, 0},
        {"turned", -150, -40, 16, 512, 128, 25},
        {"outside_the_canvas", 500, 500, 8, 256, 128, 0},
    };
    const std::size_t w = 48, h = 32;
    const auto frame = ramp(w, h);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cam = pano_test::camera(60, about_y(c.yaw), w, h);
        const zmp::Canvas canvas{zmp::Projection::Spherical, 60, c.x0, c.y0, c.block, c.pw, c.ph};
        const auto t = zmp::render_tile(frame, cam, canvas);
        if (std::string_view(c.name) == "outside_the_canvas") {
            EXPECT_FALSE(t);
            continue;
        }
        const auto& tile = tile_of(t);
        EXPECT_EQ(tile.x % c.block, 0u);
        EXPECT_EQ(tile.y % c.block, 0u);
        EXPECT_EQ(tile.width % c.block, 0u);
        EXPECT_EQ(tile.height % c.block, 0u);
        EXPECT_LE(tile.x + tile.width, c.pw);
        EXPECT_LE(tile.y + tile.height, c.ph);
        EXPECT_EQ(tile.pixels.size(), 3 * tile.width * tile.height);
        EXPECT_EQ(tile.weights.size(), tile.width * tile.height);
        std::size_t inside = 0;
        for (const float v : tile.weights) inside += v > 0;
        EXPECT_GT(inside, 0u);
        // The covered pixels lie 2 blocks (or the canvas edge) inside the box.
        for (std::size_t r = 0; r < tile.height; ++r)
            for (std::size_t col = 0; col < tile.width; ++col) {
                if (tile.weights[r * tile.width + col] == 0) continue;
                const bool left_ok = tile.x == 0 || col >= c.block;
                const bool top_ok = tile.y == 0 || r >= c.block;
                const bool right_ok = tile.x + tile.width == c.pw || col + c.block < tile.width;
                const bool bottom_ok = tile.y + tile.height == c.ph || r + c.block < tile.height;
                ASSERT_TRUE(left_ok && top_ok && right_ok && bottom_ok) << col << ", " << r;
            }
    }
}

TEST(PanoTile, FramesThatCannotBeRenderedGiveNone) {
    const std::size_t w = 40, h = 30;
    const auto frame = ramp(w, h);
    const zmp::Canvas flat{zmp::Projection::Perspective, 20, -200, -200, 8, 512, 512};
    // No camera.
    EXPECT_FALSE(zmp::render_tile(frame, std::nullopt, flat));
    // Focal 20 on a 40 px frame: 45° to each side. Turned by 40° the far edge lies at 85°, by
    // 45° at 90° and by 60° beyond: the flat projection has no point for it.
    EXPECT_TRUE(zmp::render_tile(frame, pano_test::camera(20, about_y(40), w, h), flat));
    for (const double yaw : {45.0, 60.0, -60.0, 120.0}) {
        SCOPED_TRACE(yaw);
        EXPECT_FALSE(zmp::render_tile(frame, pano_test::camera(20, about_y(yaw), w, h), flat));
        // The spherical projection has a point for every direction but the poles.
        zmp::Canvas round = flat;
        round.projection = zmp::Projection::Spherical;
        round.x0 = -100;
        round.y0 = -50;
        EXPECT_TRUE(zmp::render_tile(frame, pano_test::camera(20, about_y(yaw), w, h), round));
    }
    // Tilted down by 60°, the same.
    EXPECT_FALSE(zmp::render_tile(frame, pano_test::camera(20, about_x(60), w, h), flat));
    // An empty image.
    EXPECT_FALSE(zmp::render_tile(RgbImage(), pano_test::camera(20, about_y(0), w, h), flat));
}

TEST(PanoTile, SameBitsOnOneAndEightThreads) {
    const std::size_t w = 300, h = 200;
    const auto frame = RgbImage::from_fn(w, h, [](std::size_t x, std::size_t y) {
        return Rgb{std::sin(0.1f * static_cast<float>(x)), std::cos(0.07f * static_cast<float>(y)), 0.3f};
    });
    const auto cam = pano_test::camera(280, mul(about_x(5), about_y(-12)), w, h);
    for (const auto projection : {zmp::Projection::Spherical, zmp::Projection::Cylindrical, zmp::Projection::Perspective}) {
        const zmp::Canvas canvas{projection, 290, -260, -150, 16, 512, 320};
        const auto render = [&](int threads) {
            const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
            return zmp::render_tile(frame, cam, canvas);
        };
        const auto one = render(1), eight = render(8);
        ASSERT_TRUE(one && eight);
        EXPECT_EQ(one->pixels, eight->pixels);
        EXPECT_EQ(one->weights, eight->weights);
        EXPECT_EQ(std::tie(one->x, one->y, one->width, one->height),
                  std::tie(eight->x, eight->y, eight->width, eight->height));
    }
}

}  // namespace
