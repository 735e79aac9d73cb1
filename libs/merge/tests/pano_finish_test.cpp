// The finishing steps on cases with known answers: the warp's strengths, identities and line
// extents, the edge fill's coverages and floors, and the crop's grid, ties and empty inputs.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include <oneapi/tbb/task_arena.h>

#include "zorva/merge/pano/blend.h"
#include "zorva/merge/pano/finish.h"

namespace merge_pano_finish {
namespace {

namespace fin = zorva::merge::pano::finish;
using zorva::raster::Plane;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

RgbImage gradient(std::size_t w, std::size_t h) {
    return RgbImage::from_fn(w, h, [](std::size_t x, std::size_t y) {
        return Rgb{0.1f + 0.01f * float(x), 0.2f + 0.02f * float(y), 0.3f + 0.001f * float(x * y)};
    });
}

// 1 inside [x0, x1) x [y0, y1), 0 elsewhere.
Plane box(std::size_t w, std::size_t h, std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1) {
    return Plane::from_fn(w, h, [&](std::size_t x, std::size_t y) { return x >= x0 && x < x1 && y >= y0 && y < y1 ? 1.0f : 0.0f; });
}

TEST(PanoFinishWarp, StrengthsAndIdentities) {
    const RgbImage pano = gradient(40, 30);
    const Plane ragged = Plane::from_fn(40, 30, [](std::size_t x, std::size_t y) {
        return y >= 3 + x % 4 && y < 26 && x >= 2 + y % 3 && x < 37 ? 1.0f : 0.0f;
    });
    for (const double none : {0.0, -0.5, -1e9}) {
        const auto w = fin::boundary_warp(pano, ragged, none);
        EXPECT_EQ(w.panorama, pano) << none;
        EXPECT_EQ(w.coverage, ragged) << none;
    }
    const auto one = fin::boundary_warp(pano, ragged, 1.0), over = fin::boundary_warp(pano, ragged, 3.5);
    EXPECT_EQ(over.panorama, one.panorama);
    EXPECT_EQ(over.coverage, one.coverage);
    EXPECT_NE(one.panorama, pano);
    // Every line's span is [0, L]: the mapping is the identity at any strength.
    const Plane full = Plane::filled(40, 30, 1.0f);
    for (const double s : {0.3, 1.0}) {
        const auto w = fin::boundary_warp(pano, full, s);
        EXPECT_EQ(w.panorama, pano) << s;
        EXPECT_EQ(w.coverage, full) << s;
    }
}

TEST(PanoFinishWarp, OneCoveredColumn) {
    const RgbImage pano = gradient(24, 20);
    const Plane column = box(24, 20, 9, 4, 10, 16);
    EXPECT_FALSE(fin::edges(column, fin::Axis::Columns).has_value());
    const auto columns = fin::stretch(pano, column, fin::Axis::Columns, 1.0);
    EXPECT_EQ(columns.panorama, pano);
    EXPECT_EQ(columns.coverage, column);
    // The row pass still stretches every row that crosses the column.
    const auto rows = fin::stretch(pano, column, fin::Axis::Rows, 1.0);
    const auto warped = fin::boundary_warp(pano, column, 1.0);
    EXPECT_EQ(warped.panorama, rows.panorama);
    EXPECT_EQ(warped.coverage, rows.coverage);
    EXPECT_NE(rows.panorama, pano);
}

TEST(PanoFinishWarp, ExtentsOfLinesWithoutCoverage) {
    struct Case {
        const char* what;
        Plane coverage;
        std::vector<double> start, end;
    };
    // Rows 0-2 and 7-9 are empty and take the extents of rows 3 and 6.
    // Rows 1-3 lie between row 0 ([0, 10)) and row 4 ([4, 8)): interpolated, then smoothed
    // with radius 1 (10 rows), the window cut at the ends.
    const std::vector<Case> cases{
        {"empty at the ends", box(10, 10, 3, 3, 9, 7), {3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {"interpolated",
         Plane::from_fn(10, 5, [](std::size_t x, std::size_t y) { return y == 0 || (y == 4 && x >= 4 && x < 8) ? 1.0f : 0.0f; }),
         {0.5, 1, 2, 3, 3.5},
         {9.75, 9.5, 9, 8.5, 8.25}},
    };
    for (const auto& k : cases) {
        const auto e = fin::edges(k.coverage, fin::Axis::Rows);
        ASSERT_TRUE(e.has_value()) << k.what;
        ASSERT_EQ(e->start.size(), k.start.size());
        for (std::size_t i = 0; i < k.start.size(); ++i) {
            EXPECT_DOUBLE_EQ(e->start[i], k.start[i]) << k.what << " line " << i;
            EXPECT_DOUBLE_EQ(e->end[i], k.end[i]) << k.what << " line " << i;
        }
    }
}

TEST(PanoFinishWarp, SmoothingRadius) {
    // One line's start is 10 lower than the others': the moving average spreads it over
    // 2r + 1 lines, r = max(N / 40, 1).
    struct Case { std::size_t lines, radius; };
    for (const Case k : {Case{10, 1}, Case{79, 1}, Case{80, 2}, Case{200, 5}}) {
        const std::size_t mid = k.lines / 2;
        const Plane cov = Plane::from_fn(30, k.lines, [&](std::size_t x, std::size_t y) { return x >= (y == mid ? 5u : 15u) ? 1.0f : 0.0f; });
        const auto e = fin::edges(cov, fin::Axis::Rows);
        ASSERT_TRUE(e.has_value());
        std::size_t moved = 0;
        for (const double s : e->start) moved += s < 15;
        EXPECT_EQ(moved, 2 * k.radius + 1) << k.lines << " lines";
        EXPECT_DOUBLE_EQ(e->start[mid], 15 - 10.0 / double(2 * k.radius + 1));
    }
}

TEST(PanoFinishWarp, FirstAndLastSamplesAtStrengthOne) {
    // Rows covered on [10, 50) of 64 columns; the red channel is the position along the row,
    // so the output shows where each pixel sampled.
    const std::size_t w = 64, h = 12;
    const RgbImage ramp = RgbImage::from_fn(w, h, [](std::size_t x, std::size_t) { return Rgb{float(x) + 0.5f, 0, 0}; });
    const Plane cov = box(w, h, 10, 0, 50, h);
    const auto rows = fin::stretch(ramp, cov, fin::Axis::Rows, 1.0);
    for (std::size_t y = 0; y < h; ++y) {
        EXPECT_NEAR(rows.panorama(0, y).r, 10 + 0.5 * 40 / 64.0, 1e-5);
        EXPECT_NEAR(rows.panorama(w - 1, y).r, 10 + (64 - 0.5) * 40 / 64.0, 1e-5);
        EXPECT_GE(rows.coverage(0, y), 0.5f);
        EXPECT_GE(rows.coverage(w - 1, y), 0.5f);
    }
}

TEST(PanoFinishWarp, OutlinePulledToTheBorders) {
    // Smooth outlines at strength 1: afterwards every row and column is covered at both ends.
    struct Case { const char* what; Plane coverage; };
    const double pi = std::numbers::pi;
    const std::vector<Case> cases{
        {"inset box", box(90, 60, 7, 5, 80, 52)},
        {"cosine top and bottom", Plane::from_fn(120, 80, [&](std::size_t x, std::size_t y) {
             const double bulge = 2 * (1 + std::cos(2 * pi * (double(x) + 0.5) / 120));
             return double(y) >= 3 + bulge && double(y) < 77 - bulge && x >= 4 && x < 116 ? 1.0f : 0.0f;
         })},
    };
    for (const auto& k : cases) {
        const std::size_t w = k.coverage.width(), h = k.coverage.height();
        const auto warped = fin::boundary_warp(gradient(w, h), k.coverage, 1.0);
        for (std::size_t x = 0; x < w; ++x) {
            EXPECT_GE(warped.coverage(x, 0), 0.5f) << k.what << " column " << x;
            EXPECT_GE(warped.coverage(x, h - 1), 0.5f) << k.what << " column " << x;
        }
        for (std::size_t y = 0; y < h; ++y) {
            EXPECT_GE(warped.coverage(0, y), 0.5f) << k.what << " row " << y;
            EXPECT_GE(warped.coverage(w - 1, y), 0.5f) << k.what << " row " << y;
        }
    }
}

TEST(PanoFinishWarp, SizeMismatchThrows) {
    EXPECT_THROW(fin::boundary_warp(gradient(8, 8), Plane::filled(8, 7, 1), 1), std::logic_error);
    EXPECT_THROW(fin::stretch(gradient(8, 8), Plane::filled(7, 8, 1), fin::Axis::Rows, 1), std::logic_error);
    EXPECT_THROW(fin::fill_edges(gradient(8, 8), Plane::filled(8, 9, 1)), std::logic_error);
}

// A 16 x 12 panorama fully covered, in one colour, on its left 8 columns; the right half
// holds the pixel under test.
struct FillCase {
    float coverage;
    float own;        // the tested pixel's colour
    float expected;   // in units of the filled colour v0, plus own where it is kept
    bool keeps_own;
};

TEST(PanoFinishFill, Coverages) {
    const float v0 = 0.37f;
    const std::vector<FillCase> cases{
        {0.0f, 5.0f, 1.0f, false},     // exactly the filled colour
        {0.5f, 0.2f, 0.5f, true},      // v + 0.5 exp(g)
        {0.0005f, 9.0f, 0.9995f, false},
        {-1.0f, 3.0f, 1.0f, false},     // counts as 0
        {2.0f, 0.8f, 0.0f, true},       // counts as 1: kept
        {0.999f, 0.8f, 0.0f, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE("coverage " + std::to_string(k.coverage));
        RgbImage pano = RgbImage::filled(16, 12, Rgb{v0, v0, v0});
        Plane cov = box(16, 12, 0, 0, 8, 12);
        for (std::size_t y = 0; y < 12; ++y) {
            for (std::size_t x = 8; x < 16; ++x) pano(x, y) = Rgb{k.own, k.own, k.own}, cov(x, y) = k.coverage;
        }
        const RgbImage out = fin::fill_edges(pano, cov);
        const float expected = (k.keeps_own ? k.own : 0.0f) + k.expected * v0;
        EXPECT_NEAR(out(12, 6).r, expected, 2e-6f);
        EXPECT_NEAR(out(15, 11).g, expected, 2e-6f);
        EXPECT_EQ(out(3, 4), pano(3, 4));
    }
}

TEST(PanoFinishFill, SamplesEnterAboveZero) {
    for (const float bad : {0.0f, -4.0f, NaN}) {
        RgbImage pano = RgbImage::filled(10, 10, Rgb{bad, bad, bad});
        const Plane cov = box(10, 10, 0, 0, 10, 5);
        const RgbImage out = fin::fill_edges(pano, cov);
        EXPECT_NEAR(out(5, 8).r, 1e-6f, 1e-11f) << bad;
        EXPECT_TRUE(std::isfinite(out(5, 8).b)) << bad;
    }
}

TEST(PanoFinishFill, FullyCoveredIsUnchanged) {
    const RgbImage pano = gradient(20, 10);
    const Plane cov = Plane::from_fn(20, 10, [](std::size_t x, std::size_t) { return x % 2 ? 1.0f : 0.9995f; });
    EXPECT_EQ(fin::fill_edges(pano, cov), pano);
}

TEST(PanoFinishFill, NothingFullyCoveredFillsFromItself) {
    const RgbImage pano = gradient(20, 10);
    const Plane cov = Plane::from_fn(20, 10, [](std::size_t x, std::size_t y) { return (x + y) % 3 == 0 ? 0.0f : 0.4f; });
    const RgbImage out = fin::fill_edges(pano, cov);
    for (std::size_t y = 0; y < 10; ++y) {
        for (std::size_t x = 0; x < 20; ++x) {
            const float c = cov(x, y), v = pano(x, y).g;
            const float expected = c > 0.001f ? v + (1 - c) * v : (1 - c) * v;
            EXPECT_NEAR(out(x, y).g, expected, 1e-6f);
        }
    }
}

TEST(PanoFinishCrop, Cases) {
    struct Case {
        const char* what;
        std::size_t w, h;
        std::vector<std::pair<std::size_t, std::size_t>> bad;  // pixels below 0.999
        std::optional<fin::CropRect> expected;
    };
    const std::vector<Case> cases{
        // g = 3: 1334 x 334 blocks, the last ones narrower; clamped to the image.
        {"4000 x 1000 fully covered", 4000, 1000, {}, fin::CropRect{0, 0, 4000, 1000}},
        // g = 1: pixel by pixel; the widest part right of the bad pixel.
        {"1500 wide, g = 1", 1500, 10, {{700, 5}}, fin::CropRect{701, 0, 799, 10}},
        // g = 2: the bad pixel spoils the block of columns 700 and 701.
        {"1501 wide, g = 2", 1501, 10, {{700, 5}}, fin::CropRect{702, 0, 799, 10}},
        // g = 2 on 3000 x 3000: block (0, 0) is out; of the two largest (1499 x 1500 and
        // 1500 x 1499 blocks, both ending at the last row and column) the taller comes first.
        {"one bad pixel spoils its block", 3000, 3000, {{1, 1}}, fin::CropRect{2, 0, 2998, 3000}},
        {"single pixel", 1, 1, {}, fin::CropRect{0, 0, 1, 1}},
        {"nothing covered", 1, 1, {{0, 0}}, std::nullopt},
    };
    for (const auto& k : cases) {
        Plane cov = Plane::filled(k.w, k.h, 1.0f);
        for (const auto& [x, y] : k.bad) cov(x, y) = 0.9989f;
        EXPECT_EQ(fin::auto_crop(cov), k.expected) << k.what;
    }
}

TEST(PanoFinishCrop, TiesAndEmptyInputs) {
    // Two disjoint 4 x 3 rectangles: the one whose bottom edge is higher wins, wherever it is.
    for (const bool upper_left : {true, false}) {
        Plane cov = Plane::filled(20, 20, 0.0f);
        const std::size_t ux = upper_left ? 2 : 14, lx = upper_left ? 13 : 1;
        for (std::size_t y = 1; y < 4; ++y) for (std::size_t x = ux; x < ux + 4; ++x) cov(x, y) = 1;
        for (std::size_t y = 10; y < 13; ++y) for (std::size_t x = lx; x < lx + 4; ++x) cov(x, y) = 1;
        EXPECT_EQ(fin::auto_crop(cov), (fin::CropRect{ux, 1, 4, 3}));
    }
    EXPECT_EQ(fin::auto_crop(Plane()), std::nullopt);
    EXPECT_EQ(fin::auto_crop(Plane::zeroed(0, 7)), std::nullopt);
    EXPECT_EQ(fin::auto_crop(Plane::filled(30, 20, 0.998f)), std::nullopt);
    // NaN does not spoil a block.
    Plane nan = Plane::filled(6, 4, NaN);
    EXPECT_EQ(fin::auto_crop(nan), (fin::CropRect{0, 0, 6, 4}));
}

TEST(PanoFinishThreads, SameBitsOnOneThreadAndMany) {
    // The blend of two tiles and the whole finish of its result, on 1 and on 8 threads.
    namespace bl = zorva::merge::pano::blend;
    const auto run = [] {
        bl::Blender blender(256, 128, 4);
        for (std::size_t t = 0; t < 2; ++t) {
            bl::Buf img(160, 128, 3), wt(160, 128, 1);
            for (std::size_t i = 0; i < img.data.size(); ++i) img.data[i] = std::sin(0.01f * float(i) + float(t));
            for (std::size_t i = 0; i < wt.data.size(); ++i) wt.data[i] = (i % 160 < 80) == (t == 0) ? 1.0f : 0.0f;
            std::vector<float> mask(160 * 128, 1.0f);
            for (std::size_t i = 0; i < mask.size(); i += 5) mask[i] = 0;
            bl::push_pull(img, mask);
            blender.add(96 * t, 0, std::move(img), std::move(wt));
        }
        const bl::Buf logs = std::move(blender).finish();
        const RgbImage pano = RgbImage::from_fn(256, 128, [&](std::size_t x, std::size_t y) {
            const float* p = logs.data.data() + (y * 256 + x) * 3;
            return Rgb{std::exp(p[0]), std::exp(p[1]), std::exp(p[2])};
        });
        const Plane cov = Plane::from_fn(256, 128, [](std::size_t x, std::size_t y) {
            return double(y) >= 6 + 5 * std::sin(double(x) / 40) && y < 120 && x < 250 ? 1.0f : 0.0f;
        });
        const auto warped = fin::boundary_warp(pano, cov, 0.8);
        return std::tuple{fin::fill_edges(warped.panorama, warped.coverage), warped.coverage, fin::auto_crop(warped.coverage)};
    };
    decltype(run()) one, many;
    oneapi::tbb::task_arena(1).execute([&] { one = run(); });
    oneapi::tbb::task_arena(8).execute([&] { many = run(); });
    EXPECT_TRUE(std::get<0>(one) == std::get<0>(many));
    EXPECT_TRUE(std::get<1>(one) == std::get<1>(many));
    EXPECT_EQ(std::get<2>(one), std::get<2>(many));
    EXPECT_TRUE(std::get<2>(one).has_value());
}

}  // namespace
}  // namespace merge_pano_finish
