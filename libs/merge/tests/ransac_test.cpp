// RANSAC fits: the rules by hand (stopping at once on a clean set, too few pairs, degenerate
// quads, the seeded generator), then fits of synthetic matches against OpenCV's, and the same
// answers whatever the number of worker threads.

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <cstdio>

#include "tools.h"
#include "zorva/merge/ransac.h"

namespace merge_ransac {
namespace {

namespace rs = zorva::merge::ransac;
using rs::ModelKind;
using rs::Point;

// Each source point (7i, 1.5i²) moves by exactly (5, -3). All coordinates are multiples of 0.5,
// which doubles hold without rounding, so the model and the rms can be compared with no tolerance.
TEST(Ransac, CleanTranslationStopsAtTheFirstSample) {
    std::vector<Point> a, b;
    for (int i = 0; i < 10; ++i) {
        a.push_back({i * 7.0, i * i * 1.5});
        b.push_back({i * 7.0 + 5, i * i * 1.5 - 3});
    }
    const auto fit = rs::ransac(ModelKind::Translation, a, b, 3, 42, 1.0);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->inliers, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(fit->model.m, (std::array<double, 9>{1, 0, 5, 0, 1, -3, 0, 0, 1}));
    EXPECT_EQ(fit->rms, 0);
}

TEST(Ransac, TooFewPairsOrInliersGiveNone) {
    const std::vector<Point> three{{0, 0}, {10, 0}, {0, 10}};
    EXPECT_FALSE(rs::ransac(ModelKind::Homography, three, three, 0, 1, 3.0));  // needs 4
    // Three pairs are plenty to fit a translation; here it is the demand for 4 inliers that cannot
    // be met.
    EXPECT_FALSE(rs::ransac(ModelKind::Translation, three, three, 4, 1, 3.0));
    // Only the first min(|a|, |b|) pairs count.
    const std::vector<Point> one{{1, 1}};
    EXPECT_FALSE(rs::ransac(ModelKind::Similarity, three, one, 0, 1, 3.0));
    // Ten pairs scattered at random agree on no translation five at a time.
    std::vector<Point> a, b;
    // The targets come from fixed arithmetic, so every run sees the same set. The x shifts are 0,
    // 390, 780, 70, 460, 850, 140, 530, 920 and 210: no two are closer than 70, so with a
    // threshold of 1 no translation can hold even two pairs.
    for (int i = 0; i < 10; ++i) {
        a.push_back({i * 10.0, 0});
        b.push_back({(i * 37) % 11 * 100.0, (i * 53) % 7 * 100.0});
    }
    EXPECT_FALSE(rs::ransac(ModelKind::Translation, a, b, 5, 1, 1.0));
}

// Three points on one line are enough to make a quad degenerate, even when the fourth lies off it;
// a repeated point counts because two equal points are in line with any third. A NaN coordinate is
// expected to give false, so this check does not filter out non-finite points.
TEST(Ransac, Degenerate) {
    const struct {
        const char* name;
        std::array<Point, 4> p;
        bool degenerate;
    } cases[] = {
        {"unit_square", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, false},
        {"four_on_a_line", {{{0, 0}, {1, 1}, {2, 2}, {5, 5}}}, true},
        {"last_three_on_a_line", {{{0, 0}, {10, 0}, {10, 5}, {10, 10}}}, true},
        {"repeated_point", {{{3, 3}, {3, 3}, {8, 1}, {0, 9}}}, true},
        {"not_a_number", {{{NAN, 0}, {1, 0}, {1, 1}, {0, 1}}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(rs::degenerate(c.p), c.degenerate) << c.name;
}

TEST(Ransac, FitModelCases) {
    const std::vector<Point> a{{0, 0}, {10, 0}, {0, 10}, {10, 10}, {5, 2}};
    // A quarter turn scaled by 2 and shifted by (3, 4).
    std::vector<Point> b;
    // For example (10, 0) goes to (3, 24) and (0, 10) to (-17, 4), which is the matrix `want`
    // below. The homography must find the same matrix with a zero perspective row, within a looser
    // tolerance.
    for (const auto& p : a) b.push_back({-2 * p.y + 3, 2 * p.x + 4});
    const auto s = rs::fit_model(ModelKind::Similarity, a, b);
    ASSERT_TRUE(s);
    const std::array<double, 9> want{0, -2, 3, 2, 0, 4, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(s->m[i], want[i], 1e-12) << i;
    const auto h = rs::fit_model(ModelKind::Homography, a, b);
    ASSERT_TRUE(h);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(h->m[i], want[i], 1e-9) << i;

    // Coinciding source points have no spread from which a scale or an angle could be taken. The
    // lists may differ in length: the single pair and the empty list below are refused although
    // `a` holds five points.
    const std::vector<Point> same{{4, 4}, {4, 4}, {4, 4}};
    EXPECT_FALSE(rs::fit_model(ModelKind::Similarity, same, a));  // S < 1e-12
    EXPECT_FALSE(rs::fit_model(ModelKind::Similarity, std::vector<Point>{{1, 1}}, a));
    EXPECT_FALSE(rs::fit_model(ModelKind::Translation, std::vector<Point>{}, a));
    EXPECT_FALSE(rs::fit_model(ModelKind::Homography, std::span(a).first(3), b));
    EXPECT_FALSE(rs::dlt(std::span(a).first(3), b));
}

// Pairs under `m` with every fifth pair moved far off.
void matches(const std::array<double, 9>& m, std::vector<Point>& a, std::vector<Point>& b) {
    // Integer points spread over a 640 x 480 frame by fixed arithmetic. The pairs with i = 0, 5,
    // ..., 55 get an unrelated target, which leaves 60 - 12 = 48 true pairs; pair 5, for instance,
    // goes from (485, 305) to (65, 334) whatever the model is.
    const rs::Homography h{m};
    for (int i = 0; i < 60; ++i) {
        const Point p{(i * 97) % 640 * 1.0, (i * 61) % 480 * 1.0};
        a.push_back(p);
        b.push_back(i % 5 == 0 ? Point{(i * 13) % 640 * 1.0, 479.0 - (i * 29) % 480} : h.apply(p.x, p.y));
    }
}

TEST(Ransac, SameSeedSameFitAndTheGeneratorsStartingState) {
    std::vector<Point> a, b;
    matches({1.01, -0.02, 4, 0.02, 0.99, -6, 1e-5, -2e-5, 1}, a, b);
    for (const std::uint64_t seed : std::array<std::uint64_t, 3>{0, 7, 0x9E3779B97F4A7C15ull}) {
        SCOPED_TRACE(seed);
        const auto first = rs::ransac(ModelKind::Homography, a, b, 16, seed, 1.5);
        ASSERT_TRUE(first);
        // Exactly the 48 pairs that `matches` leaves in place: none of them lost, and none of the
        // 12 moved ones taken in by chance.
        EXPECT_EQ(first->inliers.size(), 48u);
        EXPECT_EQ(rs::ransac(ModelKind::Homography, a, b, 16, seed, 1.5), first);
    }
    // seed ^ 0x9E37… = 0 and = 1 both start the generator from state 1.
    EXPECT_EQ(rs::ransac(ModelKind::Homography, a, b, 16, 0x9E3779B97F4A7C15ull, 1.5),
              rs::ransac(ModelKind::Homography, a, b, 16, 0x9E3779B97F4A7C14ull, 1.5));
}

TEST(Ransac, TheSameFitOnOneThreadAndOnEight) {
    const std::pair<ModelKind, std::array<double, 9>> motions[] = {
        {ModelKind::Translation, {1, 0, -12, 0, 1, 9, 0, 0, 1}},
        {ModelKind::Similarity, {0.98, 0.05, -12, -0.05, 0.98, 9, 0, 0, 1}},
        {ModelKind::Homography, {0.98, 0.05, -12, -0.05, 0.98, 9, 2e-5, 1e-5, 1}},
    };
    std::vector<std::optional<rs::Fit>> fits;
    for (const int threads : {1, 8}) {
        // The limit holds only while this object lives, so it has to span the whole inner loop.
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        for (const auto& [kind, m] : motions) {
            std::vector<Point> a, b;
            matches(m, a, b);
            fits.push_back(rs::ransac(kind, a, b, 5, 11, 1.5));
        }
    }
    // Entries 0 to 2 come from one thread and 3 to 5 from eight, in the same order of motions. The
    // assertion is needed because two empty results would also compare equal.
    for (std::size_t k = 0; k < 3; ++k) {
        ASSERT_TRUE(fits[k + 3]) << k;
        EXPECT_EQ(fits[k], fits[k + 3]) << k;
    }
}

// The largest distance between where the two models put the frame's corners.
double corner_error(const rs::Homography& got, const rs::Homography& truth, double w, double h) {
    double worst = 0;
    // A model that is off by a pure shift of (3, 4) gives 5 at every corner, so the result is 5
    // px.
    for (const auto& [x, y] : std::array<std::pair<double, double>, 4>{{{0, 0}, {w, 0}, {w, h}, {0, h}}}) {
        const Point p = got.apply(x, y), q = truth.apply(x, y);
        worst = std::max(worst, std::hypot(p.x - q.x, p.y - q.y));
    }
    return std::isfinite(worst) ? worst : INFINITY;
}

std::string errors_text(double ours, double theirs) {
    char text[64];
    // A missing fit arrives here as infinity and prints as "inf"; a text too long for the buffer
    // is cut and still terminated.
    std::snprintf(text, sizeof text, "ours %.3f px, OpenCV %.3f px", ours, theirs);
    return text;
}

TEST(Ransac, SyntheticMatchesAgainstOpenCv) {
    std::string out;
    ASSERT_TRUE(merge_test::run_python("ransac_ref.py", "", out));
    std::size_t cases = 0;
    for (const auto& words : merge_test::words_of(out)) {
        if (words[0] != "case") continue;
        const std::string name = words[1], motion = words[2];
        SCOPED_TRACE(name);
        std::size_t at = 3;
        // Reads the line strictly from left to right: size, pair count, all points of `a`, all of
        // `b`, then three matrices. The order of the calls matters, and both the braced lists and
        // the successive declarators below guarantee it. A line that is too short makes `at` throw
        // instead of reading past the end.
        auto next = [&] { return std::stod(words.at(at++)); };
        const double w = next(), h = next();
        const auto n = static_cast<std::size_t>(next());
        std::vector<Point> a(n), b(n);
        for (auto& p : a) p = {next(), next()};
        for (auto& p : b) p = {next(), next()};
        auto matrix = [&] {
            rs::Homography m;
            for (auto& v : m.m) v = next();
            return m;
        };
        const auto truth = matrix(), cv_h = matrix(), cv_s = matrix();

        struct Trial {
            const char* label;
            ModelKind kind;
            std::size_t min_inliers;
            // Refers to `cv_h` or `cv_s` of this iteration, so a trial must not outlive it.
            const rs::Homography& theirs;
        };
        std::vector<Trial> trials{{"homography", ModelKind::Homography, 12, cv_h}};
        // Similarity motions are fitted twice, since a homography can describe them too.
        if (motion == "similarity") trials.push_back({"similarity", ModelKind::Similarity, 8, cv_s});
        for (const auto& t : trials) {
            // The seed differs from case to case but is the same on every run, so a failure can be
            // repeated.
            const auto fit = rs::ransac(t.kind, a, b, t.min_inliers, 1000 + cases, 3.0);
            const double ours = fit ? corner_error(fit->model, truth, w, h) : INFINITY;
            const double theirs = corner_error(t.theirs, truth, w, h);
            const auto text = errors_text(ours, theirs);
            std::printf("  %-16s %-10s corner error: %s\n", name.c_str(), t.label, text.c_str());
            ::testing::Test::RecordProperty(name + "_" + t.label, text);
            // Our fit has to be within a pixel only where OpenCV's is. With theirs at 1.4 nothing
            // is checked; with theirs at 0.3 a missing fit fails, being infinitely far off.
            if (theirs < 1.0) EXPECT_LT(ours, 1.0) << t.label << " (OpenCV " << theirs << ")";
        }
        ++cases;
    }
    // Without this count, a script that printed no case lines would pass with nothing compared.
    EXPECT_EQ(cases, 10u);
}

}  // namespace
}  // namespace merge_ransac
