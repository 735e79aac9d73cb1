// Tiles next to a numpy transcription of their rendering (tests/py/pano_tile_ref.py): the
// box, and every pixel's colour and weight, for the three projections and turned cameras,
// tiles cut by the canvas edge, and a frame that has no tile.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <fstream>

#include "pano_tools.h"
#include "tools.h"
#include "zorva/merge/pano/tile.h"

namespace {

namespace zmp = zorva::merge::pano;
using pano_test::about_x;
using pano_test::about_y;
using pano_test::about_z;
using pano_test::mul;
using zorva::raster::Rgb;

// The frame is written to disk once. Each case then sends the same canvas and camera numbers to
// the script, which answers with the tile's box as text and its pixels as a file of floats.
TEST(PanoTileReference, PixelsAndWeightsMatchTheTranscription) {
    const zorva_test::TempDir dir;
    const std::size_t w = 181, h = 127;
    // A textured frame with a few sharp steps.
    const auto frame = zorva::raster::RgbImage::from_fn(w, h, [](std::size_t x, std::size_t y) {
        // All three channels stay above zero, so black can't pass for covered colour. Green jumps
        // between 0.1 and 0.8 in blocks of 9 by 7 pixels, and blue climbs past 1, to about 2.29 in
        // the far corner.
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        return Rgb{0.3f + 0.2f * std::sin(0.21f * fx) * std::cos(0.13f * fy), (x / 9 + y / 7) % 2 ? 0.8f : 0.1f,
                   0.02f + 0.001f * fx * fy / 10};
    });
    const std::string frame_path = (dir.path() / "frame.f32").string();
    {
        // The inner scope closes the stream, so the whole frame is on disk before the script opens
        // it.
        std::ofstream out(frame_path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(frame.pixels().data()),
                  static_cast<std::streamsize>(frame.pixels().size() * sizeof(Rgb)));
    }
    const struct {
        const char* name;
        zmp::Projection projection;
        const char* projection_name;
        zmp::camera::Camera camera;
        // The width and height are whole multiples of the block. In "cut_by_the_canvas" the canvas
        // spans x from -60.19 to about 35.8, while the frame reaches at least 76 on either side,
        // so the tile is cut there.
        zmp::Canvas canvas;
    } cases[] = {
        {"spherical_turned", zmp::Projection::Spherical, "spherical",
         pano_test::camera(170.3, mul(about_x(6), about_y(-21)), w, h),
         {zmp::Projection::Spherical, 181.7, -171.37, -96.21, 8, 320, 200}},
        {"cylindrical_rolled", zmp::Projection::Cylindrical, "cylindrical",
         pano_test::camera(150.9, mul(about_z(9), mul(about_x(-4), about_y(13))), w, h),
         {zmp::Projection::Cylindrical, 140.2, -40.63, -110.58, 16, 256, 224}},
        {"perspective_turned", zmp::Projection::Perspective, "perspective",
         pano_test::camera(200.1, mul(about_x(10), about_y(25)), w, h),
         {zmp::Projection::Perspective, 190.4, -20.41, -150.77, 4, 400, 300}},
        {"cut_by_the_canvas", zmp::Projection::Spherical, "spherical",
         pano_test::camera(170.3, about_y(3), w, h),
         {zmp::Projection::Spherical, 175.5, -60.19, -30.83, 8, 96, 64}},
        {"perspective_beyond_90", zmp::Projection::Perspective, "perspective",
         pano_test::camera(60.7, about_y(80), w, h),
         {zmp::Projection::Perspective, 60.7, -100.3, -100.3, 8, 256, 256}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tile = zmp::render_tile(frame, c.camera, c.canvas);
        const auto& r = c.camera.rotation;
        // The cases share this path, so one without a tile must skip the read below, or it could
        // pick up an earlier case's pixels.
        const std::string out_path = (dir.path() / "tile.f32").string();
        std::string out;
        // Seventeen significant digits bring a double back exactly, so rounding in the text adds
        // no difference.
        ASSERT_TRUE(merge_test::run_served(
            "pano_tile_ref.py",
            fmt::format("{} {} {} {} {} {:.17g} {:.17g} {:.17g} {} {} {} {:.17g} {:.17g} {:.17g} {:.17g} {:.17g} "
                        "{:.17g} {:.17g} {:.17g} {:.17g} {:.17g} {:.17g} {:.17g}",
                        frame_path, w, h, out_path, c.projection_name, c.canvas.focal, c.canvas.x0, c.canvas.y0,
                        c.canvas.block, c.canvas.width, c.canvas.height, c.camera.focal, c.camera.cx, c.camera.cy,
                        r[0][0], r[0][1], r[0][2], r[1][0], r[1][1], r[1][2], r[2][0], r[2][1], r[2][2]),
            out));
        const auto words = merge_test::words_of(out);
        ASSERT_FALSE(words.empty());
        if (words[0][0] == "none") {
            EXPECT_FALSE(tile);
            // Without this check, any other case would pass if both sides wrongly gave no tile.
            // Here the camera is turned 80° and sees about 56° either side, well past 90°.
            EXPECT_EQ(std::string_view(c.name), "perspective_beyond_90");
            continue;
        }
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->x, std::stoul(words[0].at(1)));
        EXPECT_EQ(tile->y, std::stoul(words[0].at(2)));
        // The size must match before going on: it sets the buffer's length and which pixel an
        // index means.
        ASSERT_EQ(tile->width, std::stoul(words[0].at(3)));
        ASSERT_EQ(tile->height, std::stoul(words[0].at(4)));
        const std::size_t n = tile->width * tile->height;
        std::vector<float> want(n * 4);
        std::ifstream in(out_path, std::ios::binary);
        in.read(reinterpret_cast<char*>(want.data()), static_cast<std::streamsize>(want.size() * sizeof(float)));
        // A file shorter than four floats per pixel sets the fail state and stops here.
        ASSERT_TRUE(in);
        std::size_t covered = 0, worse = 0;
        // The tolerance is relative: 0.8 may differ by about 8e-7. Zero against an ordinary
        // non-zero value fails, so coverage must agree too, and so does NaN.
        const auto close = [](float a, float b) {
            return std::abs(a - b) <= 1e-6f * std::max(std::abs(a), std::abs(b)) || (a == 0 && b == 0);
        };
        for (std::size_t k = 0; k < n; ++k) {
            const auto p = tile->at(k);
            const float* e = want.data() + 4 * k;
            covered += tile->weights[k] > 0;
            if (!(close(p.r, e[0]) && close(p.g, e[1]) && close(p.b, e[2]) && close(tile->weights[k], e[3]))) {
                // Only the first five mismatches are printed, but all are counted.
                if (worse++ < 5)
                    ADD_FAILURE() << "pixel " << k % tile->width << ", " << k / tile->width << ": " << p.r << " " << p.g
                                  << " " << p.b << " w " << tile->weights[k] << " against " << e[0] << " " << e[1]
                                  << " " << e[2] << " w " << e[3];
            }
        }
        EXPECT_EQ(worse, 0u);
        // Guards against a match made mostly of empty pixels.
        EXPECT_GT(covered, n / 4);
    }
}

}  // namespace
