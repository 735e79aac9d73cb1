// The boundary warp against a float64 numpy transcription (tests/py/pano_finish_ref.py) on a
// coverage with cosine-shaped top and bottom edges and ragged sides, and the automatic crop
// against a brute-force search over every rectangle of random masks up to 40 x 40.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "tools.h"
#include "zorva/merge/pano/finish.h"

namespace merge_pano_finish_ref {
namespace {

namespace fin = zorva::merge::pano::finish;
using zorva::raster::Plane;
using zorva::raster::RgbImage;

// Checks the finishing steps against reference results that a Python script writes as raw float32
// files into a temporary directory. The script's printed lines drive each test: a keyword picks
// the lines that matter, and the words after it give file stems, sizes and expected values. Each
// named file is loaded at the stated size, where a file too short for w * h floats fails the test
// without stopping it. The warp is compared within a tolerance, the crop exactly.
Plane read_plane(const std::filesystem::path& path, std::size_t w, std::size_t h) {
    zorva::raster::PixelVec<float> v(w * h);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(float)));
    if (!in) ADD_FAILURE() << "cannot read " << path;
    return Plane(w, h, std::move(v));
}

TEST(PanoFinishReference, BoundaryWarpAgreesWithFloat64) {
    zorva_test::TempDir dir;
    std::string out;
    ASSERT_TRUE(merge_test::run_served("pano_finish_ref.py", "warp " + zorva_test::shell_quote(dir.path()), out));
    std::size_t w = 0, h = 0, warps = 0;
    for (const auto& words : merge_test::words_of(out)) {
        // The size line has to come before the first warp line: until then w and h are 0 and the
        // planes would be read empty.
        if (words[0] == "size") w = std::stoul(words.at(1)), h = std::stoul(words.at(2));
        if (words[0] != "warp") continue;
        SCOPED_TRACE("strength " + words.at(2));
        const RgbImage pano = merge_test::read_rgb((dir / "input.pano.f32").string(), w, h);
        const Plane cov = read_plane(dir / "input.cov.f32", w, h);
        const auto warped = fin::boundary_warp(pano, cov, std::stod(words.at(2)));
        const RgbImage ref_pano = merge_test::read_rgb((dir / (words[1] + ".pano.f32")).string(), w, h);
        const Plane ref_cov = read_plane(dir / (words[1] + ".cov.f32"), w, h);
        // Largest absolute difference over the three colour channels and the coverage of every
        // pixel, so one stray value decides: 0.50002 against 0.5 gives 2e-5 and fails.
        double worst = 0;
        for (std::size_t y = 0; y < h; ++y) {
            for (std::size_t x = 0; x < w; ++x) {
                const auto a = warped.panorama(x, y), b = ref_pano(x, y);
                worst = std::max({worst, std::fabs(double(a.r) - b.r), std::fabs(double(a.g) - b.g), std::fabs(double(a.b) - b.b),
                                  std::fabs(double(warped.coverage(x, y)) - ref_cov(x, y))});
            }
        }
        EXPECT_LE(worst, 1e-5);
        ++warps;
    }
    // Without the count, output holding no warp lines would pass with nothing compared.
    EXPECT_EQ(warps, 4u) << out;
}

TEST(PanoFinishReference, CropAgreesWithBruteForce) {
    zorva_test::TempDir dir;
    std::string out;
    ASSERT_TRUE(merge_test::run_served("pano_finish_ref.py", "crop " + zorva_test::shell_quote(dir.path()), out));
    std::size_t masks = 0;
    for (const auto& words : merge_test::words_of(out)) {
        if (words[0] != "crop") continue;
        SCOPED_TRACE("mask " + words.at(1));
        const std::size_t w = std::stoul(words.at(2)), h = std::stoul(words.at(3));
        const auto crop = fin::auto_crop(read_plane(dir / (words[1] + ".cov.f32"), w, h));
        // "none" in place of the rectangle means the mask has no croppable area.
        if (words.at(4) == "none") {
            EXPECT_FALSE(crop.has_value());
        } else {
            ASSERT_TRUE(crop.has_value());
            const fin::CropRect expected{std::stoul(words.at(4)), std::stoul(words.at(5)), std::stoul(words.at(6)),
                                         std::stoul(words.at(7))};
            // Area and position are checked apart: 4 x 3 against 3 x 4 passes here with 12 and
            // fails below, which points to the tie-break and not the search.
            EXPECT_EQ(crop->width * crop->height, expected.width * expected.height);
            EXPECT_EQ(*crop, expected) << crop->x << " " << crop->y << " " << crop->width << " " << crop->height;
        }
        ++masks;
    }
    EXPECT_GT(masks, 0u) << out;
}

}  // namespace
}  // namespace merge_pano_finish_ref
