// The small dense solver, the Jacobi eigen-decomposition and the rotation fit: the awkward
// cases by hand, then against numpy for sizes 1 to 40, well-conditioned and near-singular.

#include <gtest/gtest.h>

#include <cmath>

#include "tools.h"
#include "zorva/merge/linalg.h"

namespace merge_linalg {
namespace {

namespace la = zorva::merge::linalg;

// Moves `at` past what it read, so calls in a row take consecutive blocks of the line. A line that
// is too short makes at() throw.
std::vector<double> numbers(const std::vector<std::string>& words, std::size_t& at, std::size_t count) {
    std::vector<double> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(std::stod(words.at(at++)));
    return out;
}

// Gives 0 for an empty list. The callers take the larger of this and 1, so the tolerances never
// shrink for small answers.
double max_abs(const std::vector<double>& v) {
    double m = 0;
    for (const double x : v) m = std::max(m, std::fabs(x));
    return m;
}

TEST(Linalg, SolveCases) {
    // "rows_swapped" has a zero as its first pivot and can only be solved by exchanging rows.
    // "singular" leaves 2 - 0.5 * 4 = 0 after elimination. In "tiny_pivot" the answer, 1e301,
    // would still fit in a double, yet the pivot is refused as too small. "answer_overflows" would
    // need 1e600. "size_mismatch" gives three numbers for a 2 by 2 matrix. No answer is reported
    // as nullopt, never as infinities or NaN.
    const struct {
        const char* name;
        std::vector<double> a, b;
        std::optional<std::vector<double>> x;
    } cases[] = {
        {"rows_swapped", {0, 1, 1, 0}, {2, 3}, std::vector<double>{3, 2}},
        {"singular", {1, 2, 2, 4}, {1, 2}, std::nullopt},
        {"empty", {}, {}, std::vector<double>{}},
        {"tiny_pivot", {1e-301}, {1}, std::nullopt},
        {"not_finite_pivot", {NAN, 1, 1, 1}, {1, 1}, std::nullopt},
        {"answer_overflows", {1e-300, 0, 0, 1}, {1e300, 1}, std::nullopt},
        // |a(0, 0)| = |a(1, 0)|: the later row is the pivot; the answer is the same.
        {"equal_magnitudes", {1, 1, -1, 1}, {3, 1}, std::vector<double>{1, 2}},
        {"size_mismatch", {1, 0, 0}, {1, 1}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The size is taken from b, so the empty case is a system of size 0, which has an empty
        // answer and not a missing one.
        const auto x = la::solve(c.a, c.b, c.b.size());
        ASSERT_EQ(x.has_value(), c.x.has_value());
        // The presence was compared just above, so both are missing here and there is nothing more
        // to check.
        if (!x) continue;
        ASSERT_EQ(x->size(), c.x->size());
        for (std::size_t i = 0; i < x->size(); ++i) EXPECT_NEAR((*x)[i], (*c.x)[i], 1e-15);
    }
}

TEST(Linalg, EigenCases) {
    // A diagonal matrix needs no rotation: the unit vectors come back, ordered by value.
    const auto d = la::sym_eigen(std::vector<double>{3, 0, 0, 0, 1, 0, 0, 0, 2}, 3);
    // Values come in ascending order, and vectors[i] belongs to values[i]: the value 1 sits in the
    // middle of the diagonal, so its vector (0, 1, 0) comes first. With no rotation there is no
    // rounding, hence the exact comparison.
    EXPECT_EQ(d.values, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(d.vectors, (std::vector<std::vector<double>>{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}));

    // The values are 2 - 1 = 1 and 2 + 1 = 3. An eigenvector's sign is free, so the length of a
    // component and the relation between the two are checked, not the components themselves.
    const auto e = la::sym_eigen(std::vector<double>{2, 1, 1, 2}, 2);
    ASSERT_EQ(e.values.size(), 2u);
    EXPECT_NEAR(e.values[0], 1, 1e-14);
    EXPECT_NEAR(e.values[1], 3, 1e-14);
    const double h = std::sqrt(0.5);
    EXPECT_NEAR(std::fabs(e.vectors[0][0]), h, 1e-14);
    EXPECT_NEAR(e.vectors[0][0], -e.vectors[0][1], 1e-14);  // along (1, -1)
    EXPECT_NEAR(std::fabs(e.vectors[1][0]), h, 1e-14);
    EXPECT_NEAR(e.vectors[1][0], e.vectors[1][1], 1e-14);  // along (1, 1)

    // Size 0 is allowed and gives empty lists.
    const auto none = la::sym_eigen(std::vector<double>{}, 0);
    EXPECT_TRUE(none.values.empty());
    EXPECT_TRUE(none.vectors.empty());
}

TEST(Linalg, OrthonormalizeCases) {
    const double c = std::cos(0.4), s = std::sin(0.4);
    const la::Mat3 rotation{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
    // A turn of 0.4 radian with every entry doubled, the last diagonal one included. The scale has
    // to go and the turn must come back unchanged.
    la::Mat3 doubled = rotation;
    for (auto& row : doubled)
        for (auto& v : row) v *= 2;
    const la::Mat3 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // The reflection has determinant -1, so a fit that only made the columns orthonormal would
    // return it as it is; a true rotation is wanted. Zero and NaN input determine no rotation and
    // fall back to the identity.
    const struct {
        const char* name;
        la::Mat3 r, want;
    } cases[] = {
        {"scaled_rotation", doubled, rotation},
        {"reflection", {{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, identity},
        {"zero", {}, identity},
        {"not_finite", {{{NAN, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, identity},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const auto got = la::orthonormalize(k.r);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(got[i][j], k.want[i][j], 1e-14) << i << "," << j;
    }
}

TEST(Linalg, ThreeByThreeHelpers) {
    // The matrix is not symmetric, so mixing up rows and columns shows. The first entry of the
    // product is 1 - 2 + 2 * 3 = 5; with the transpose it would be 1 - 4 + 2 * 7 = 11.
    const la::Mat3 m{{{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}};
    EXPECT_EQ(la::transpose3(m), (la::Mat3{{{1, 4, 7}, {2, 5, 8}, {3, 6, 10}}}));
    EXPECT_EQ(la::apply3(m, {1, -1, 2}), (la::Vec3{5, 11, 19}));
}

// The script runs once and its lines are shared. Each case picks out the lines that start with its
// own keyword and counts them.
class LinalgAgainstNumpy : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string out;
        // If the script fails, the list stays empty and the loops do nothing. The counts at the
        // end of each case turn that into a failure.
        if (merge_test::run_python("linalg_ref.py", "", out)) lines_ = merge_test::words_of(out);
    }
    static inline std::vector<std::vector<std::string>> lines_;
};

TEST_F(LinalgAgainstNumpy, SolveMatchesForEverySize) {
    // Without this count the case would pass when no line had the expected keyword.
    std::size_t checked = 0;
    for (const auto& w : lines_) {
        if (w[0] != "solve") continue;
        const std::size_t n = std::stoul(w[1]);
        const bool near_singular = w[2] == "1";
        SCOPED_TRACE(std::to_string(n) + (near_singular ? " near-singular" : " well-conditioned"));
        // Words 0 to 2 are the keyword, the size and the kind, so the numbers start at 3. They are
        // the matrix row by row, the right-hand side and numpy's answer. The declarations below
        // are evaluated from left to right, which is what keeps the blocks in that order.
        std::size_t at = 3;
        const auto a = numbers(w, at, n * n), b = numbers(w, at, n), want = numbers(w, at, n);
        const auto x = la::solve(a, b, n);
        ASSERT_TRUE(x);
        // Both are backward stable: the answers agree to about the condition number times the
        // rounding unit.
        const double tolerance = (near_singular ? 1e-4 : 1e-12) * std::max(1.0, max_abs(want));
        for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR((*x)[i], want[i], tolerance) << i;
        // And each leaves a small residual.
        for (std::size_t i = 0; i < n; ++i) {
            // Computes one row of A x - b. This bound is the strict one for near-singular matrices
            // too: there the answer may differ from numpy's by 1e-4 and still has to satisfy the
            // equations.
            double r = -b[i];
            for (std::size_t k = 0; k < n; ++k) r += a[i * n + k] * (*x)[k];
            EXPECT_LT(std::fabs(r), 1e-12 * std::max(1.0, max_abs(want))) << i;
        }
        ++checked;
    }
    // Forty sizes, each well-conditioned and near-singular.
    EXPECT_EQ(checked, 80u);
}

TEST_F(LinalgAgainstNumpy, EigenMatchesForEverySize) {
    std::size_t checked = 0;
    for (const auto& w : lines_) {
        if (w[0] != "eigh") continue;
        const std::size_t n = std::stoul(w[1]);
        SCOPED_TRACE(std::to_string(n) + " kind " + w[2]);
        std::size_t at = 3;
        // The three blocks are the matrix, numpy's values in ascending order and its vectors.
        // numpy keeps the vectors as columns, while sym_eigen gives each as a list of its own.
        const auto a = numbers(w, at, n * n), values = numbers(w, at, n), vectors = numbers(w, at, n * n);
        const auto got = la::sym_eigen(a, n);
        ASSERT_EQ(got.values.size(), n);
        // Rounding errors grow with the size of the matrix entries, so the bounds are relative to
        // the largest eigenvalue, but never tighter than for 1.
        const double scale = std::max(1.0, max_abs(values));
        for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(got.values[i], values[i], 1e-12 * scale) << i;
        // Checks each pair by itself first: unit length and A v = value * v. This holds for any
        // valid choice of vectors, even where eigenvalues coincide.
        for (std::size_t i = 0; i < n; ++i) {
            const auto& v = got.vectors[i];
            double norm = 0, residual = 0;
            for (std::size_t k = 0; k < n; ++k) {
                norm += v[k] * v[k];
                double av = 0;
                for (std::size_t j = 0; j < n; ++j) av += a[k * n + j] * v[j];
                residual = std::max(residual, std::fabs(av - got.values[i] * v[k]));
            }
            EXPECT_NEAR(norm, 1, 1e-12) << i;
            EXPECT_LT(residual, 1e-12 * scale) << i;
            // Where the value stands apart the vector is fixed up to its sign.
            const double gap = std::min(i > 0 ? values[i] - values[i - 1] : INFINITY,
                                        i + 1 < n ? values[i + 1] - values[i] : INFINITY);
            // For values closer than this, vectors from the two libraries may differ by a turn
            // within their shared plane and both be right. The ends of the list have an infinite
            // gap on the outer side, so at size 1 the vector is still compared.
            if (gap < 1e-3) continue;
            double dot = 0;
            // The index k * n + i walks down column i of numpy's matrix. Two unit vectors that
            // agree up to sign have a dot product of 1 or -1.
            for (std::size_t k = 0; k < n; ++k) dot += v[k] * vectors[k * n + i];
            EXPECT_NEAR(std::fabs(dot), 1, 1e-10) << i;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 80u);
}

TEST_F(LinalgAgainstNumpy, OrthonormalizeIsTheSvdsRotation) {
    std::size_t checked = 0;
    for (const auto& w : lines_) {
        if (w[0] != "polar") continue;
        // These lines have no size or kind, as the matrices are all 3 by 3, so the numbers start
        // right after the keyword.
        std::size_t at = 1;
        const auto r = numbers(w, at, 9), want = numbers(w, at, 9);
        la::Mat3 m{};
        // The nine numbers are row by row: index 5 goes to row 1, column 2.
        for (int i = 0; i < 9; ++i) m[i / 3][i % 3] = r[i];
        const auto got = la::orthonormalize(m);
        // The message gives the number of the matrix among those checked, since the lines carry no
        // name to tell them apart.
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(got[i / 3][i % 3], want[i], 1e-12) << checked << ": " << i;
        ++checked;
    }
    EXPECT_GT(checked, 10u);
}

}  // namespace
}  // namespace merge_linalg
