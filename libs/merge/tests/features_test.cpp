// Corner features by hand: the pyramid's levels, the size gates, flat images, plateau maxima,
// the descriptor grid leaving the level, level coordinates, the budget and the order of the
// output, bilinear samples, and the same answer on one thread and on eight.

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "tools.h"
#include "zorva/merge/feature_steps.h"
#include "zorva/merge/features.h"
#include "zorva/raster/blur.h"

namespace merge_features {
namespace {

namespace ft = zorva::merge::features;
namespace st = zorva::merge::features::steps;
using zorva::raster::Plane;

// A checkerboard of 12-pixel squares, a slow ramp and a little hashed noise: corners at every
// junction, all of slightly different strength.
Plane textured(std::size_t w, std::size_t h, std::size_t square = 12) {
    return Plane::from_fn(w, h, [square](std::size_t x, std::size_t y) {
        const float checker = ((x / square + y / square) % 2 == 0) ? 0.2f : 0.8f;
        const std::uint32_t hash = static_cast<std::uint32_t>(x * 73856093u ^ y * 19349663u) % 1000u;
        return checker + 0.0002f * static_cast<float>(x + 2 * y) + 0.00002f * static_cast<float>(hash);
    });
}

TEST(Features, PyramidLevels) {
    const struct {
        std::size_t w, h;
        std::vector<std::pair<std::size_t, std::size_t>> levels;
    } cases[] = {
        {96, 96, {{96, 96}, {48, 48}}},
        {400, 300, {{400, 300}, {200, 150}, {100, 75}}},
        {800, 600, {{800, 600}, {400, 300}, {200, 150}, {100, 75}}},
        {1000, 95, {{1000, 95}}},
        {193, 97, {{193, 97}, {97, 49}}},  // odd sides round up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const auto levels = st::pyramid(textured(c.w, c.h));
        ASSERT_EQ(levels.size(), c.levels.size());
        for (std::size_t l = 0; l < levels.size(); ++l) {
            EXPECT_EQ(levels[l].width(), c.levels[l].first) << l;
            EXPECT_EQ(levels[l].height(), c.levels[l].second) << l;
        }
    }
}

TEST(Features, SmallAndFlatImagesHaveNone) {
    // Under 24 on a side no search runs; up to 44 the 22-pixel margin leaves nothing to scan.
    const std::pair<std::size_t, std::size_t> small[] = {{23, 300}, {300, 23}, {24, 300}, {300, 44}, {44, 44}};
    for (const auto& [w, h] : small) EXPECT_TRUE(ft::detect(textured(w, h), 100).empty()) << w << " x " << h;
    EXPECT_FALSE(ft::detect(textured(300, 200), 100).empty()) << "the same texture at a size that is searched";

    const Plane flat = Plane::filled(200, 150, 0.5f);
    const Plane r = st::harris(flat);
    for (const float v : r.pixels()) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(st::threshold(r), 1e-7f);
    EXPECT_TRUE(ft::detect(flat, 100).empty());
    EXPECT_TRUE(ft::detect(Plane{}, 100).empty());
}

TEST(Features, ThresholdIsOnePercentOfTheTopHalfPercentOfEverySeventhValue) {
    // 1400 values, 200 sampled (0, 7, 14, ...): the sample's second largest counts (200 / 200 = 1).
    Plane r = Plane::zeroed(1400, 1);
    for (std::size_t i = 0; i < 1400; ++i) r(i, 0) = static_cast<float>(i % 7 == 0 ? i : 100000);
    EXPECT_EQ(st::threshold(r), 0.01f * 1386.0f);
    // A single value is its own sample; tiny responses fall back to the floor.
    EXPECT_EQ(st::threshold(Plane::filled(1, 1, 50.0f)), 0.5f);
    EXPECT_EQ(st::threshold(Plane::filled(10, 10, 1e-9f)), 1e-7f);
}

TEST(Features, LocalMaximaOnPlateausAndAtTheMargin) {
    const struct {
        const char* name;
        std::vector<std::pair<std::size_t, std::size_t>> peaks;  // equal responses of 1
        std::vector<st::Candidate> found;
    } cases[] = {
        // The left one of two in a row; the parabola through 0, 1, 1 puts it half a pixel right.
        {"row_pair", {{30, 30}, {31, 30}}, {{31.0f, 30.5f, 1.0f}}},
        {"column_pair", {{30, 30}, {30, 31}}, {{30.5f, 31.0f, 1.0f}}},
        {"diagonal_pair", {{30, 30}, {31, 31}}, {{30.5f, 30.5f, 1.0f}}},
        {"lone_peak", {{25, 37}}, {{25.5f, 37.5f, 1.0f}}},
        {"inside_the_margin", {{21, 30}, {30, 22}, {38, 30}}, {{30.5f, 22.5f, 1.0f}}},  // 60 wide: x < 38
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Plane r = Plane::zeroed(60, 60);
        for (const auto& [x, y] : c.peaks) r(x, y) = 1.0f;
        EXPECT_EQ(st::local_maxima(r, 0.5f), c.found);
        EXPECT_TRUE(st::local_maxima(r, 1.0f).empty()) << "the response must exceed the threshold";
    }
    // Candidates come row by row, each row left to right.
    Plane r = Plane::zeroed(80, 80);
    r(50, 30) = 2.0f;
    r(25, 30) = 3.0f;
    r(30, 25) = 1.0f;
    const auto found = st::local_maxima(r, 0.5f);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].response, 1.0f);
    EXPECT_EQ(found[1].response, 3.0f);
    EXPECT_EQ(found[2].response, 2.0f);
    // Places after the last whole group of eight (63 wide: x in [22, 41) is two groups and
    // three more) are tested alike: of a pair there, the left one stays.
    Plane tail = Plane::zeroed(63, 60);
    tail(39, 30) = tail(40, 30) = 1.0f;
    tail(24, 35) = 1.0f;
    EXPECT_EQ(st::local_maxima(tail, 0.5f), (std::vector<st::Candidate>{{40.0f, 30.5f, 1.0f}, {24.5f, 35.5f, 1.0f}}));
}

TEST(Features, DescriptorGridAtTheBorder) {
    const Plane p = textured(200, 200);
    // Angle 0: the grid spans x from 5 to 40. A quarter turn less an eighth reaches 22.5 - 24.75.
    const auto kept = st::sample_descriptor(p, 22.5f, 100.5f, 0.0f);
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)[0 * 8 + 0] != (*kept)[0 * 8 + 1], true);
    EXPECT_FALSE(st::sample_descriptor(p, 22.5f, 100.5f, std::numbers::pi_v<float> / 4));
    EXPECT_FALSE(st::sample_descriptor(p, 17.9f, 100.5f, 0.0f)) << "column 0 at x = 0.4";
    EXPECT_TRUE(st::sample_descriptor(p, 18.0f, 100.5f, 0.0f)) << "column 0 at x = 0.5 exactly";
    EXPECT_FALSE(st::sample_descriptor(Plane::filled(200, 200, 0.3f), 100.5f, 100.5f, 0.0f)) << "a flat patch";

    // Columns follow the angle: a patch turned a quarter reads the columns of the unturned one
    // as its rows. On a horizontal ramp the unturned descriptor rises along each row.
    const Plane ramp = Plane::from_fn(200, 200, [](std::size_t x, std::size_t) { return 0.01f * static_cast<float>(x); });
    const auto along = st::sample_descriptor(ramp, 100.5f, 100.5f, 0.0f);
    const auto across = st::sample_descriptor(ramp, 100.5f, 100.5f, std::numbers::pi_v<float> / 2);
    ASSERT_TRUE(along && across);
    for (int i = 0; i < 8; ++i) {
        EXPECT_LT((*along)[8 * i], (*along)[8 * i + 7]) << i;
        EXPECT_NEAR((*across)[8 * i], (*across)[8 * i + 7], 1e-4) << i;
        EXPECT_GT((*across)[i], (*across)[56 + i]) << i;  // rows run against x
    }
}

// The descriptor's samples are those of features::bilinear at the grid's positions, bit for
// bit, normalised as the patch is: at random places and angles, and with grids whose last
// column or row lies on the band's far edge. There the neighbour to the right or below weighs
// 0 but is still read: it must be the clamped one, not the next row's first pixel, which the
// plane's first column (never sampled by those grids) makes NaN.
TEST(Features, DescriptorIsTheBilinearSamplesNormalised) {
    const float w = 61, h = 47;
    const Plane plain = textured(61, 47, 5);
    Plane edged = plain;
    for (std::size_t y = 0; y < 47; ++y) edged(0, y) = NAN;
    struct Case {
        float cx, cy, angle;
        bool edge = false;
    };
    std::vector<Case> cases{{w - 18.0f, h - 18.0f, 0.0f, true},
                            {w - 18.0f, 23.25f, 0.0f, true},
                            {w - 18.0f, 20.5f, std::numbers::pi_v<float>, true},
                            {30.0f, h - 18.0f, std::numbers::pi_v<float> / 2, true},
                            {18.0f, 18.0f, 0.0f}};
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> x(17.0f, w - 17.0f), y(17.0f, h - 17.0f), turn(-3.2f, 3.2f);
    for (int k = 0; k < 300; ++k) cases.push_back({x(rng), y(rng), turn(rng)});
    std::size_t kept = 0;
    for (const Case& c : cases) {
        const Plane& img = c.edge ? edged : plain;
        const float cs = std::cos(c.angle), sn = std::sin(c.angle);
        ft::Descriptor want{};
        bool inside = true;
        for (int i = 0; i < 8 && inside; ++i)
            for (int j = 0; j < 8 && inside; ++j) {
                const float u = 5.0f * (static_cast<float>(i) - 3.5f), v = 5.0f * (static_cast<float>(j) - 3.5f);
                const float X = c.cx + cs * v - sn * u, Y = c.cy + sn * v + cs * u;
                inside = X >= 0.5f && X <= w - 0.5f && Y >= 0.5f && Y <= h - 0.5f;
                want[static_cast<std::size_t>(8 * i + j)] = ft::bilinear(img, X, Y);
            }
        const auto got = st::sample_descriptor(img, c.cx, c.cy, c.angle);
        ASSERT_EQ(got.has_value(), inside) << c.cx << ", " << c.cy << " at " << c.angle;
        if (!inside) continue;
        ++kept;
        float sum = 0, squares = 0;
        for (const float v : want) sum += v;
        const float mean = sum / 64.0f;
        for (const float v : want) squares += (v - mean) * (v - mean);
        const float inv = 1.0f / std::sqrt(squares / 64.0f);
        for (float& v : want) v = (v - mean) * inv;
        EXPECT_EQ(*got, want) << c.cx << ", " << c.cy << " at " << c.angle;
    }
    EXPECT_GT(kept, 50u);
}

TEST(Features, DescriptorsAreNormalised) {
    const auto f = ft::detect(textured(400, 300), 300);
    ASSERT_FALSE(f.empty());
    ASSERT_EQ(f.keypoints.size(), f.descriptors.size());
    for (const auto& d : f.descriptors) ASSERT_TRUE(merge_test::normalised(d));
}

TEST(Features, KeypointsAreInLevelZeroPixels) {
    const Plane level = textured(100, 100, 9);
    const st::Candidate c{30.5f, 40.25f, 5.0f};
    const auto f = st::describe(level, std::span(&c, 1), 2);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f.keypoints[0].x, 122.0f);
    EXPECT_EQ(f.keypoints[0].y, 161.0f);
    EXPECT_EQ(f.keypoints[0].level, 2);
    EXPECT_EQ(f.keypoints[0].response, 5.0f);
    // The descriptor is sampled on the level itself, at the unscaled position.
    const auto d = st::sample_descriptor(zorva::raster::gaussian(level, 2.5f), 30.5f, 40.25f, f.keypoints[0].angle);
    ASSERT_TRUE(d);
    EXPECT_EQ(f.descriptors[0], *d);
}

TEST(Features, Budget) {
    const Plane img = textured(400, 300);
    EXPECT_TRUE(ft::detect(img, 0).empty());
    const auto all = ft::detect(img, 100000);
    ASSERT_GT(all.size(), 20u);
    for (const std::size_t budget : {std::size_t{1}, std::size_t{7}, std::size_t{20}}) {
        EXPECT_EQ(ft::detect(img, budget).size(), budget) << budget;
    }
}

// The squared suppression radius of `k` among the first `n` of the strongest-first list.
double radius_of(const ft::Keypoint& k, const std::vector<ft::Keypoint>& list, std::size_t n) {
    double best = INFINITY;
    for (std::size_t j = 0; j < n && 0.9f * list[j].response > k.response; ++j)
        best = std::min(best, std::pow(k.x - list[j].x, 2.0) + std::pow(k.y - list[j].y, 2.0));
    return best;
}

TEST(Features, OutputOrderWithAndWithoutSuppression) {
    const Plane img = textured(400, 300);
    const auto all = ft::detect(img, 100000);  // no suppression: strongest first
    for (std::size_t k = 1; k < all.size(); ++k) ASSERT_GE(all.keypoints[k - 1].response, all.keypoints[k].response) << k;

    const std::size_t budget = 12;
    const std::size_t cap = std::min<std::size_t>(all.size(), 8 * budget > 64 ? 8 * budget : 64);
    ASSERT_GT(all.size(), budget);
    const auto spread = ft::detect(img, budget);
    ASSERT_EQ(spread.size(), budget);
    EXPECT_EQ(spread.keypoints[0], all.keypoints[0]) << "the strongest has no stronger neighbour";
    double last = INFINITY;
    for (std::size_t k = 0; k < budget; ++k) {
        const auto& kp = spread.keypoints[k];
        const double r = radius_of(kp, all.keypoints, cap);
        EXPECT_LE(r, last) << k;
        last = r;
        // Each kept keypoint keeps its own descriptor.
        std::size_t at = 0;
        while (at < all.size() && !(all.keypoints[at] == kp)) ++at;
        ASSERT_LT(at, all.size());
        EXPECT_EQ(spread.descriptors[k], all.descriptors[at]);
    }
}

TEST(Features, SuppressionByHand) {
    // B is not suppressed by A (0.9 × 10 is not above 9.5), so both have an infinite radius and
    // keep their order; D lies 20 px from A, C 9 px from B.
    const std::vector<ft::Keypoint> list{
        {0, 0, 0, 10.0f, 0}, {1, 0, 0, 9.5f, 0}, {10, 0, 0, 5.0f, 0}, {0, 20, 0, 1.0f, 0}};
    EXPECT_EQ(st::anms(list, 3), (std::vector<std::size_t>{0, 1, 3}));
    EXPECT_EQ(st::anms(list, 10), (std::vector<std::size_t>{0, 1, 3, 2}));
    EXPECT_TRUE(st::anms(list, 0).empty());
}

// The suppression radii of many points, found by a grid search, are exactly those of the plain
// search over every stronger point: spread points, tight clusters with empty space between,
// points on integer positions (cell edges, twins), a single row, and runs of equal responses.
TEST(Features, SuppressionOfManyEqualsThePlainSearch) {
    auto plain = [](const std::vector<ft::Keypoint>& list, std::size_t keep) {
        std::vector<float> radius(list.size(), INFINITY);
        for (std::size_t i = 0; i < list.size(); ++i) {
            for (std::size_t j = 0; j < i && 0.9f * list[j].response > list[i].response; ++j) {
                const float dx = list[i].x - list[j].x, dy = list[i].y - list[j].y;
                radius[i] = std::min(radius[i], dx * dx + dy * dy);
            }
        }
        std::vector<std::size_t> order(list.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return radius[a] > radius[b]; });
        order.resize(std::min(keep, order.size()));
        return order;
    };
    enum class Layout { Spread, Clusters, Integers, Row };
    const struct {
        Layout layout;
        std::size_t n, keep;
        float ties;  // responses are rounded to this step, 0 for none
    } cases[] = {{Layout::Spread, 4000, 500, 0},    {Layout::Clusters, 3000, 400, 0}, {Layout::Integers, 2500, 300, 0.25f},
                 {Layout::Row, 1500, 1000, 0},      {Layout::Spread, 9600, 1200, 0.5f}};
    std::mt19937 rng(5);
    for (const auto& c : cases) {
        std::uniform_real_distribution<float> across(0.0f, 6000.0f), near(-4.0f, 4.0f);
        std::vector<ft::Keypoint> list(c.n);
        float response = 100.0f;
        for (std::size_t i = 0; i < c.n; ++i) {
            ft::Keypoint& k = list[i];
            switch (c.layout) {
                case Layout::Spread: k.x = across(rng), k.y = across(rng) * 0.66f; break;
                case Layout::Clusters: k.x = 500.0f * static_cast<float>(i % 5) + near(rng), k.y = 900.0f * static_cast<float>(i % 3) + near(rng); break;
                case Layout::Integers: k.x = std::floor(across(rng) / 60.0f), k.y = std::floor(across(rng) / 90.0f); break;
                case Layout::Row: k.x = across(rng), k.y = 17.0f; break;
            }
            response *= 0.9995f;
            k.response = c.ties > 0 ? std::round(response / c.ties) * c.ties : response;
        }
        EXPECT_EQ(st::anms(list, c.keep), plain(list, c.keep)) << static_cast<int>(c.layout) << " " << c.n;
    }
}

// detect as the steps read in order: every level's candidates described, the levels joined,
// ranked by response (stably), capped at 8 × the budget (at least 64), then suppressed.
ft::Features by_every_step(const Plane& image, std::size_t max_features) {
    std::vector<ft::Keypoint> keypoints;
    std::vector<ft::Descriptor> descriptors;
    const auto levels = st::pyramid(image);
    for (std::size_t l = 0; l < levels.size(); ++l) {
        if (levels[l].width() < 24 || levels[l].height() < 24) continue;
        const Plane response = st::harris(levels[l]);
        const auto candidates = st::local_maxima(response, st::threshold(response));
        const auto f = st::describe(levels[l], candidates, static_cast<std::uint8_t>(l));
        keypoints.insert(keypoints.end(), f.keypoints.begin(), f.keypoints.end());
        descriptors.insert(descriptors.end(), f.descriptors.begin(), f.descriptors.end());
    }
    std::vector<std::size_t> order(keypoints.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keypoints[a].response > keypoints[b].response; });
    order.resize(std::min(order.size(), std::max<std::size_t>(8 * max_features, 64)));
    std::vector<ft::Keypoint> sorted;
    for (const std::size_t i : order) sorted.push_back(keypoints[i]);
    std::vector<std::size_t> kept(sorted.size());
    for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = i;
    if (sorted.size() > max_features) kept = st::anms(sorted, max_features);
    ft::Features out;
    for (const std::size_t k : kept) {
        out.keypoints.push_back(keypoints[order[k]]);
        out.descriptors.push_back(descriptors[order[k]]);
    }
    return out;
}

// Describing the strongest candidates first, only until the cap is full, gives what describing
// them all gives: budgets whose cap is and is not reached, corners near the borders whose grid
// leaves the level (dropped among the strongest), one to four levels.
TEST(Features, DetectEqualsDescribingEveryCandidate) {
    const struct {
        std::size_t w, h, square, budget;
    } cases[] = {{300, 200, 12, 0},  {300, 200, 12, 5},   {300, 200, 12, 100}, {300, 200, 12, 5000},
                 {800, 600, 9, 40},  {800, 600, 9, 1200}, {193, 97, 7, 3},     {1000, 95, 12, 30},
                 {640, 480, 31, 8},  {96, 96, 5, 2},      {300, 200, 24, 5},   {1000, 95, 24, 5},
                 {300, 200, 12, 20}, {300, 200, 24, 12},  {1000, 95, 24, 10},  {1000, 95, 12, 25}};
    for (const auto& c : cases) {
        // Squares of random contrast, so that the suppression radii are finite.
        // The left third is finer and stronger: its corners fill the cap, and the weaker ones to
        // the right, far from them, would have the largest suppression radii if kept.
        const Plane image = Plane::from_fn(c.w, c.h, [&](std::size_t x, std::size_t y) {
            const bool left = x < c.w / 3;
            const std::size_t side = left ? std::max<std::size_t>(c.square / 2, 4) : 3 * c.square;
            const std::size_t sx = x / side, sy = y / side;
            const float spread = 0.001f * static_cast<float>((sx * 2654435761u ^ sy * 40503u) % 1000u);
            const float contrast = left ? 0.05f + 0.4f * spread : 0.005f + 0.04f * spread;
            const float sign = (sx + sy) % 2 == 0 ? -1.0f : 1.0f;
            return 0.5f + sign * contrast + 0.00002f * static_cast<float>((x * 73856093u ^ y * 19349663u) % 1000u);
        });
        EXPECT_EQ(ft::detect(image, c.budget), by_every_step(image, c.budget))
            << c.w << " x " << c.h << " squares of " << c.square << ", budget " << c.budget;
    }
}

TEST(Features, Bilinear) {
    const Plane p(2, 2, zorva::raster::PixelVec<float>{1, 2, 3, 4});
    const struct {
        float x, y, value;
    } cases[] = {
        {0.5f, 0.5f, 1},   {-3, -3, 1},     {1.0f, 0.5f, 1.5f}, {1.5f, 0.5f, 2},     {0.5f, 1.0f, 2},
        {1.0f, 1.0f, 2.5f}, {1.5f, 1.5f, 4}, {100, 0.5f, 2},     {0.75f, 0.5f, 1.25f}, {1.25f, 10, 3.75f},
    };
    for (const auto& c : cases) EXPECT_EQ(ft::bilinear(p, c.x, c.y), c.value) << c.x << ", " << c.y;
    EXPECT_EQ(ft::bilinear(Plane::filled(1, 1, 7.0f), 33.0f, -2.0f), 7.0f);
}

TEST(Features, SameOnOneThreadAndOnEight) {
    const Plane img = textured(640, 480);
    std::vector<ft::Features> runs;
    for (const int threads : {1, 8}) {
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        runs.push_back(ft::detect(img, 50));
        runs.push_back(ft::detect(img, 100000));
    }
    EXPECT_EQ(runs[0], runs[2]);
    EXPECT_EQ(runs[1], runs[3]);
}

}  // namespace
}  // namespace merge_features
