// Rendering spots onto the linear image: weights, sizes, heal against clone, chains of
// spots, fill and its fallback, and results that do not depend on the thread count.
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <limits>
#include <random>

#include "../src/spots/nearest.h"
#include "spot_scenes.h"
#include "zorva/pipeline/spots.h"
#include "zorva/raster/blur.h"

namespace {

using namespace zorva::pipeline;
using namespace zorva_test;
using zorva::geom::Point;

TEST(SpotWeight, FeatherShapesTheEdge) {
    const float r = 20.0f;
    const struct {
        double feather;
        float at0, at02, at06, at1;
    } rows[] = {
        {0.0, 1.0f, 1.0f, 1.0f, 0.0f},    // a hard disc: full inside, nothing on the rim
        {50.0, 1.0f, 1.0f, 1.0f, 0.0f},   // full out to 0.6 r
        {100.0, 1.0f, 1.0f, 0.5f, 0.0f},  // full out to 0.2 r, half at 0.6 r
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.feather);
        const float ri = r * (1.0f - 0.8f * static_cast<float>(row.feather / 100.0));
        for (const float opacity : {1.0f, 0.4f}) {
            EXPECT_FLOAT_EQ(spots::spot_weight(0.0f, r, ri, opacity), row.at0 * opacity);
            EXPECT_FLOAT_EQ(spots::spot_weight(0.2f * r, r, ri, opacity), row.at02 * opacity);
            EXPECT_FLOAT_EQ(spots::spot_weight(0.6f * r, r, ri, opacity), row.at06 * opacity);
            EXPECT_FLOAT_EQ(spots::spot_weight(r, r, ri, opacity), row.at1 * opacity);
            EXPECT_EQ(spots::spot_weight(std::numeric_limits<float>::infinity(), r, ri, opacity), 0.0f);
        }
    }
}

// A black picture whose right half is white: a clone spot on the left with its source on the
// right shows its weight as the picture's value.
RgbImage half_white(std::size_t w, std::size_t h) {
    return RgbImage::from_fn(w, h, [w](std::size_t x, std::size_t) {
        const float v = x >= w / 2 ? 1.0f : 0.0f;
        return Rgb{v, v, v};
    });
}

TEST(SpotApply, AClonedWhiteShowsTheWeightAcrossTheDisc) {
    // 400 × 200, scale 400: size 0.05 is a radius of 20; the point sits on pixel (100, 100)'s centre.
    const Point at{100.5 / 400.0, 100.5 / 200.0};
    const Point to_white{0.5, 0.0};
    const struct {
        double feather, opacity;
        float at0, at02, at06, at1;
    } rows[] = {
        {0.0, 100.0, 1.0f, 1.0f, 1.0f, 0.0f},
        {100.0, 100.0, 1.0f, 1.0f, 0.5f, 0.0f},
        {100.0, 150.0, 1.0f, 1.0f, 0.5f, 0.0f},  // above 100 counts as 100
        {0.0, 40.0, 0.4f, 0.4f, 0.4f, 0.0f},
        {50.0, 0.0, 0.0f, 0.0f, 0.0f, 0.0f},  // opacity 0 changes nothing
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "feather " << row.feather << " opacity " << row.opacity);
        RgbImage img = half_white(400, 200);
        const Plan plan = whole_picture_plan(400, 200);
        spots::apply(img, {circle(SpotMode::Clone, at.x, at.y, 0.05, to_white, row.feather, row.opacity)}, plan, 400.0);
        EXPECT_FLOAT_EQ(img(100, 100).g, row.at0);
        EXPECT_FLOAT_EQ(img(104, 100).g, row.at02);
        EXPECT_FLOAT_EQ(img(100, 112).g, row.at06);
        EXPECT_FLOAT_EQ(img(120, 100).g, row.at1);
        if (row.opacity == 0.0) EXPECT_TRUE(same_pixels(img, half_white(400, 200)));
    }
}

TEST(SpotApply, SizesAreClampedAndRadiiNeverBelowAPixel) {
    const Plan plan = whole_picture_plan(128, 64);
    const auto render = [&](const RgbImage& start, double size) {
        RgbImage img = start;
        spots::apply(img, {circle(SpotMode::Clone, 20.5 / 128.0, 30.5 / 64.0, size, Point{0.5, 0.0})}, plan, 64.0);
        return img;
    };
    // Size 5 renders as size 2 (a radius of 128 pixels here); 1.9 is another picture.
    const RgbImage texture = textured(128, 64);
    EXPECT_TRUE(same_pixels(render(texture, 5.0), render(texture, 2.0)));
    EXPECT_FALSE(same_pixels(render(texture, 1.9), render(texture, 2.0)));
    // Size 0 or below is one output pixel: only the pixel under the point changes.
    for (const double size : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(size);
        const RgbImage img = render(half_white(128, 64), size);
        const RgbImage before = half_white(128, 64);
        std::size_t changed = 0;
        for (std::size_t i = 0; i < img.pixel_count(); ++i) changed += img.pixels()[i] == before.pixels()[i] ? 0 : 1;
        EXPECT_EQ(changed, 1u);
        EXPECT_EQ(img(20, 30).g, 1.0f);
    }
}

// A flat 0.3 field on the left; the right half, where the source lies, 0.2 brighter.
RgbImage two_levels() {
    return RgbImage::from_fn(300, 150, [](std::size_t x, std::size_t) {
        const float v = x >= 150 ? 0.5f : 0.3f;
        return Rgb{v, v, v};
    });
}

TEST(SpotApply, HealRemovesTheSourcesLevelAndCloneKeepsIt) {
    const Plan plan = whole_picture_plan(300, 150);
    const Point to_right{150.0 / 300.0, 0.0};
    const struct {
        SpotMode mode;
        float centre;
    } rows[] = {
        {SpotMode::Heal, 0.3f},
        {SpotMode::Remove, 0.3f},
        {SpotMode::Clone, 0.5f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.mode));
        RgbImage img = two_levels();
        spots::apply(img, {circle(row.mode, 60.5 / 300.0, 75.5 / 150.0, 10.0 / 300.0, to_right, 0.0)}, plan, 300.0);
        for (const auto& [x, y] : {std::pair{60, 75}, std::pair{55, 70}, std::pair{66, 80}}) {
            EXPECT_NEAR(img(x, y).r, row.centre, 1e-5) << x << ", " << y;
        }
    }
}

// One circle heal spot worked step by step: weights, sources, the ring's colour difference
// and its flags blurred each on their own, the correction, the write-back.
RgbImage healed_by_steps(const RgbImage& start, float cx, float cy, float r, float dx, float dy, float feather) {
    RgbImage img = start;
    const std::size_t W = img.width(), H = img.height();
    const auto x0 = static_cast<std::size_t>(std::max(std::floor(cx - 2 * r), 0.0f));
    const auto y0 = static_cast<std::size_t>(std::max(std::floor(cy - 2 * r), 0.0f));
    const auto x1 = static_cast<std::size_t>(std::min(std::ceil(cx + 2 * r), static_cast<float>(W)));
    const auto y1 = static_cast<std::size_t>(std::min(std::ceil(cy + 2 * r), static_cast<float>(H)));
    const std::size_t bw = x1 - x0, bh = y1 - y0;
    const float ri = r * (1.0f - 0.8f * feather);
    std::vector<float> w(bw * bh);
    std::vector<Rgb> src(bw * bh), base(bw * bh);
    RgbImage diff = RgbImage::zeroed(bw, bh);
    zorva::raster::Plane ring = zorva::raster::Plane::zeroed(bw, bh);
    for (std::size_t y = 0; y < bh; ++y) {
        for (std::size_t x = 0; x < bw; ++x) {
            const float px = static_cast<float>(x0 + x) + 0.5f, py = static_cast<float>(y0 + y) + 0.5f;
            const float ddx = px - cx, ddy = py - cy;
            const std::size_t k = y * bw + x;
            w[k] = spots::spot_weight(std::sqrt(ddx * ddx + ddy * ddy), r, ri, 1.0f);
            src[k] = start.sample_bilinear(px + dx, py + dy);
            base[k] = start(x0 + x, y0 + y);
            const float m = w[k] < 0.02f ? 1.0f : 0.0f;
            ring(x, y) = m;
            diff(x, y) = (base[k] - src[k]) * m;
        }
    }
    const float sigma = std::max(0.6f * r, 1.0f);
    const RgbImage D = zorva::raster::gaussian(diff, sigma);
    const zorva::raster::Plane M = zorva::raster::gaussian(ring, sigma);
    for (std::size_t y = 0; y < bh; ++y) {
        for (std::size_t x = 0; x < bw; ++x) {
            const std::size_t k = y * bw + x;
            if (!(w[k] > 0.0f)) continue;
            const float m = std::max(M(x, y), 0.0001f);
            const Rgb corr{D(x, y).r / m, D(x, y).g / m, D(x, y).b / m};
            const Rgb t = src[k] + corr;
            const auto blend = [&](float b, float v) { return std::max(b + w[k] * (v - b), 0.0f); };
            img(x0 + x, y0 + y) = Rgb{blend(base[k].r, t.r), blend(base[k].g, t.g), blend(base[k].b, t.b)};
        }
    }
    return img;
}

TEST(SpotApply, HealMatchesItsStepByStepWorking) {
    const RgbImage start = textured(240, 180);
    const Plan plan = whole_picture_plan(240, 180);
    const struct {
        float cx, cy, r, dx, dy;
        double feather;
    } cases[] = {{100.5f, 80.5f, 12.0f, 40.0f, -10.0f, 50.0}, {20.25f, 170.75f, 9.0f, 31.5f, -60.25f, 100.0},
                 {230.0f, 10.0f, 15.0f, -70.0f, 25.0f, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cx);
        RgbImage img = start;
        spots::apply(img, {circle(SpotMode::Heal, c.cx / 240.0, c.cy / 180.0, c.r / 240.0, Point{c.dx / 240.0, c.dy / 180.0}, c.feather)},
                     plan, 240.0);
        EXPECT_TRUE(same_pixels(img, healed_by_steps(start, c.cx, c.cy, c.r, c.dx, c.dy, static_cast<float>(c.feather / 100.0))));
    }
}

TEST(SpotApply, ASourceOverAnEarlierSpotCopiesItsRetouchedPixels) {
    const Plan plan = whole_picture_plan(300, 150);
    // The first spot clones the bright right half onto (60, 75); the second takes that as its
    // source for (60, 30).
    const Spot first = circle(SpotMode::Clone, 60.5 / 300.0, 75.5 / 150.0, 12.0 / 300.0, Point{0.5, 0.0}, 0.0);
    const Spot second = circle(SpotMode::Clone, 60.5 / 300.0, 30.5 / 150.0, 6.0 / 300.0, Point{0.0, 45.0 / 150.0}, 0.0);
    RgbImage both = two_levels();
    spots::apply(both, {first, second}, plan, 300.0);
    EXPECT_FLOAT_EQ(both(60, 30).r, 0.5f);
    RgbImage alone = two_levels();
    spots::apply(alone, {second}, plan, 300.0);
    EXPECT_FLOAT_EQ(alone(60, 30).r, 0.3f);
    // In the other order the second spot reads the untouched picture.
    RgbImage swapped = two_levels();
    spots::apply(swapped, {second, first}, plan, 300.0);
    EXPECT_FLOAT_EQ(swapped(60, 30).r, 0.3f);
}

TEST(SpotApply, ResultsAreNeverNegative) {
    // A dark field healed from a bright area with a black dot: the correction takes the
    // source's level away and leaves the dot below zero, which is clamped.
    RgbImage img = RgbImage::from_fn(300, 150, [](std::size_t x, std::size_t y) {
        if (x >= 150) {
            const bool dot = std::hypot(x + 0.5 - 210.5, y + 0.5 - 75.5) < 6.0;
            const float v = dot ? 0.0f : 0.9f;
            return Rgb{v, v, v};
        }
        return Rgb{0.05f, 0.05f, 0.05f};
    });
    const Plan plan = whole_picture_plan(300, 150);
    spots::apply(img, {circle(SpotMode::Heal, 60.5 / 300.0, 75.5 / 150.0, 10.0 / 300.0, Point{0.5, 0.0}, 0.0)}, plan,
                 300.0);
    for (const Rgb& p : img.pixels()) {
        ASSERT_GE(p.r, 0.0f);
        ASSERT_GE(p.g, 0.0f);
        ASSERT_GE(p.b, 0.0f);
    }
    EXPECT_EQ(img(60, 75).g, 0.0f);
}

TEST(SpotApply, WithoutAnyCandidateTheSourceLiesTwoAndAHalfRadiiRight) {
    // 40 × 40 with a radius of 10: every candidate's rings leave the picture, so the spot's
    // centre reads 25 pixels to its right, past the edge: the edge column.
    RgbImage img = RgbImage::from_fn(40, 40, [](std::size_t x, std::size_t y) {
        return Rgb{static_cast<float>(x), static_cast<float>(y), 1.0f};
    });
    const Plan plan = whole_picture_plan(40, 40);
    spots::apply(img, {circle(SpotMode::Clone, 20.5 / 40.0, 20.5 / 40.0, 10.0 / 40.0, std::nullopt, 0.0)}, plan, 40.0);
    EXPECT_FLOAT_EQ(img(20, 20).r, 39.0f);
    EXPECT_FLOAT_EQ(img(20, 20).g, 20.0f);
}

TEST(SpotApply, WithoutAnOffsetTheBestCandidateOnTheRenderIsTheSource) {
    const RgbImage start = textured(240, 200);
    const Plan plan = whole_picture_plan(240, 200);
    const Spot sourceless = circle(SpotMode::Clone, 0.5, 0.5, 6.0 / 240.0, std::nullopt);
    const auto ranked = spots::ranked_sources(start, 120.0f, 100.0f, 6.0f);
    ASSERT_FALSE(ranked.empty());
    Spot placed = sourceless;
    placed.source_offset = Point{ranked.front().dx / 240.0, ranked.front().dy / 200.0};
    RgbImage a = start, b = start;
    spots::apply(a, {sourceless}, plan, 240.0);
    spots::apply(b, {placed}, plan, 240.0);
    for (std::size_t i = 0; i < a.pixel_count(); ++i) {
        ASSERT_NEAR(a.pixels()[i].g, b.pixels()[i].g, 1e-5) << i;
    }
    EXPECT_FALSE(same_pixels(a, start));
}

TEST(SpotApply, FillCompletesFromTheBoxAndFallsBackToTheMembrane) {
    // A box with no pixel outside the hole: completion has no patch to copy, and the membrane
    // fill of an all-hole channel is zeros.
    {
        RgbImage img = flat(6, 6, 0.4f);
        spots::apply(img, {circle(SpotMode::Fill, 0.5, 0.5, 10.0 / 6.0, std::nullopt)}, whole_picture_plan(6, 6), 6.0);
        for (const Rgb& p : img.pixels()) EXPECT_EQ(p, (Rgb{0.0f, 0.0f, 0.0f}));
    }
    // On a texture with a blemish the hole takes the surroundings' colours, the offset is not
    // read, and nothing beyond the disc changes.
    const Plan plan = whole_picture_plan(200, 160);
    RgbImage img = textured(200, 160);
    const RgbImage clean = img;
    for (std::size_t y = 72; y < 88; ++y)
        for (std::size_t x = 92; x < 108; ++x) img(x, y) = Rgb{0.0f, 0.0f, 0.0f};
    const RgbImage marked = img;
    RgbImage with_offset = img;
    const Spot fill = circle(SpotMode::Fill, 0.5, 0.5, 14.0 / 200.0, std::nullopt, 0.0);
    Spot fill_offset = fill;
    fill_offset.source_offset = Point{0.3, 0.1};
    spots::apply(img, {fill}, plan, 200.0);
    spots::apply(with_offset, {fill_offset}, plan, 200.0);
    EXPECT_TRUE(same_pixels(img, with_offset));
    // The hole takes colours found in its box, none of the blemish's black.
    float lo = 1.0f, hi = 0.0f;
    for (std::size_t y = 38; y < 122; ++y) {
        for (std::size_t x = 58; x < 142; ++x) {
            if (std::hypot(x + 0.5 - 100.0, y + 0.5 - 80.0) < 14.0) continue;
            lo = std::min(lo, clean(x, y).g);
            hi = std::max(hi, clean(x, y).g);
        }
    }
    for (std::size_t y = 72; y < 88; ++y) {
        for (std::size_t x = 92; x < 108; ++x) {
            EXPECT_GE(img(x, y).g, lo - 1e-6f) << x << ", " << y;
            EXPECT_LE(img(x, y).g, hi + 1e-6f) << x << ", " << y;
        }
    }
    for (std::size_t y = 0; y < 160; ++y)
        for (std::size_t x = 0; x < 200; ++x)
            if (std::hypot(x + 0.5 - 100.0, y + 0.5 - 80.0) >= 14.0) ASSERT_EQ(img(x, y), marked(x, y)) << x << ", " << y;
}

TEST(SpotApply, SpotsWithoutPointsOrOutsideThePictureChangeNothing) {
    const Plan plan = whole_picture_plan(100, 80);
    const RgbImage start = textured(100, 80);
    Spot empty = circle(SpotMode::Heal, 0.5, 0.5, 0.05, Point{0.1, 0});
    empty.points.clear();
    const Spot outside = circle(SpotMode::Clone, 3.0, -2.0, 0.05, Point{0.1, 0});
    Spot undefined = circle(SpotMode::Heal, std::numeric_limits<double>::quiet_NaN(), 0.5, 0.05, Point{0.1, 0});
    RgbImage img = start;
    spots::apply(img, {empty, outside, undefined}, plan, 100.0);
    EXPECT_TRUE(same_pixels(img, start));
}

// Strokes for comparing the grid with the full scan.
std::vector<spots::PointF> stroke(const char* kind, std::size_t n) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> step(-3.0f, 3.0f);
    std::vector<spots::PointF> out;
    spots::PointF p{150.0f, 150.0f};
    for (std::size_t i = 0; i < n; ++i) {
        if (std::string_view(kind) == "walk") {
            p = {p.x + step(rng), p.y + step(rng)};
        } else if (std::string_view(kind) == "line") {
            p = {20.0f + 260.0f * static_cast<float>(i) / static_cast<float>(n), 150.0f + 0.37f * static_cast<float>(i % 7)};
        } else if (std::string_view(kind) == "cluster") {
            p = {150.0f + 0.01f * step(rng), 150.0f + 0.01f * step(rng)};
        } else {  // scattered far apart: the cells have to grow
            p = {step(rng) * 1e5f, step(rng) * 1e5f};
        }
        out.push_back(p);
    }
    return out;
}

TEST(SpotDistance, TheGridAgreesWithTheFullScanWithinTheRadius) {
    for (const char* kind : {"walk", "line", "cluster", "scattered"}) {
        for (const float r : {1.0f, 6.5f, 31.0f}) {
            SCOPED_TRACE(::testing::Message() << kind << " r " << r);
            const auto points = stroke(kind, 5000);
            const spots::NearestGrid grid(points, r);
            const float ri = 0.6f * r;
            for (int y = 0; y < 300; y += 1) {
                for (int x = 0; x < 300; x += 3) {
                    const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                    const float scan = spots::nearest_by_scan(points, px, py);
                    const float near = grid.nearest(px, py);
                    if (scan < r) {
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(near), std::bit_cast<std::uint32_t>(scan)) << x << ", " << y;
                    } else {
                        ASSERT_GE(near, r) << x << ", " << y;
                    }
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(spots::spot_weight(near, r, ri, 1.0f)),
                              std::bit_cast<std::uint32_t>(spots::spot_weight(scan, r, ri, 1.0f)));
                }
            }
        }
    }
}

// Spots of every mode, a brush stroke among them.
std::vector<Spot> mixed_spots() {
    Spot brush = circle(SpotMode::Heal, 0.2, 0.3, 0.012, Point{0.0, 0.15});
    for (int i = 1; i < 400; ++i) brush.points.push_back({0.2 + 0.0008 * i, 0.3 + 0.0003 * i});
    return {circle(SpotMode::Heal, 0.6, 0.5, 0.03, Point{0.12, 0.02}),
            circle(SpotMode::Clone, 0.3, 0.7, 0.02, Point{-0.1, -0.05}, 20.0, 80.0),
            circle(SpotMode::Fill, 0.75, 0.25, 0.025, std::nullopt),
            circle(SpotMode::Remove, 0.45, 0.45, 0.02, std::nullopt),
            brush};
}

TEST(SpotApply, SpotsRenderedTogetherGiveWhatOneByOneGives) {
    // Spots apart from each other render at the same time; those that read or write each
    // other's pixels in list order. Either way the picture is the one of applying them one
    // after another.
    const Plan plan = whole_picture_plan(360, 240);
    const RgbImage start = textured(360, 240);
    std::vector<Spot> list = mixed_spots();
    for (int i = 0; i < 24; ++i) {
        const double x = 0.05 + 0.037 * i, y = 0.1 + 0.033 * (i % 7);
        const auto mode = i % 3 == 0 ? SpotMode::Heal : (i % 3 == 1 ? SpotMode::Clone : SpotMode::Remove);
        // Every fourth spot without a source, every fifth copying from its predecessor's place.
        std::optional<Point> offset = Point{0.03 * ((i % 5) - 2), -0.04};
        if (i % 4 == 3) offset.reset();
        if (i % 5 == 4) offset = Point{-0.037, -0.033};
        list.push_back(circle(mode, x, y, 0.01 + 0.002 * (i % 4), offset));
    }
    RgbImage together = start, one_by_one = start;
    spots::apply(together, list, plan, 360.0);
    for (const Spot& s : list) spots::apply(one_by_one, {s}, plan, 360.0);
    EXPECT_TRUE(same_pixels(together, one_by_one));
}

TEST(SpotApply, TheSameOnOneThreadAndOnEight) {
    const Plan plan = whole_picture_plan(360, 240);
    const RgbImage start = textured(360, 240);
    const auto spots_list = mixed_spots();
    RgbImage one = start, eight = start;
    tbb::task_arena(1).execute([&] { spots::apply(one, spots_list, plan, 360.0); });
    tbb::task_arena(8).execute([&] { spots::apply(eight, spots_list, plan, 360.0); });
    EXPECT_TRUE(same_pixels(one, eight));
    EXPECT_FALSE(same_pixels(one, start));
}

}  // namespace
