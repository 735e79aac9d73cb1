// Bundle adjustment by hand: which inliers become observations, the residual's parts, the
// anchor and the focal floor, the ends of the iteration, and the same bits on any number of
// threads.

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <random>

#include "pano_tools.h"

namespace merge_pano_bundle {
namespace {

using namespace pano_test;

const Mat3 IDENTITY{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

cam::PairMatch pair_with(std::size_t i, std::size_t j, std::size_t fine, std::size_t coarse) {
    cam::PairMatch p;
    p.i = i;
    p.j = j;
    for (std::size_t t = 0; t < fine + coarse; ++t) {
        p.inliers.push_back({Point{static_cast<double>(t), 0}, Point{0, static_cast<double>(t)}});
        p.levels.push_back(t < fine ? static_cast<std::uint8_t>(t % 2) : static_cast<std::uint8_t>(2 + t % 2));
    }
    return p;
}

TEST(PanoBundle, ObservationSampling) {
    struct Case {
        const char* what;
        std::size_t fine, coarse;
        std::vector<double> taken;  // first coordinates of the observations' pa
    };
    auto upto = [](std::size_t n, std::size_t step) {
        std::vector<double> v;
        for (std::size_t t = 0; t < n; t += step) v.push_back(static_cast<double>(t));
        return v;
    };
    const Case cases[] = {
        {"119 fine: all of them", 119, 0, upto(119, 1)},
        {"120 fine: every second", 120, 0, upto(120, 2)},
        {"15 fine of 40: all 40", 15, 25, upto(40, 1)},
        {"16 fine: coarse levels left out", 16, 30, upto(16, 1)},
        {"no inliers", 0, 0, {}},
    };
    const cam::Cameras cameras{camera(1000, IDENTITY, 100, 100), camera(1000, IDENTITY, 100, 100)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector pairs{pair_with(0, 1, c.fine, c.coarse)};
        std::vector<double> got;
        for (const auto& o : cam::observations(cameras, pairs, 60)) {
            EXPECT_EQ(o.i, 0u);
            EXPECT_EQ(o.j, 1u);
            EXPECT_EQ(o.pb.y, o.pa.x);
            got.push_back(o.pa.x);
        }
        EXPECT_EQ(got, c.taken);
    }
    // A pair touching a frame without a camera adds nothing; a cap of 0 counts as 1.
    const std::vector pairs{pair_with(0, 1, 20, 0), pair_with(1, 2, 20, 0)};
    EXPECT_EQ(cam::observations(cam::Cameras{cameras[0], cameras[1], std::nullopt}, pairs, 60).size(), 20u);
    EXPECT_EQ(cam::observations(cameras, pairs, 0), cam::observations(cameras, pairs, 1));
    EXPECT_EQ(cam::observations(cameras, pairs, 0).size(), 1u);
}

TEST(PanoBundle, ResidualCases) {
    const Camera a = camera(1024, IDENTITY, 1000, 800);
    EXPECT_EQ(cam::residual(a, a, {700, 300}, {700, 300}), (std::array<double, 4>{0, 0, 0, 0}));
    // b looks the other way: what it sees lies behind a, and a's view behind b.
    const Camera back = camera(1024, about_y(180), 1000, 800);
    EXPECT_EQ(cam::residual(a, back, {700, 300}, {600, 500}), (std::array<double, 4>{1000, 1000, 1000, 1000}));
    // b turned a little: pb shows in a where b's turn puts it.
    const Camera b = camera(1000, about_y(5), 1000, 800);
    const Point pa{650, 420};
    const Point pb = between(a, b).apply(pa.x, pa.y);
    const auto r = cam::residual(a, b, {pa.x + 3, pa.y - 2}, pb);
    EXPECT_NEAR(r[0], -3, 1e-9);
    EXPECT_NEAR(r[1], 2, 1e-9);
    EXPECT_NE(r[2], 0);
}

// Cameras of a level pan that see the same random directions, with the pairs' inliers.
struct Scene {
    cam::Cameras truth;
    std::vector<cam::PairMatch> pairs;
};

Scene pan_scene(std::size_t frames, double noise) {
    Scene s;
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(-1, 1);
    std::normal_distribution<double> jitter(0, noise);
    for (std::size_t k = 0; k < frames; ++k)
        s.truth.push_back(camera(1400 + 20.0 * static_cast<double>(k), mul(about_x(k % 2 ? 3 : -3), about_y(18.0 * k)), 1200, 900));
    for (std::size_t k = 0; k + 1 < frames; ++k) {
        cam::PairMatch p;
        p.i = k;
        p.j = k + 1;
        const Camera& a = *s.truth[k];
        const Camera& b = *s.truth[k + 1];
        p.homography = between(a, b);
        for (int t = 0; t < 80; ++t) {
            const Point pa{900 + 280 * u(rng), 450 + 420 * u(rng)};
            const Point pb = p.homography.apply(pa.x, pa.y);
            p.inliers.push_back({Point{pa.x + jitter(rng), pa.y + jitter(rng)}, Point{pb.x + jitter(rng), pb.y + jitter(rng)}});
            p.levels.push_back(0);
        }
        s.pairs.push_back(std::move(p));
    }
    return s;
}

cam::Cameras perturbed(const cam::Cameras& truth, std::size_t keep) {
    cam::Cameras start = truth;
    for (std::size_t k = 0; k < start.size(); ++k) {
        if (!start[k] || k == keep) continue;
        start[k]->rotation = mul(about_z(0.6), mul(about_y(0.8 * (k % 2 ? 1 : -1)), start[k]->rotation));
        start[k]->focal *= 1.04;
    }
    return start;
}

TEST(PanoBundle, RefinesAndKeepsTheAnchor) {
    const auto scene = pan_scene(4, 0.2);
    const auto start = perturbed(scene.truth, 1);
    const auto got = cam::bundle_adjust(start, scene.pairs, 1, 60);
    ASSERT_EQ(got.cameras.size(), 4u);
    EXPECT_EQ(got.cameras[1]->rotation, start[1]->rotation) << "the anchor's rotation is held, bit for bit";
    EXPECT_NE(got.cameras[1]->focal, start[1]->focal);
    EXPECT_GE(got.iterations, 2u);
    EXPECT_LE(got.iterations, 100u);
    EXPECT_GT(got.rms_before, 5.0);
    EXPECT_LT(got.rms_after, 0.5);
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_LT(angle_between(mul(got.cameras[k]->rotation, transposed(got.cameras[1]->rotation)),
                                mul(scene.truth[k]->rotation, transposed(scene.truth[1]->rotation))),
                  0.01);
        EXPECT_NEAR(got.cameras[k]->focal / scene.truth[k]->focal, 1.0, 2e-3);
    }
}

TEST(PanoBundle, AbsentAnchorFixesNoRotation) {
    const auto scene = pan_scene(3, 0.0);
    auto start = perturbed(scene.truth, 0);
    start.insert(start.begin(), std::nullopt);  // frame 0 has no camera, the others shift up
    std::vector<cam::PairMatch> pairs = scene.pairs;
    for (auto& p : pairs) {
        ++p.i;
        ++p.j;
    }
    const auto got = cam::bundle_adjust(start, pairs, 0, 60);
    EXPECT_FALSE(got.cameras[0]);
    EXPECT_LT(got.rms_after, got.rms_before / 100);
    EXPECT_NE(got.cameras[1]->rotation, start[1]->rotation);
}

TEST(PanoBundle, EndsWithoutAStep) {
    struct Case {
        const char* what;
        bool with_points;
    };
    // Exact in doubles: a power-of-two focal length, whole-pixel offsets, no turn.
    const cam::Cameras same{camera(1024, IDENTITY, 1000, 800), camera(1024, IDENTITY, 1000, 800)};
    for (const Case c : {Case{"zero residuals", true}, Case{"no observations", false}}) {
        SCOPED_TRACE(c.what);
        cam::PairMatch p;
        p.j = 1;
        if (c.with_points)
            for (int t = 0; t < 30; ++t) {
                const Point q{500.0 + 8 * t, 400.0 - 4 * t};
                p.inliers.push_back({q, q});
                p.levels.push_back(0);
            }
        const std::vector pairs{p};
        const auto got = cam::bundle_adjust(same, pairs, 0, 60);
        EXPECT_EQ(got.cameras, same);
        EXPECT_EQ(got.iterations, 1u);
        EXPECT_EQ(got.rms_before, 0);
        EXPECT_EQ(got.rms_after, 0);
    }
}

TEST(PanoBundle, FocalFloor) {
    // pa twice as far from the centre as pb: the cost falls with a's focal length over b's,
    // and the first step would take b's below one pixel.
    const cam::Cameras start{camera(1, IDENTITY, 100, 100), camera(1, IDENTITY, 100, 100)};
    cam::PairMatch p;
    p.j = 1;
    for (int t = 0; t < 20; ++t) {
        const double dx = 2 + t % 5, dy = -3 + t % 7;
        p.inliers.push_back({Point{50 + 2 * dx, 50 + 2 * dy}, Point{50 + dx, 50 + dy}});
        p.levels.push_back(0);
    }
    const std::vector pairs{p};
    const auto got = cam::bundle_adjust(start, pairs, 0, 60);
    EXPECT_GE(got.cameras[0]->focal, 1.0);
    // Without the floor the first step alone would take it to about 0.7.
    EXPECT_GE(got.cameras[1]->focal, 1.0);
    EXPECT_NEAR(got.cameras[1]->focal, 1.0, 1e-9);
    EXPECT_NEAR(got.cameras[0]->focal / got.cameras[1]->focal, 2.0, 1e-6);
    EXPECT_LT(got.rms_after, got.rms_before);
}

TEST(PanoBundle, SameBitsOnAnyNumberOfThreads) {
    const auto scene = pan_scene(6, 0.3);
    const auto start = perturbed(scene.truth, 0);
    std::vector<cam::Adjusted> runs;
    for (const int threads : {1, 8, 3}) {
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        runs.push_back(cam::bundle_adjust(start, scene.pairs, 0, 60));
    }
    for (std::size_t k = 1; k < runs.size(); ++k) {
        EXPECT_EQ(runs[k].cameras, runs[0].cameras);
        EXPECT_EQ(runs[k].rms_after, runs[0].rms_after);
        EXPECT_EQ(runs[k].iterations, runs[0].iterations);
    }
}

}  // namespace
}  // namespace merge_pano_bundle
