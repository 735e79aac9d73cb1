// Which frames overlap: the match and inlier thresholds of a pair on features made to match
// exactly, working-image points carried to frame pixels, and the connected set's ties.

#include <gtest/gtest.h>

#include <random>

#include "pano_tools.h"
#include "zorva/merge/features.h"

namespace merge_pano_pairs {
namespace {

namespace ft = zorva::merge::features;
using namespace pano_test;

// Feature k of the first frame matches feature k of the second only (random descriptors, so
// the ratio test passes at once). The first `inliers` second-frame points are the first
// frame's moved by (30, 10); the others sit far from there, each differently.
std::pair<ft::Features, ft::Features> matching(std::size_t count, std::size_t inliers, std::uint8_t level = 0) {
    // The seed comes from the arguments, so each case has its own points and gets the same ones on
    // each run.
    std::mt19937 rng(static_cast<unsigned>(count * 131 + inliers));
    std::normal_distribution<float> normal;
    std::uniform_real_distribution<float> where(20.0f, 900.0f);
    ft::Features a, b;
    for (std::size_t k = 0; k < count; ++k) {
        ft::Descriptor d;
        for (float& v : d) v = normal(rng);
        const float x = where(rng), y = where(rng) * 0.7f;
        a.keypoints.push_back({x, y, 0, 1, level});
        a.descriptors.push_back(d);
        // The second frame's levels cycle through 0, 1, 2 whatever `level` is, so a test can see
        // which of a pair's two levels is kept.
        ft::Keypoint moved{x + 30, y + 10, 0, 1, static_cast<std::uint8_t>(k % 3)};
        if (k >= inliers) {
            // The offset changes with k, so the outliers don't agree on a shift of their own. For
            // k = 20 it is (-460, +213), since 400 mod 17 is 9, against the inliers' (+30, +10).
            moved.x = x - 200.0f - 13.0f * static_cast<float>(k);
            moved.y = y + 150.0f + 7.0f * static_cast<float>(k * k % 17);
        }
        b.keypoints.push_back(moved);
        // The same descriptor goes in at the same index on both sides. Keypoints and descriptors
        // are parallel lists, so each must grow by one per step.
        b.descriptors.push_back(d);
    }
    return {a, b};
}

TEST(PanoPairs, MatchAndInlierThresholds) {
    struct Case {
        const char* what;
        std::size_t matches, inliers;
        bool accepted;
    };
    // The inlier limit is strict and grows with the matches: for 40 it is 8 + 12 = 20, so 20 fails
    // and 21 passes; for 12 it is 8 + 3.6 = 11.6, so all 12 must be inliers.
    const Case cases[] = {
        {"11 matches are not tried", 11, 11, false},
        {"12 matches are tried", 12, 12, true},
        {"20 inliers of 40 are not more than 8 + 0.3 x 40", 40, 20, false},
        {"21 inliers of 40 are", 40, 21, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [a, b] = matching(c.matches, c.inliers);
        const std::vector<ft::Features> features{a, b};
        const std::vector<double> scales{1.0, 1.0};
        const auto pairs = cam::match_pairs(features, scales);
        ASSERT_EQ(pairs.size(), c.accepted ? 1u : 0u);
        // A rejected pair is left out of the result rather than marked, so there is no pairs[0] to
        // read.
        if (!c.accepted) continue;
        EXPECT_EQ(pairs[0].i, 0u);
        EXPECT_EQ(pairs[0].j, 1u);
        EXPECT_EQ(pairs[0].inliers.size(), c.inliers);
        EXPECT_EQ(pairs[0].levels.size(), c.inliers);
    }
}

TEST(PanoPairs, HalfScaleWorkingImagesGiveFramePixels) {
    auto [a, b] = matching(40, 40, 1);
    // The empty frame still takes up index 0: the pair must come back as (1, 2), positions in this
    // list, not as (0, 1).
    const std::vector<ft::Features> features{ft::Features{}, a, b};  // frame 0 has no features
    const std::vector<double> scales{1.0, 0.5, 0.5};
    const auto pairs = cam::match_pairs(features, scales);
    ASSERT_EQ(pairs.size(), 1u);
    const auto& p = pairs[0];
    EXPECT_EQ(p.i, 1u);
    EXPECT_EQ(p.j, 2u);
    ASSERT_EQ(p.inliers.size(), 40u);
    // All 40 matches are inliers and keep the order of the first frame's keypoints, so inlier t is
    // keypoint t. Dividing by 0.5 is exact in floating point, which allows EXPECT_EQ.
    for (std::size_t t = 0; t < p.inliers.size(); ++t) {
        EXPECT_EQ(p.inliers[t].first.x, static_cast<double>(a.keypoints[t].x) / 0.5);
        EXPECT_EQ(p.inliers[t].second.y, static_cast<double>(b.keypoints[t].y) / 0.5);
        // A match carries the coarser of its two levels: the first frame has level 1 throughout
        // and the second 0, 1, 2, so the results run 1, 1, 2.
        EXPECT_EQ(p.levels[t], std::max<std::uint8_t>(1, b.keypoints[t].level));
    }
    // (30, 10) working pixels are (60, 20) frame pixels.
    const Point q = p.homography.apply(500, 300);
    EXPECT_NEAR(q.x, 560, 1e-4);
    EXPECT_NEAR(q.y, 320, 1e-4);
}

TEST(PanoPairs, NoOrOneFrameGivesNoPairs) {
    EXPECT_TRUE(cam::match_pairs({}, {}).empty());
    const auto [a, b] = matching(40, 40);
    const std::vector<ft::Features> one{a};
    const std::vector<double> scale{1.0};
    // The single frame has 40 features, so it is the lack of a partner that leaves the list empty.
    EXPECT_TRUE(cam::match_pairs(one, scale).empty());
}

TEST(PanoPairs, LargestComponentCases) {
    struct Case {
        const char* what;
        std::size_t frames;
        std::vector<std::pair<std::size_t, std::size_t>> pairs;
        std::vector<std::size_t> expected;
    };
    // Size counts frames, and members are listed in ascending order. On a tie the set with the
    // larger root wins: with no pairs each frame is its own root, so 3 wins among 0 to 3. In the
    // last case (0,4) joins 0-1-2 to 3-4, and frame 5 stays alone.
    const Case cases[] = {
        {"no frames", 0, {}, {}},
        {"one frame", 1, {}, {0}},
        {"no pairs: the last frame wins the tie", 4, {}, {3}},
        {"three beat two", 5, {{0, 1}, {2, 3}, {3, 4}}, {2, 3, 4}},
        {"three beat two, the three first", 5, {{0, 2}, {1, 2}, {3, 4}}, {0, 1, 2}},
        {"equal sizes: roots 1 and 3, so the later", 4, {{0, 1}, {2, 3}}, {2, 3}},
        {"a chain joined through compressed paths", 6, {{0, 1}, {1, 2}, {3, 4}, {0, 4}}, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<cam::PairMatch> pairs;
        // Only i and j are set; homography, inliers and levels stay empty, so the component must
        // follow from the indices alone.
        for (const auto& [i, j] : c.pairs) pairs.push_back({{}, {}, i, j, {}});
        EXPECT_EQ(cam::largest_component(c.frames, pairs), c.expected);
    }
}

}  // namespace
}  // namespace merge_pano_pairs
