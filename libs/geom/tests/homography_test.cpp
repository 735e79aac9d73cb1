/*
 * Checks that a homography built from two quads maps the corners of one onto the other, and that
 * apply, inverse and mul agree with each other. Random quads are written to a scratch file, solved
 * by a Python script, and compared coefficient by coefficient with from_quads. Hand-worked cases
 * cover exact matrices, refused input and a denominator near zero. The random tests use fixed
 * seeds, so their quads repeat from run to run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "special_values.h"
#include "tools.h"
#include "zorva/geom/homography.h"

using zorva::geom::Point;
using zorva::geom::homography::Homography;
using Quad = std::array<Point, 4>;

namespace {

// Corners run around the square; from_quads pairs corners by index, so the other quads follow the
// same order.
const Quad UNIT{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};

// A unit square with each corner moved by up to 0.2, then scaled and shifted: convex and
// far from degenerate, so the system is well conditioned.
Quad random_quad(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> jitter(-0.2, 0.2), scale(0.5, 3.0), shift(-2.0, 2.0);
    const double s = scale(rng), ox = shift(rng), oy = shift(rng);
    Quad q;
    for (std::size_t i = 0; i < 4; ++i) q[i] = {ox + s * (UNIT[i].x + jitter(rng)), oy + s * (UNIT[i].y + jitter(rng))};
    return q;
}

}  // namespace

TEST(Homography, FromQuadsMatchesNumpySolve) {
    std::mt19937_64 rng(0x5eed);
    std::vector<std::pair<Quad, Quad>> cases;
    for (int i = 0; i < 200; ++i) {
        Quad src = random_quad(rng);
        Quad dst = random_quad(rng);
        cases.emplace_back(src, dst);
    }
    geom_test::ScratchDir dir("homography");
    {
        // The inner block closes the stream, which flushes the file before the script reads it.
        std::ofstream in(dir.file("quads.txt"));
        char buf[64];
        for (const auto& [src, dst] : cases) {
            for (const Quad* q : {&src, &dst})
                for (const Point& p : *q) {
                    // 17 significant digits carry a double through text unchanged, so both solvers
                    // start from the same input.
                    std::snprintf(buf, sizeof buf, "%.17g %.17g ", p.x, p.y);
                    in << buf;
                }
            in << "\n";
        }
    }
    std::string out;
    ASSERT_TRUE(geom_test::run_python("homography_solve.py", "'" + dir.file("quads.txt") + "'", out));
    std::istringstream lines(out);
    for (const auto& [src, dst] : cases) {
        auto h = Homography::from_quads(src, dst);
        ASSERT_TRUE(h);
        // A homography is fixed only up to a factor. Setting the last entry to 1 leaves eight
        // unknowns, which is why eight numbers are read per case.
        EXPECT_EQ(h->m[8], 1.0);
        for (std::size_t i = 0; i < 8; ++i) {
            double expected = 0;
            ASSERT_TRUE(lines >> expected);
            // The tolerance is absolute for values up to 1 and relative above that.
            EXPECT_NEAR(h->m[i], expected, 1e-9 * std::max(1.0, std::abs(expected))) << "h" << i;
        }
        for (std::size_t i = 0; i < 4; ++i) {
            const Point p = h->apply(src[i].x, src[i].y);
            EXPECT_NEAR(p.x, dst[i].x, 1e-9);
            EXPECT_NEAR(p.y, dst[i].y, 1e-9);
        }
    }
}

TEST(Homography, FromQuadsWorkedCases) {
    EXPECT_EQ(Homography::from_quads(UNIT, UNIT)->m, (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    const Quad twice{{{0, 0}, {2, 0}, {2, 2}, {0, 2}}};
    EXPECT_EQ(Homography::from_quads(UNIT, twice)->m, (std::array<double, 9>{2, 0, 0, 0, 2, 0, 0, 0, 1}));
    const Quad trapezium{{{0, 0}, {2, 0}, {1.5, 1}, {0.5, 1}}};
    const auto h = Homography::from_quads(UNIT, trapezium);
    ASSERT_TRUE(h);
    // Corner (1, 1) gives x = 2 + 1 = 3, y = 2 and w = 1 + 1 = 2, which is (1.5, 1) after the
    // division.
    const std::array<double, 9> want{2, 1, 0, 0, 2, 0, 0, 1, 1};
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(h->m[i], want[i], 1e-15);
    for (std::size_t i = 0; i < 4; ++i) {
        const Point p = h->apply(UNIT[i].x, UNIT[i].y);
        EXPECT_NEAR(p.x, trapezium[i].x, 1e-15);
        EXPECT_NEAR(p.y, trapezium[i].y, 1e-15);
    }
}

TEST(Homography, FromQuadsRefusesDegenerateOrNonFinite) {
    // Three corners in line, or two that coincide, leave the system without a unique solution; one
    // case spoils the source and the other the target.
    const Quad three_in_line{{{0, 0}, {1, 0}, {2, 0}, {0, 1}}};
    EXPECT_FALSE(Homography::from_quads(three_in_line, UNIT));
    const Quad two_equal{{{0, 0}, {1, 0}, {1, 1}, {1, 1}}};
    EXPECT_FALSE(Homography::from_quads(UNIT, two_equal));
    for (double bad : {NaN, INF, -INF}) {
        // The first four rounds spoil the source and the last four the target, with x on even i
        // and y on odd i. For i = 5 that is the y of target corner 1.
        for (std::size_t i = 0; i < 8; ++i) {
            Quad src = UNIT, dst = UNIT;
            Quad& q = i < 4 ? src : dst;
            (i % 2 ? q[i % 4].y : q[i % 4].x) = bad;
            EXPECT_FALSE(Homography::from_quads(src, dst)) << "coordinate " << i << " = " << bad;
        }
    }
}

TEST(Homography, ApplyFloorsTheDenominatorAtPlusTinyValue) {
    // The bottom row is all zero, so w is 0 for any point and the floor of 1e-300 takes its place.
    Homography h{{1, 0, 0, 0, 1, 0, 0, 0, 0}};
    EXPECT_EQ(h.apply(2, 3).x, 2 / 1e-300);
    h.m[8] = -1e-301;
    const Point p = h.apply(2, 3);
    EXPECT_EQ(p.x, 2 / 1e-300);  // positive: the sign of w is not kept
    EXPECT_EQ(p.y, 3 / 1e-300);
    // A NaN denominator must show in the result and not be replaced by the floor.
    h.m[8] = NaN;
    EXPECT_TRUE(std::isnan(h.apply(2, 3).x));
}

TEST(Homography, InverseAndProduct) {
    const Homography id;
    EXPECT_EQ(id.inverse()->m, id.m);
    // The determinant is 1e-301, too small to invert.
    EXPECT_FALSE((Homography{{1e-301, 0, 0, 0, 1, 0, 0, 0, 1}}.inverse()));
    EXPECT_FALSE((Homography{{NaN, 0, 0, 0, 1, 0, 0, 0, 1}}.inverse()));

    std::mt19937_64 rng(7);
    for (int n = 0; n < 50; ++n) {
        // The two quads may be drawn in either order, which is harmless because any pair will do.
        const auto a = Homography::from_quads(random_quad(rng), random_quad(rng));
        const auto b = Homography::from_quads(random_quad(rng), random_quad(rng));
        ASSERT_TRUE(a && b);
        const auto inv = a->inverse();
        ASSERT_TRUE(inv);
        const Homography round = a->mul(*inv);
        // Dividing by the last entry removes the free factor before the comparison with the
        // identity.
        for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(round.m[i] / round.m[8], id.m[i], 1e-9);

        // The product applies the right factor first.
        const Point p{0.3, 0.7};
        const Point direct = a->mul(*b).apply(p.x, p.y);
        const Point b_then_a = b->apply(p.x, p.y);
        const Point stepwise = a->apply(b_then_a.x, b_then_a.y);
        EXPECT_NEAR(direct.x, stepwise.x, 1e-9 * std::max(1.0, std::abs(stepwise.x)));
        EXPECT_NEAR(direct.y, stepwise.y, 1e-9 * std::max(1.0, std::abs(stepwise.y)));
    }
}
