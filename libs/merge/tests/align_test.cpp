// Pairwise alignment by hand: the working image, median_luma by hand and against numpy
// (tests/py/median_ref.py), plausible motions, identical frames, frames with nothing in
// common, and warp.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tools.h"
#include "zorva/merge/align.h"
#include "zorva/merge/features.h"
#include "zorva/merge/ransac.h"
#include "zorva/raster/resample.h"

namespace merge_align {
namespace {

namespace al = zorva::merge::align;
namespace ft = zorva::merge::features;
using al::Homography;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

// A scene of soft blobs and corners, the same function for every frame so that frames can be cut
// from it at any offset.
Rgb scene(double x, double y) {
    // Smooth throughout: a hard edge would be quantised to the pixel grid, shifting by whole pixels.
    const double v = 0.5 + 0.25 * std::sin(x * 0.11) * std::cos(y * 0.07) + 0.2 * std::sin((x + 2 * y) * 0.031) +
                     0.15 * std::tanh(4 * std::sin(x * 0.13) * std::sin(y * 0.17 + 0.3 * std::sin(x * 0.05)));
    return {static_cast<float>(v * 0.8), static_cast<float>(v), static_cast<float>(v * 0.6)};
}

RgbImage frame_at(std::size_t w, std::size_t h, double dx = 0, double dy = 0) {
    return RgbImage::from_fn(w, h, [&](std::size_t x, std::size_t y) { return scene(x + 0.5 - dx, y + 0.5 - dy); });
}

TEST(Align, WorkImage) {
    // A pixel of luma 0.5 × gain 0.5 gives 0.25^(1/2.2); over 1 and NaN clamp to 1 and 0.
    const RgbImage img(4, 1, zorva::raster::PixelVec<Rgb>{{0.5f, 0.5f, 0.5f}, {4, 4, 4}, {NAN, 0.2f, 0.2f}, {-1, -1, -1}});
    const auto w = al::work_image(img, 1200, 0.5f);
    EXPECT_EQ(w.scale, 1.0);
    ASSERT_EQ(w.image.width(), 4u);
    EXPECT_EQ(w.image(0, 0), std::pow(0.25f, 0.45454544f));
    EXPECT_EQ(w.image(1, 0), 1.0f);
    EXPECT_EQ(w.image(2, 0), 0.0f);
    EXPECT_EQ(w.image(3, 0), 0.0f);
    // Larger than the side: boxed down, the scale from the widths.
    const auto small = al::work_image(frame_at(1500, 1000), 1200, 1.0f);
    EXPECT_EQ(small.image.width(), 1200u);
    EXPECT_EQ(small.image.height(), 800u);
    EXPECT_EQ(small.scale, 0.8);
    const auto tall = al::work_image(frame_at(300, 700), 100, 1.0f);
    EXPECT_EQ(tall.image.height(), 100u);
    EXPECT_EQ(tall.image.width(), 43u);
    EXPECT_EQ(tall.scale, 43.0 / 300.0);
}

// The working image is the grey of the box fit (zorva::raster::fit), bit for bit: whole and
// fractional ratios, tall and wide frames, a side that rounds to one pixel, windows that end at
// the last column, and pixels that are infinite or not a number.
TEST(Align, WorkImageEqualsTheGreyOfTheBoxFit) {
    struct Case {
        std::size_t w, h, side;
        float gain;
    };
    const Case cases[] = {{600, 400, 100, 1.0f}, {601, 397, 100, 0.7f}, {1500, 1000, 1200, 1.0f}, {300, 700, 100, 1.3f},
                          {1001, 3, 1000, 1.0f}, {5, 900, 7, 2.0f},     {64, 64, 63, 1.0f},     {250, 40, 1, 1.0f}};
    for (const Case& c : cases) {
        RgbImage img = RgbImage::from_fn(c.w, c.h, [](std::size_t x, std::size_t y) {
            const Rgb v = scene(x * 0.37, y * 0.41);
            return Rgb{v.r * 1.3f, v.g * 1.3f, v.b * 1.3f};  // some above 1 after the gain
        });
        img.pixels()[c.w * (c.h / 2) + c.w / 3] = {NAN, 0.5f, 0.5f};
        img.pixels()[c.w * c.h - 1] = {INFINITY, 0.2f, 0.1f};
        img.pixels()[c.w - 1] = {0.1f, -INFINITY, 0.3f};
        const auto fitted = zorva::raster::fit(img, c.side, c.side, zorva::raster::ResampleFilter::Box);
        const auto work = al::work_image(img, c.side, c.gain);
        ASSERT_EQ(work.image.width(), fitted.width()) << c.w << " x " << c.h;
        ASSERT_EQ(work.image.height(), fitted.height()) << c.w << " x " << c.h;
        std::size_t differ = 0;
        for (std::size_t i = 0; i < fitted.pixel_count(); ++i) {
            const Rgb p = fitted.pixels()[i];
            const float v = (0.25f * p.r + 0.6f * p.g + 0.15f * p.b) * c.gain;
            const float want = std::pow(v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f, 0.45454544f);
            const float got = work.image.pixels()[i];
            differ += std::memcmp(&want, &got, sizeof got) != 0 ? 1 : 0;
        }
        EXPECT_EQ(differ, 0u) << c.w << " x " << c.h << " into " << c.side;
    }
}

TEST(Align, MedianLumaByHand) {
    auto grey = [](std::vector<float> values) {
        zorva::raster::PixelVec<Rgb> px;
        for (const float v : values) px.push_back({v, v, v});
        return RgbImage(values.size(), 1, std::move(px));
    };
    EXPECT_FLOAT_EQ(al::median_luma(grey({0.1f, 0.4f, 0.2f, 0.3f}), 1.0f), 0.3f) << "the upper of the middle two";
    EXPECT_FLOAT_EQ(al::median_luma(grey({0.1f, 0.4f, 0.2f, 0.3f, 0.99f, 0.98f}), 1.0f), 0.3f) << "0.98 and up excluded";
    EXPECT_FLOAT_EQ(al::median_luma(grey({0.1f, 0.4f, 0.2f, 0.3f, 0.45f}), 0.45f), 0.3f) << "0.98 × clip";
    EXPECT_EQ(al::median_luma(grey({0.99f, 1.0f, 2.0f}), 1.0f), 1.0f) << "none kept: clip itself";
    EXPECT_EQ(al::median_luma(grey({0.7f, 0.8f}), 0.5f), 0.5f);
    EXPECT_EQ(al::median_luma(grey({0, 0, 0}), 1.0f), 1e-6f) << "at least 1e-6";
    EXPECT_EQ(al::median_luma(RgbImage{}, 0.9f), 0.9f);
    // A NaN channel is left out of the maximum; a pixel that is NaN throughout is dropped.
    const RgbImage mixed(3, 1, zorva::raster::PixelVec<Rgb>{{NAN, NAN, NAN}, {0.2f, NAN, 0.99f}, {0.5f, 0.5f, NAN}});
    EXPECT_TRUE(std::isnan(al::median_luma(mixed, 1.0f))) << "only the last pixel counts, and its luma is NaN";
}

TEST(Align, MedianLumaEqualsNumpy) {
    zorva_test::TempDir dir;
    std::string out;
    ASSERT_TRUE(merge_test::run_python("median_ref.py", zorva_test::shell_quote(dir.path()), out));
    std::size_t cases = 0;
    for (const auto& w : merge_test::words_of(out)) {
        if (w[0] != "case") continue;
        SCOPED_TRACE(w.at(1));
        const auto img = merge_test::read_rgb((dir / w.at(1)).string() + ".f32", std::stoul(w.at(2)), std::stoul(w.at(3)));
        EXPECT_EQ(al::median_luma(img, std::strtof(w.at(4).c_str(), nullptr)), std::strtof(w.at(5).c_str(), nullptr));
        ++cases;
    }
    EXPECT_EQ(cases, 4u);
}

TEST(Align, Plausible) {
    const double w = 1000, h = 600;
    const struct {
        const char* name;
        Homography h;
        bool plausible;
    } cases[] = {
        {"identity", {}, true},
        {"shift_within_reach", {{1, 0, 100, 0, 1, -50, 0, 0, 1}}, true},
        {"shift_beyond_reach", {{1, 0, 140, 0, 1, 0, 0, 0, 1}}, false},  // 0.12 × 1166.2 = 139.9
        {"area_70_percent", {{0.8367, 0, 81.65, 0, 0.8367, 48.99, 0, 0, 1}}, false},
        {"area_81_percent", {{0.9, 0, 50, 0, 0.9, 30, 0, 0, 1}}, true},
        {"area_124_percent", {{1.113, 0, -56.5, 0, 1.113, -33.9, 0, 0, 1}}, true},
        {"area_125_percent", {{1.118034, 0, -59.017, 0, 1.118034, -35.41, 0, 0, 1}}, false},
        {"mirrored", {{-1, 0, 1000, 0, 1, 0, 0, 0, 1}}, false},
        {"horizon_inside", {{1, 0, 0, 0, 1, 0, -0.002, 0, 1}}, false},
        {"not_a_number", {{NAN, 0, 0, 0, 1, 0, 0, 0, 1}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(al::plausible(c.h, w, h, 0.12), c.plausible) << c.name;
}

TEST(Align, IdenticalFramesAndFramesWithNothingInCommon) {
    const RgbImage img = frame_at(640, 480);
    const auto work = al::work_image(img, 1200, 1.0f);
    const auto f = ft::detect(work.image, 1500);
    ASSERT_GT(f.size(), 100u);
    const auto same = al::align_pair(f, f, 640, 480, 1, work.scale);
    EXPECT_EQ(same.model, "translation");
    EXPECT_EQ(same.transform, Homography{});
    EXPECT_EQ(same.inliers, f.size());
    EXPECT_EQ(same.rms, 0.0);

    // A flat frame has no features; a frame of another scene has no consistent matches.
    const auto flat = ft::detect(al::work_image(RgbImage::filled(640, 480, {0.3f, 0.3f, 0.3f}), 1200, 1).image, 1500);
    EXPECT_EQ(al::align_pair(f, flat, 640, 480, 1, 1.0), al::Alignment{});
    const RgbImage other = RgbImage::from_fn(640, 480, [](std::size_t x, std::size_t y) {
        const std::uint32_t hash = static_cast<std::uint32_t>((x / 5) * 2654435761u ^ (y / 5) * 40503u) % 997u;
        const float v = 0.1f + 0.0008f * static_cast<float>(hash);
        return Rgb{v, v, v};
    });
    const auto unrelated = al::align_pair(f, ft::detect(al::work_image(other, 1200, 1).image, 1500), 640, 480, 1, 1.0);
    EXPECT_EQ(unrelated.model, "identity");
    EXPECT_EQ(unrelated.inliers, 0u);
    EXPECT_EQ(unrelated.transform, Homography{});
}

TEST(Align, ShiftOnAReducedWorkingImage) {
    // 1500 × 1000 frames worked at 1200 (scale 0.8): the shift comes back in full-size pixels.
    const RgbImage ref = frame_at(1500, 1000), moved = frame_at(1500, 1000, 12.5, -7.5);
    const auto wr = al::work_image(ref, 1200, 1), wm = al::work_image(moved, 1200, 1);
    const auto a = al::align_pair(ft::detect(wr.image, 1500), ft::detect(wm.image, 1500), 1500, 1000, 2, wr.scale);
    EXPECT_EQ(a.model, "translation");
    EXPECT_NEAR(a.transform.m[2], 12.5, 0.2);
    EXPECT_NEAR(a.transform.m[5], -7.5, 0.2);
    EXPECT_GT(a.inliers, 50u);
    EXPECT_LT(a.rms, 1.5 / 0.8);
}

TEST(Align, AShrinkToSeventyPercentOfTheAreaIsNotTaken) {
    // The frame shows the reference scaled by 0.8367 about its centre: a similarity explains
    // most matches, but its area ratio 0.70 is implausible, so a simpler model or none wins.
    const double s = 0.8367, cx = 400, cy = 300;
    const RgbImage ref = frame_at(800, 600);
    const RgbImage shrunk = RgbImage::from_fn(800, 600, [&](std::size_t x, std::size_t y) {
        return scene(cx + (x + 0.5 - cx) / s, cy + (y + 0.5 - cy) / s);
    });
    const auto a = ft::detect(al::work_image(ref, 1200, 1).image, 1500);
    const auto b = ft::detect(al::work_image(shrunk, 1200, 1).image, 1500);
    const auto fit = [&] {
        const auto matches = ft::match_features(a, b, 0.8f);
        std::vector<zorva::geom::Point> pa, pb;
        for (const auto& [i, j] : matches) {
            pa.push_back({a.keypoints[i].x, a.keypoints[i].y});
            pb.push_back({b.keypoints[j].x, b.keypoints[j].y});
        }
        return zorva::merge::ransac::ransac(zorva::merge::ransac::ModelKind::Similarity, pa, pb, 8, 1, 1.5);
    }();
    ASSERT_TRUE(fit) << "the shrink itself is found";
    EXPECT_NEAR(fit->model.m[0], s, 0.01);
    EXPECT_FALSE(al::plausible(fit->model, 800, 600, 0.12));
    const auto chosen = al::align_pair(a, b, 800, 600, 1, 1.0);
    EXPECT_NE(chosen.model, "similarity");
    EXPECT_NE(chosen.model, "homography");
    EXPECT_LT(chosen.inliers, fit->inliers.size());
}

TEST(Align, Warp) {
    const RgbImage img = frame_at(40, 30);
    const auto same = al::warp(img, Homography{});
    EXPECT_EQ(same.image, img);
    EXPECT_EQ(same.covered, std::vector<std::uint8_t>(40 * 30, 1));

    // x + 10: the last 10 columns map beyond the frame and stay black and uncovered.
    const auto moved = al::warp(img, Homography{{1, 0, 10, 0, 1, 0, 0, 0, 1}});
    for (std::size_t y = 0; y < 30; ++y) {
        for (std::size_t x = 0; x < 40; ++x) {
            const bool inside = x < 30;
            ASSERT_EQ(moved.covered[y * 40 + x], inside ? 1 : 0) << x << ", " << y;
            ASSERT_EQ(moved.image(x, y), (inside ? img(x + 10, y) : Rgb{0, 0, 0})) << x << ", " << y;
        }
    }
    // Half a pixel: the bilinear mean of neighbours; the bound x = width itself is still inside.
    const auto half = al::warp(img, Homography{{1, 0, 0.5, 0, 1, 0, 0, 0, 1}});
    EXPECT_EQ(half.image(3, 4), img.sample_bilinear(4.0f, 4.5f));
    EXPECT_EQ(half.covered[4 * 40 + 39], 1) << "maps to x = 40";
    EXPECT_EQ(al::warp(RgbImage{}, Homography{{1, 0, 3, 0, 1, 0, 0, 0, 1}}).covered.size(), 0u);
}

}  // namespace
}  // namespace merge_align
