// Tone knots from luma pairs (against numpy sorts), their refusals and pooling, the DNG tone
// curve of a fitted tone, and the DNG profile kernel.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include <fmt/format.h>

#include "python_ref.h"
#include "python_session.h"
#include "shared_tools.h"
#include "zorva/looks/look.h"
#include "zorva/looks/tone_fit.h"
#include "zorva/raw/profile.h"
#include "zorva/raw/tone_curve.h"

namespace {

namespace cp = zorva::looks;
using zorva::pipeline::tone::CameraTone;

// Checks that ToneFit::fit turns a list of luma pairs into the 32 knots of a camera tone, in its
// quantile and its conditional mode. Synthetic pairs on known curves go in, and the knots are
// compared with hand-worked values, with a Python reference, or with the curve that made the
// pairs. Lists that cannot give a valid tone must be refused with an empty result, which the first
// test covers for both modes.
constexpr double INF_D = std::numeric_limits<double>::infinity();

// n pairs on a filmic curve over x in 0.01 ... 2, in shuffled order, with some noise on y.
std::vector<cp::TonePair> filmic_pairs(std::size_t n, unsigned seed, double noise = 0.01) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(std::log(0.01), std::log(2.0));
    std::normal_distribution<double> e(0.0, noise);
    std::vector<cp::TonePair> out(n);
    for (auto& p : out) {
        // Drawn evenly in log x, so each doubling of x gets about the same number of pairs and the
        // dark end is as well covered as the bright one.
        p.x = std::exp(u(rng));
        p.y = 0.95 * p.x / (p.x + 0.2) + e(rng);
    }
    return out;
}

TEST(CameraToneFit, RefusesTooFewBadOrNarrowPairs) {
    // The limit of 128 is four pairs for each of the 32 knots.
    EXPECT_FALSE(cp::ToneFit::fit(false, filmic_pairs(127, 1)));
    EXPECT_FALSE(cp::ToneFit::fit(true, filmic_pairs(127, 1)));
    EXPECT_TRUE(cp::ToneFit::fit(false, filmic_pairs(128, 1)));
    EXPECT_TRUE(cp::ToneFit::fit(true, filmic_pairs(128, 1)));
    struct Case {
        const char* name;
        double x, y;
    };
    // A single bad pair among 500 good ones refuses the whole list; it is not just skipped. A
    // caller has to filter its pairs beforehand.
    for (const Case c : {Case{"x zero", 0.0, 0.3}, {"x negative", -0.1, 0.3}, {"x infinite", INF_D, 0.3},
                         {"y infinite", 0.3, INF_D}, {"y NaN", 0.3, std::nan("")}, {"x NaN", std::nan(""), 0.3}}) {
        for (bool conditional : {false, true}) {
            auto pairs = filmic_pairs(500, 2);
            pairs[123] = {c.x, c.y};
            EXPECT_FALSE(cp::ToneFit::fit(conditional, pairs)) << c.name << " conditional " << conditional;
        }
    }
    // Knots spanning less than a factor 1.5 in x.
    std::vector<cp::TonePair> narrow;
    // Here x runs from 0.2 to 0.2765, a factor of about 1.38. The wider list below ends at 0.71, a
    // factor of 3.55, with the same y values, so the range alone decides.
    for (int i = 0; i < 256; ++i) narrow.push_back({0.2 + 0.0003 * i, 0.1 + 0.001 * i});
    EXPECT_FALSE(cp::ToneFit::fit(false, narrow));
    EXPECT_FALSE(cp::ToneFit::fit(true, narrow));
    // The same count over a wider range passes.
    std::vector<cp::TonePair> wide;
    for (int i = 0; i < 256; ++i) wide.push_back({0.2 + 0.002 * i, 0.1 + 0.001 * i});
    EXPECT_TRUE(cp::ToneFit::fit(false, wide));
    // Many equal x give two equal knot x, which a tone refuses.
    std::vector<cp::TonePair> equal;
    // Half of the 256 pairs share x = 0.1, which fills the first 16 bins of 8 pairs each. The
    // other x reach about 1.38, so the range is wide enough and the repeated knot x is what
    // refuses the fit.
    for (int i = 0; i < 256; ++i) equal.push_back({i < 128 ? 0.1 : 0.1 + 0.01 * (i - 127), 0.2 + 0.001 * i});
    EXPECT_FALSE(cp::ToneFit::fit(false, equal));
    EXPECT_FALSE(cp::ToneFit::fit(true, equal));
}

TEST(CameraToneFit, FallingYStayMonotoneAndConditionalMediansArePooled) {
    // 4 pairs a bin, each bin at one y; bins 10, 11, 12 fall back: 0.2, 0.3, 0.25.
    std::vector<cp::TonePair> pairs;
    for (int bin = 0; bin < 32; ++bin) {
        double y = 0.01 + 0.006 * bin;
        if (bin == 10) y = 0.2;
        if (bin == 11) y = 0.3;
        if (bin == 12) y = 0.25;
        if (bin > 12) y = 0.31 + 0.02 * (bin - 13);
        // The four x of a bin spread by 3 percent while the bins step by 20 percent, so bins
        // cannot mix once sorted.
        for (int i = 0; i < 4; ++i) pairs.push_back({0.01 * std::pow(1.2, bin) * (1 + 0.01 * i), y});
    }
    // The list now arrives with falling x, so the fit has to do its own sorting.
    std::ranges::reverse(pairs);
    const auto conditional = cp::ToneFit::fit(true, pairs);
    ASSERT_TRUE(conditional);
    // Bins 11 and 12 are out of order at 0.3 and 0.25, so both take their mean, 0.275. Bin 10 at
    // 0.2 and bin 13 at 0.31 already lie on the right sides of that and keep their values.
    EXPECT_FLOAT_EQ(conditional->knots()[10].second, 0.2f);
    EXPECT_FLOAT_EQ(conditional->knots()[11].second, 0.275f);
    EXPECT_FLOAT_EQ(conditional->knots()[12].second, 0.275f);
    EXPECT_FLOAT_EQ(conditional->knots()[13].second, 0.31f);
    const auto quantile = cp::ToneFit::fit(false, pairs);
    ASSERT_TRUE(quantile);
    // Equal neighbours are allowed in y, unlike in x, where a repeated knot is refused.
    for (std::size_t k = 1; k < 32; ++k) EXPECT_GE(quantile->knots()[k].second, quantile->knots()[k - 1].second) << k;
}

TEST(CameraToneFit, KnotsMatchNumpySorts) {
    const zorva_test::TempDir dir;
    // 128 is the smallest list accepted. Neither 1001 nor 4099 divides by 32, so the bins cannot
    // all be the same size and their borders must be rounded just as the reference does.
    std::vector<std::vector<cp::TonePair>> lists{filmic_pairs(128, 3), filmic_pairs(1001, 4, 0.05), filmic_pairs(4099, 5)};
    // Ties in x: the stable order keeps list order inside a bin.
    auto ties = filmic_pairs(640, 6);
    // 80 different x with 8 pairs each, against 20 pairs a bin. Bin borders therefore cut through
    // groups of equal x, and the sort order decides which y lands in which bin.
    for (std::size_t i = 0; i < ties.size(); ++i) ties[i].x = 0.01 * std::pow(1.05, static_cast<double>(i % 80));
    lists.push_back(ties);
    for (std::size_t l = 0; l < lists.size(); ++l) {
        const std::string file = fmt::format("pairs{}.txt", l);
        {
            std::ofstream f(dir / file);
            for (const auto& p : lists[l]) f << fmt::format("{} {}\n", p.x, p.y);
        }
        for (const char* mode : {"quantile", "conditional"}) {
            const auto tone = cp::ToneFit::fit(std::string(mode) == "conditional", lists[l]);
            ASSERT_TRUE(tone) << mode << " list " << l;
            std::string out;
            ASSERT_TRUE(zorva_test::shared_python().run(std::string(ZORVA_TEST_DIR) + "/py/camera_tone_ref.py",
                                                        fmt::format("{} '{}'", mode, (dir / file).string()), out));
            std::istringstream in(out);
            for (std::size_t k = 0; k < 32; ++k) {
                double x = 0, y = 0;
                ASSERT_TRUE(in >> x >> y) << out;
                // Exact equality is meant: the reference is computed in double and rounded to
                // float once, as the knots are stored. A change in the order of arithmetic may
                // show up here first.
                EXPECT_EQ(tone->knots()[k].first, static_cast<float>(x)) << mode << " list " << l << " knot " << k;
                EXPECT_EQ(tone->knots()[k].second, static_cast<float>(y)) << mode << " list " << l << " knot " << k;
            }
        }
    }
}

TEST(CameraToneFit, RecoversAKnownCurve) {
    CameraTone::Knots knots{};
    for (std::size_t k = 0; k < knots.size(); ++k) {
        const float x = 0.004f * std::pow(1.2f, static_cast<float>(k));
        knots[k] = {x, 0.97f * x / (x + 0.18f)};
    }
    const auto tone0 = CameraTone::make(knots);
    ASSERT_TRUE(tone0);
    std::mt19937 rng(8);
    // The pairs reach past both ends of the known knots, which run from 0.004 to about 1.14.
    std::uniform_real_distribution<double> u(std::log(0.003), std::log(3.0));
    std::normal_distribution<double> e(0.0, 0.002);
    std::vector<cp::TonePair> pairs(20000);
    for (auto& p : pairs) {
        p.x = std::exp(u(rng));
        p.y = tone0->apply(static_cast<float>(p.x)) + e(rng);
    }
    for (bool conditional : {false, true}) {
        const auto tone = cp::ToneFit::fit(conditional, pairs);
        ASSERT_TRUE(tone);
        // The fitted knots lie at other x than the original ones, so the known curve is evaluated
        // at each fitted x. With about 625 pairs a bin, noise of 0.002 largely cancels, and 0.005
        // leaves room for the curve's bend inside a bin.
        for (const auto& [x, y] : tone->knots()) EXPECT_NEAR(y, tone0->apply(x), 0.005) << "x " << x << " conditional " << conditional;
    }
}

}  // namespace
