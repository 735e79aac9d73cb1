/*
 * Tests resampling from the weight tables up to whole pictures. A table entry names the first
 * source sample and the normalised taps applied from there, and the expected taps are worked out
 * by hand for small sizes. Resize, fit and half are then checked for exact copies, rounding, empty
 * sources and channels that do not mix. Finally, Triangle and Lanczos3 are compared with the
 * output of Pillow, run through a Python script that exchanges raw floats in temporary files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "python_ref.h"
#include "random_plane.h"
#include "zorva/raster/resample.h"

using namespace zorva::raster;

namespace {

void expect_entry(const WeightEntry& e, std::size_t first, std::vector<float> taps, float tol = 1e-6f) {
    EXPECT_EQ(e.first, first);
    // Must be an ASSERT, since the loop indexes both lists by the expected length. It leaves this
    // helper alone, and the calling test goes on.
    ASSERT_EQ(e.taps.size(), taps.size());
    for (std::size_t k = 0; k < taps.size(); ++k) EXPECT_NEAR(e.taps[k], taps[k], tol) << "tap " << k;
}

using raster_samples::random_plane;

}  // namespace

TEST(Weights, BoxHalving) {
    const auto t = weights(8, 4, ResampleFilter::Box);
    ASSERT_EQ(t.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(t[i].first, 2 * i);
        ASSERT_EQ(t[i].taps.size(), 2u);
        EXPECT_EQ(t[i].taps[0], 0.5f);
        EXPECT_EQ(t[i].taps[1], 0.5f);
    }
}

TEST(Weights, BoxThreeToTwo) {
    const auto t = weights(3, 2, ResampleFilter::Box);
    ASSERT_EQ(t.size(), 2u);
    // Each output spans 1.5 samples, and a sample counts in full when its centre lies in the span,
    // edges included. The middle sample's centre, 1.5, is on the border, so both outputs use it
    // with equal weight; weighting by covered area would give 2/3 and 1/3.
    expect_entry(t[0], 0, {0.5f, 0.5f});
    expect_entry(t[1], 1, {0.5f, 0.5f});
}

TEST(Weights, BoxEnlarging) {
    const auto t = weights(2, 3, ResampleFilter::Box);
    expect_entry(t[0], 0, {1.0f});
    expect_entry(t[1], 0, {0.5f, 0.5f});
    expect_entry(t[2], 1, {1.0f});
    const auto u = weights(2, 4, ResampleFilter::Box);
    expect_entry(u[0], 0, {1.0f});
    // Output 1 is centred at 0.75, nearest to sample 0. Sample 1 falls within the range of taps
    // but gets weight 0, and such zero taps stay in the table.
    expect_entry(u[1], 0, {1.0f, 0.0f});
    expect_entry(u[2], 0, {0.0f, 1.0f});
    expect_entry(u[3], 1, {1.0f});
}

TEST(Weights, TriangleSixToThree) {
    const auto t = weights(6, 3, ResampleFilter::Triangle);
    // Output 0 is centred at 1.0 with a radius of 2. The sample centres 0.5, 1.5 and 2.5 weigh
    // 3/4, 3/4 and 1/4, and dividing by their sum of 7/4 gives sevenths.
    expect_entry(t[0], 0, {3.0f / 7, 3.0f / 7, 1.0f / 7});
    expect_entry(t[1], 1, {1.0f / 8, 3.0f / 8, 3.0f / 8, 1.0f / 8});
    expect_entry(t[2], 3, {1.0f / 7, 3.0f / 7, 3.0f / 7});
}

TEST(Weights, MitchellUnitScale) {
    const auto t = weights(10, 10, ResampleFilter::Mitchell);
    // Away from the border the taps are 1/18, 16/18 and 1/18. Here the left neighbour is missing,
    // so the other two are scaled up to 16/17 and 1/17.
    expect_entry(t[0], 0, {16.0f / 17, 1.0f / 17, 0.0f});
    expect_entry(t[1], 0, {1.0f / 18, 8.0f / 9, 1.0f / 18, 0.0f});
}

TEST(Weights, NegativeLobes) {
    const auto m = weights(2, 5, ResampleFilter::Mitchell);
    // The wider tolerance matches expected values written to four decimals. A negative tap pushes
    // its partner above 1 so that the pair still adds up to 1.
    expect_entry(m[0], 0, {1.0421f, -0.0421f}, 1e-4f);
    expect_entry(m[2], 0, {0.5f, 0.5f});
    const auto l = weights(2, 5, ResampleFilter::Lanczos3);
    expect_entry(l[0], 0, {1.2027f, -0.2027f}, 1e-4f);
    expect_entry(l[2], 0, {0.5f, 0.5f});
}

TEST(Weights, Degenerate) {
    EXPECT_TRUE(weights(10, 0, ResampleFilter::Lanczos3).empty());
    // An empty source still gets one entry for each output, with no taps, whereas a destination of
    // 0 gives an empty table.
    const auto t = weights(0, 3, ResampleFilter::Lanczos3);
    ASSERT_EQ(t.size(), 3u);
    for (const auto& e : t) EXPECT_TRUE(e.taps.empty());
    EXPECT_THROW(weights(4, 2, static_cast<ResampleFilter>(9)), RasterFailure);
    EXPECT_FALSE(filter_from_code(4).has_value());
    EXPECT_EQ(filter_from_code(3), ResampleFilter::Lanczos3);
    // Taps sum to one.
    for (auto f : {ResampleFilter::Box, ResampleFilter::Triangle, ResampleFilter::Mitchell, ResampleFilter::Lanczos3}) {
        for (auto [s, d] : {std::pair<std::size_t, std::size_t>{100, 37}, {37, 100}, {5, 5}, {1, 9}, {9, 1}}) {
            for (const auto& e : weights(s, d, f)) {
                float sum = 0;
                for (float t : e.taps) sum += t;
                EXPECT_NEAR(sum, 1.0f, 1e-5f);
                // No entry may reach past the source, since its taps are applied to consecutive
                // samples from first on.
                EXPECT_LE(e.first + e.taps.size(), s);
            }
        }
    }
}

TEST(Resize, SameSizeIsACopy) {
    const auto src = random_plane(7, 5, 3);
    for (auto f : {ResampleFilter::Box, ResampleFilter::Triangle, ResampleFilter::Mitchell, ResampleFilter::Lanczos3}) {
        // Has to be exact, so equal sizes must bypass the filter: at unit scale Mitchell weighs
        // the centre sample by just 8/9 and would blur.
        EXPECT_EQ(resize(src, 7, 5, f), src);
    }
    const Image<Rgb> one(1, 1, {Rgb{0.25f, 0.5f, 0.75f}});
    // A target side of 0 is raised to 1, which makes this a same-size copy as well.
    EXPECT_EQ(resize(one, 0, 0, ResampleFilter::Mitchell), one);
}

TEST(Resize, ZeroSideSourceGivesZeros) {
    const Image<Rgb> e(0, 4, {});
    const auto r = resize(e, 3, 2, ResampleFilter::Lanczos3);
    ASSERT_EQ(r.width(), 3u);
    ASSERT_EQ(r.height(), 2u);
    // With no source samples to weigh, the outputs stay at zero instead of becoming NaN.
    for (const auto& p : r.pixels()) EXPECT_EQ(p, (Rgb{0, 0, 0}));
    const Image<float> e2(5, 0, {});
    const auto r2 = resize(e2, 3, 2, ResampleFilter::Box);
    EXPECT_EQ(r2.pixel_count(), 6u);
    const auto r3 = resize(e2, 0, 0, ResampleFilter::Box);
    EXPECT_EQ(r3.width(), 1u);
    EXPECT_EQ(r3.height(), 1u);
    // The size limit holds even when the source has no pixels to read.
    EXPECT_THROW(resize(e2, 1u << 20, 1u << 20, ResampleFilter::Box), RasterFailure);
}

TEST(Resize, BoxHalvesAverages) {
    const Image<float> src(4, 2, {1, 3, 5, 7, 9, 11, 13, 15});
    const auto r = resize(src, 2, 1, ResampleFilter::Box);
    // The taps are exact halves, so the results are exactly 6 and 10 and can be compared without a
    // tolerance.
    EXPECT_EQ(std::vector<float>(r.pixels().begin(), r.pixels().end()), (std::vector<float>{(1 + 3 + 9 + 11) / 4.0f, (5 + 7 + 13 + 15) / 4.0f}));
}

TEST(Resize, RgbChannelsAreIndependentPlanes) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> d(-0.5f, 2.0f);
    const auto src = Image<Rgba>::from_fn(23, 17, [&](std::size_t, std::size_t) { return Rgba{d(rng), d(rng), d(rng), d(rng)}; });
    for (auto f : {ResampleFilter::Box, ResampleFilter::Triangle, ResampleFilter::Mitchell, ResampleFilter::Lanczos3}) {
        // Shrinks the width while enlarging the height, so both directions are covered in one
        // call.
        const auto out = resize(src, 11, 29, f);
        for (int c = 0; c < 4; ++c) {
            const auto plane = src.map([c](const Rgba& p) { return c == 0 ? p.r : c == 1 ? p.g : c == 2 ? p.b : p.a; });
            const auto po = resize(plane, 11, 29, f);
            for (std::size_t i = 0; i < po.pixel_count(); ++i) {
                const Rgba& p = out.pixels()[i];
                // Equality is exact, so every channel must go through the same arithmetic as a
                // lone plane. Alpha is filtered like the colours and does not weight them.
                ASSERT_EQ(c == 0 ? p.r : c == 1 ? p.g : c == 2 ? p.b : p.a, po.pixels()[i]);
            }
        }
    }
}

TEST(Resize, LanczosOvershootsAndIsNotClamped) {
    const Image<float> step(2, 1, {0.0f, 1.0f});
    const auto r = resize(step, 5, 1, ResampleFilter::Lanczos3);
    // By the taps checked above, the first output is 1.2027 * 0 - 0.2027 * 1, about -0.2, and the
    // last mirrors it at about 1.2.
    EXPECT_LT(r(0, 0), 0.0f);
    EXPECT_GT(r(4, 0), 1.0f);
}

TEST(Fit, Sizes) {
    EXPECT_EQ(fit_size(4000, 3000, 1024, 1024), (std::pair<std::size_t, std::size_t>{1024, 768}));
    // The width limits the scale to 0.5, and a height of 500.5 rounds up to 501.
    EXPECT_EQ(fit_size(1000, 1001, 500, 1000), (std::pair<std::size_t, std::size_t>{500, 501}));
    EXPECT_EQ(fit_size(100, 50, 0, 0), (std::pair<std::size_t, std::size_t>{1, 1}));
    EXPECT_EQ(fit_size(100, 50, 1000, 1000), (std::pair<std::size_t, std::size_t>{100, 50}));
    // The scale is 10 / 50 = 0.2; the width of 0 would stay 0 and is raised to 1.
    EXPECT_EQ(fit_size(0, 50, 10, 10), (std::pair<std::size_t, std::size_t>{1, 10}));
    const auto src = random_plane(40, 30, 1);
    // A picture that already fits is returned unchanged, never enlarged.
    EXPECT_EQ(fit(src, 100, 100, ResampleFilter::Box), src);
    const auto f = fit(src, 10, 10, ResampleFilter::Box);
    EXPECT_EQ(f.width(), 10u);
    EXPECT_EQ(f.height(), 8u);
}

TEST(Half, Values) {
    const auto src = Image<float>::from_fn(5, 3, [](std::size_t x, std::size_t y) { return static_cast<float>(y * 5 + x); });
    const auto h = half(src);
    ASSERT_EQ(h.width(), 3u);
    ASSERT_EQ(h.height(), 2u);
    // Odd sides round up, and an edge pixel averages the source pixels that exist: (2, 0) is the
    // mean of 4 and 9, and the corner (2, 1) takes 14 alone.
    EXPECT_NEAR(h(2, 0), (src(4, 0) + src(4, 1)) / 2, 1e-6);
    EXPECT_NEAR(h(0, 1), (src(0, 2) + src(1, 2)) / 2, 1e-6);
    EXPECT_NEAR(h(2, 1), src(4, 2), 1e-6);
    EXPECT_NEAR(h(0, 0), (0 + 1 + 5 + 6) / 4.0f, 1e-6);
    const Image<float> one(1, 1, {0.7f});
    EXPECT_NEAR(half(one)(0, 0), 0.7f, 1e-7);
}

TEST(Half, EmptySourceReadsNothing) {
    for (auto [w, h] : {std::pair<std::size_t, std::size_t>{0, 0}, {0, 7}, {7, 0}}) {
        const auto r = half(Image<float>(w, h, {}));
        // w - w / 2 is half rounded up, 4 for 7. A side of 0 gives 0 and is raised to 1, so the
        // result always has a pixel to hold zero.
        EXPECT_EQ(r.width(), std::max<std::size_t>(w - w / 2, 1));
        EXPECT_EQ(r.height(), std::max<std::size_t>(h - h / 2, 1));
        for (float v : r.pixels()) EXPECT_EQ(v, 0.0f);
    }
}

namespace {

// Resizes the plane with Pillow (mode "F") and returns its result.
std::vector<float> pillow_resize(const Image<float>& src, std::size_t w2, std::size_t h2, const char* filter) {
    // Process id, filter and target size make the directory name distinct, so test processes
    // running side by side do not overwrite each other's files.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("zorva_raster_pillow_" + std::to_string(::getpid()) + "_" + filter + std::to_string(w2) + "x" +
                      std::to_string(h2));
    std::filesystem::create_directories(dir);
    const auto in = dir / "in.raw", out = dir / "out.raw";
    {
        // The inner scope closes the file, and so flushes it, before Python opens it.
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char*>(src.pixels().data()), static_cast<std::streamsize>(src.pixel_count() * 4));
    }
    std::string log;
    const std::string script = std::string(ZORVA_TEST_DIR) + "/py/pillow_resize.py";
    // Stays empty when the script fails, which the caller notices by comparing the size with its
    // own result.
    std::vector<float> result;
    if (zorva_test::run_python(script, in.string() + " " + std::to_string(src.width()) + " " +
                                           std::to_string(src.height()) + " " + out.string() + " " + std::to_string(w2) +
                                           " " + std::to_string(h2) + " " + filter,
                               log)) {
        std::ifstream f(out, std::ios::binary);
        result.resize(w2 * h2);
        // The file is read as raw 4-byte floats in row order, the layout in which the input was
        // written. A file that is too short sets the stream's fail state.
        f.read(reinterpret_cast<char*>(result.data()), static_cast<std::streamsize>(result.size() * 4));
        if (!f) ADD_FAILURE() << "short Pillow output";
    }
    std::filesystem::remove_all(dir);
    return result;
}

}  // namespace

TEST(ResizeReference, TriangleAndLanczos3MatchPillow) {
    const auto src = random_plane(97, 61, 42);
    struct Case { std::size_t w, h; };
    // The sizes shrink, enlarge, do one on each axis, and keep the width or height of 97 x 61
    // unchanged.
    for (const Case c : {Case{40, 25}, Case{211, 130}, Case{97, 30}, Case{13, 61}, Case{150, 20}, Case{7, 5}}) {
        for (auto [filter, name] : {std::pair{ResampleFilter::Triangle, "triangle"}, std::pair{ResampleFilter::Lanczos3, "lanczos3"}}) {
            const auto ours = resize(src, c.w, c.h, filter);
            const auto ref = pillow_resize(src, c.w, c.h, name);
            // Stops before the loop below would index ours with a reference of another length.
            ASSERT_EQ(ref.size(), ours.pixel_count()) << name;
            double worst = 0;
            for (std::size_t i = 0; i < ref.size(); ++i) worst = std::max(worst, std::fabs(double(ours.pixels()[i]) - ref[i]));
            EXPECT_LE(worst, 1e-5) << name << " " << c.w << "x" << c.h;
        }
    }
}
