// Bundle adjustment of synthetic cameras made in numpy (tests/py/pano_bundle_ref.py): six
// frames 20° apart with pitches of ±5°, 0.3 px of noise and one outlier in ten, from a start
// 1° and up to 5 % of focal length off, next to scipy's least_squares with the Huber loss.
// Rotations are compared after the one common turn that fits them best to the truth: the
// adjustment fixes them only up to such a turn.

#include <gtest/gtest.h>

#include "pano_tools.h"
#include "tools.h"

namespace merge_pano_bundle_scipy {
namespace {

using namespace pano_test;

constexpr double HUBER = 2.0;

double robust_cost(const cam::Cameras& cameras, const std::vector<cam::Obs>& obs) {
    double sum = 0;
    for (const auto& o : obs)
        for (const double r : cam::residual(*cameras[o.i], *cameras[o.j], o.pa, o.pb))
            sum += std::fabs(r) <= HUBER ? r * r / 2 : HUBER * (std::fabs(r) - HUBER / 2);
    return sum;
}

TEST(PanoBundleScipy, SyntheticCamerasNextToScipy) {
    std::string out;
    ASSERT_TRUE(merge_test::run_python("pano_bundle_ref.py", "", out));
    cam::Cameras truth(6), start(6);
    std::vector<cam::PairMatch> pairs;
    std::vector<cam::Obs> clean;
    double scipy_cost = -1;
    for (const auto& w : merge_test::words_of(out)) {
        if (w[0] == "truth" || w[0] == "start") {
            Camera c{std::stod(w.at(2)), {}, 1000, 750};
            const auto r = merge_test::matrix_of(w, 3);
            for (std::size_t k = 0; k < 9; ++k) c.rotation[k / 3][k % 3] = r[k];
            (w[0] == "truth" ? truth : start).at(std::stoul(w.at(1))) = c;
        } else if (w[0] == "obs") {
            const std::size_t i = std::stoul(w.at(1)), j = std::stoul(w.at(2));
            if (pairs.empty() || pairs.back().i != i || pairs.back().j != j) pairs.push_back({{}, {}, i, j, {}});
            const Point pa{std::stod(w.at(3)), std::stod(w.at(4))}, pb{std::stod(w.at(5)), std::stod(w.at(6))};
            pairs.back().inliers.push_back({pa, pb});
            pairs.back().levels.push_back(0);
            if (w.at(7) == "0") clean.push_back({pa, pb, i, j});
        } else if (w[0] == "cost") {
            scipy_cost = std::stod(w.at(1));
        }
    }
    ASSERT_EQ(pairs.size(), 9u);
    ASSERT_GT(scipy_cost, 0);
    for (const auto& c : start) ASSERT_TRUE(c);

    const auto got = cam::bundle_adjust(start, pairs, 0, 60);
    const auto obs = cam::observations(got.cameras, pairs, 60);
    ASSERT_EQ(obs.size(), 9u * 119) << "every correspondence is used";
    const double ours = robust_cost(got.cameras, obs);
    std::printf("  robust cost: start %.6f, ours %.9f, scipy %.9f; rms %.3f -> %.3f px, %zu iterations\n",
                robust_cost(start, obs), ours, scipy_cost, got.rms_before, got.rms_after, got.iterations);
    EXPECT_NEAR(ours, scipy_cost, 1e-6 * scipy_cost);

    Mat3 sum{};
    for (std::size_t k = 0; k < 6; ++k) {
        const Mat3 m = mul(transposed(got.cameras[k]->rotation), truth[k]->rotation);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) sum[r][c] += m[r][c];
    }
    const Mat3 common = zorva::merge::linalg::orthonormalize(sum);
    double worst_angle = 0, worst_focal = 0;
    for (std::size_t k = 0; k < 6; ++k) {
        worst_angle = std::max(worst_angle, angle_between(mul(got.cameras[k]->rotation, common), truth[k]->rotation));
        worst_focal = std::max(worst_focal, std::fabs(got.cameras[k]->focal / truth[k]->focal - 1));
    }
    std::printf("  worst rotation error %.5f deg, worst focal error %.4f %%\n", worst_angle, 100 * worst_focal);
    EXPECT_LT(worst_angle, 0.02);
    EXPECT_LT(worst_focal, 0.002);

    // Over the correspondences without an outlier, the residuals are the noise of two
    // points: 0.3 √2 px.
    double squares = 0;
    for (const auto& o : clean)
        for (const double r : cam::residual(*got.cameras[o.i], *got.cameras[o.j], o.pa, o.pb)) squares += r * r;
    const double rms = std::sqrt(squares / (4.0 * static_cast<double>(clean.size())));
    std::printf("  rms of the clean correspondences %.4f px\n", rms);
    EXPECT_GT(rms, 0.3);
    EXPECT_LT(rms, 0.55);
}

}  // namespace
}  // namespace merge_pano_bundle_scipy
