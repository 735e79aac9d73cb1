// One fit attempt over synthetic proxies rendered with a known matrix and tone: accepted and
// close to them; the declared colour's use and its pair spread; the holdout line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "camera_block_proxies.h"
#include "rerun_child.h"
#include "zorva/looks/attempt.h"
#include "zorva/looks/chroma.h"
#include "zorva/looks/pairs.h"
#include "zorva/looks/tone_fit.h"

namespace {

namespace cp = zorva::looks;
using zorva::color::Mat3;
using zorva::pipeline::tone::CameraTone;
using zorva::pipeline::tone::ToneMap;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

CameraTone attempt_tone() {
    CameraTone::Knots knots{};
    for (std::size_t k = 0; k < knots.size(); ++k) {
        const float x = 0.0008f * std::pow(1.26f, static_cast<float>(k));
        knots[k] = {x, 0.97f * x / (x + 0.16f)};
    }
    return *CameraTone::make(knots);
}

// Luma-preserving: each column's luma weights sum to the column's own weight.
Mat3 attempt_matrix() {
    Mat3 m{{1.16, -0.12, -0.04, -0.05, 1.04, 0.01, 0.02, -0.1, 1.08}};
    const double w[3] = {0.2627, 0.678, 0.0593};
    for (int c = 0; c < 3; ++c) {
        double s = 0;
        for (int r = 0; r < 3; ++r) s += w[r] * m.at(r, c);
        for (int r = 0; r < 3; ++r) m.m[static_cast<std::size_t>(r * 3 + c)] *= w[c] / s;
    }
    return m;
}

using camera_block_proxies::Proxies;

// 4 x 4 blocks of random colour whose channels spread by up to `tint` around their luma,
// rendered through the matrix and the tone.
Proxies rendered(unsigned seed, double tint, const Mat3& matrix) {
    const auto tm = ToneMap::camera(attempt_tone(), 0, 0, 0);
    return camera_block_proxies::blocks(96, 96, seed, 0.004, 0.9, tint,
                                        [&](const std::array<double, 3>& c) { return cp::displayed(matrix.apply(c), tm); });
}

TEST(CameraAttempt, AcceptsALookCloseToTheRenderingOne) {
    const Proxies p = rendered(1, 0.4, attempt_matrix());
    for (const cp::Attempt attempt : {cp::Attempt{}, cp::Attempt{1, 0, 0, 0}, cp::Attempt{0, 0, 1, 0}}) {
        const auto look = cp::fit_attempt(p.raw, p.preview, std::nullopt, attempt);
        ASSERT_TRUE(look) << int(attempt.conditional) << int(attempt.away_from_edges);
        for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(look->matrix.m[k], attempt_matrix().m[k], 0.01) << k;
        for (float x = 0.004f; x < 0.8f; x *= 1.4f) EXPECT_NEAR(look->tone.apply(x), attempt_tone().apply(x), 0.01) << x;
    }
}

TEST(CameraAttempt, DeclaredColourIsUsedOnlyWhenAskedForAndGiven) {
    // Nearly grey: every preview spreads between 0.005 and 0.05, too little colour for the
    // fitted attempt's pairs but enough for a declared colour's.
    const Proxies grey = rendered(2, 0.03, Mat3::identity());
    const cp::Attempt declared_flag{0, 1, 0, 0};
    EXPECT_FALSE(cp::fit_attempt(grey.raw, grey.preview, std::nullopt, declared_flag));
    EXPECT_FALSE(cp::fit_attempt(grey.raw, grey.preview, std::nullopt, cp::Attempt{}));
    const cp::DeclaredColour identity;
    const auto look = cp::fit_attempt(grey.raw, grey.preview, identity, declared_flag);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->matrix, Mat3::identity());
    EXPECT_FALSE(look->hue_sat);
    // The declared colour without its flag is not used: the matrix is fitted.
    const Proxies coloured = rendered(3, 0.4, attempt_matrix());
    const auto fitted = cp::fit_attempt(coloured.raw, coloured.preview, identity, cp::Attempt{});
    ASSERT_TRUE(fitted);
    EXPECT_NE(fitted->matrix, Mat3::identity());
    // With the flag but no declared colour, the same look as without the flag.
    const auto flagged = cp::fit_attempt(coloured.raw, coloured.preview, std::nullopt, declared_flag);
    ASSERT_TRUE(flagged);
    EXPECT_EQ(flagged->matrix, fitted->matrix);
    EXPECT_EQ(flagged->tone, fitted->tone);
}

// Nearly one hue throughout, on both sides: pairs enough, coloured enough, but the raw colours'
// chromaticities differ by a hundredth of a percent, too little to determine a matrix.
Proxies one_hue() {
    Proxies p = rendered(4, 0.0, Mat3::identity());
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> wobble(-1e-4f, 1e-4f);
    for (auto& px : p.raw.pixels()) px = {px.g * 1.3f * (1 + wobble(rng)), px.g, px.g * 0.7f * (1 + wobble(rng))};
    for (auto& px : p.preview.pixels()) px = {std::min(px.g * 1.3f, 0.97f), px.g, px.g * 0.7f};
    return p;
}

TEST(CameraAttempt, RefusesWithoutAMatrixOrWithoutPairs) {
    const Proxies p = one_hue();
    const auto lists = cp::collect_pairs(p.raw, p.preview, false, false, 0.05f, 3.0f);
    ASSERT_TRUE(lists);
    EXPECT_FALSE(cp::fit_matrix(lists->fit));
    EXPECT_FALSE(cp::fit_attempt(p.raw, p.preview, std::nullopt, cp::Attempt{}));
    // Proxies of different sizes give no pairs.
    const Proxies q = rendered(5, 0.4, attempt_matrix());
    const RgbImage small(8, 8, zorva::raster::PixelVec<Rgb>(64, Rgb{}));
    EXPECT_FALSE(cp::fit_attempt(q.raw, small, std::nullopt, cp::Attempt{}));
}

TEST(CameraAttempt, NoToneFittedWithoutAMatrix) {
    std::size_t tones = 0;
    const cp::AttemptToneFn counted = [&](const auto& model, const auto& raw, const auto& preview, auto list, bool edges,
                                          bool conditional) {
        ++tones;
        return cp::fit_tone_with_shadows(model, raw, preview, list, edges, conditional);
    };
    // No matrix, and so no candidate to fit a tone for.
    const Proxies none = one_hue();
    EXPECT_FALSE(cp::fit_attempt_with(none.raw, none.preview, std::nullopt, cp::Attempt{}, counted));
    EXPECT_EQ(tones, 0u);
    // A fitted matrix gives two candidates, with and without the table; a declared colour one.
    const Proxies p = rendered(7, 0.4, attempt_matrix());
    EXPECT_TRUE(cp::fit_attempt_with(p.raw, p.preview, std::nullopt, cp::Attempt{}, counted));
    EXPECT_EQ(tones, 2u);
    EXPECT_TRUE(cp::fit_attempt_with(p.raw, p.preview, cp::DeclaredColour{attempt_matrix(), std::nullopt},
                                     cp::Attempt{0, 1, 0, 0}, counted));
    EXPECT_EQ(tones, 3u);
}

TEST(CameraAttempt, CandidateChoiceAndAcceptance) {
    // Candidates compete on the gamma error; a tie keeps the earlier one, the table's.
    const cp::CandidateScore table{0.5, 0.2, 300}, same_gamma{0.4, 0.2, 300}, lower_gamma{0.6, 0.19, 300};
    EXPECT_TRUE(cp::beats(table, std::nullopt));
    EXPECT_FALSE(cp::beats(same_gamma, table));
    EXPECT_TRUE(cp::beats(lower_gamma, table));
    // Acceptance on the linear error against the default rendering's.
    struct Row {
        const char* what;
        cp::CandidateScore best;
        double base;
        bool accepted;
    };
    const Row rows[] = {
        {"0.69 x base, small RMS", {0.69, 0, 3000}, 1.0, true},
        {"0.7 x base", {0.7, 0, 3000}, 1.0, false},
        {"0.71 x base, RMS far below 0.1", {0.71, 0, 3000}, 1.0, false},
        {"RMS 0.11, well below base", {0.11 * 0.11, 0, 1}, 1.0, false},
        {"RMS exactly 0.1", {0.1 * 0.1, 0, 1}, 1.0, true},
        {"no channels", {0.0, 0, 0}, 1.0, false},
    };
    for (const Row& r : rows) EXPECT_EQ(cp::good_enough(r.best, r.base), r.accepted) << r.what;
}

TEST(CameraAttempt, ChildRunsAttempts) {
    const Proxies p = rendered(6, 0.4, attempt_matrix());
    (void)cp::fit_attempt(p.raw, p.preview, std::nullopt, cp::Attempt{1, 0, 1, 0});
}

TEST(CameraAttempt, HoldoutLineOnlyWithProfiling) {
    const auto on = zorva_test::rerun_in_child("CameraAttempt.ChildRunsAttempts", {{"ZORVA_PROFILE", "1"}}, 2);
    ASSERT_TRUE(on.ok) << on.text;
    const auto at = on.text.find("[profile] camera look holdout RMS ");
    ASSERT_NE(at, std::string::npos) << on.text;
    const std::string line = on.text.substr(at, on.text.find('\n', at) - at);
    EXPECT_NE(line.find(" channels, away from edges, conditional-median tone)"), std::string::npos) << line;
    const auto off = zorva_test::rerun_in_child("CameraAttempt.ChildRunsAttempts", {{"ZORVA_PROFILE", std::nullopt}}, 2);
    ASSERT_TRUE(off.ok) << off.text;
    EXPECT_EQ(off.text.find("[profile]"), std::string::npos) << off.text;
}

}  // namespace
