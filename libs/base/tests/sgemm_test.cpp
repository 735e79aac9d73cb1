// The matrix product against a double-precision sum, over odd sizes, every transpose, strides
// wider than a row, alpha and beta; and its two builds against each other on this machine.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "zorva/base/sgemm.h"

namespace {

using zorva::base::MatrixOut;
using zorva::base::MatrixView;
using zorva::base::sgemm;
using zorva::base::SgemmBuild;
using zorva::base::SgemmFault;
using zorva::base::Transpose;

// Values lie in [-1, 1) and depend only on n and seed, so a second call with the same arguments
// gives the same vector. The tests rely on this to rebuild the operands of a run.
std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = d(rng);
    return v;
}

// C is m by n and k is the inner size: A stands for an m by k matrix and B for a k by n one after
// their transposes are applied.
struct Case {
    std::size_t m, n, k;
    Transpose ta, tb;
    std::size_t pad;  // extra values at the end of every stored row
    float alpha, beta;
};

// Inputs of one case, filled the same way each time it is built, so one instance can serve as the
// untouched "before" of a product run on another.
struct Operands {
    std::vector<float> a, b, c;
    MatrixView av, bv;
    std::size_t ldc;

    explicit Operands(const Case& t) {
        const bool ta = t.ta == Transpose::yes, tb = t.tb == Transpose::yes;
        // The stored shape swaps when a transpose is asked for. For m 13, n 17, k 29 with A
        // transposed and pad 3, A is stored as 29 rows of 13 with stride 16 (464 values), B as 29
        // rows of 17 with stride 20 (580 values), and C takes 13 rows of 20.
        const std::size_t ar = ta ? t.k : t.m, ac = ta ? t.m : t.k, br = tb ? t.n : t.k, bc = tb ? t.k : t.n;
        a = noise(ar * (ac + t.pad), 1 + t.m);
        b = noise(br * (bc + t.pad), 2 + t.n);
        ldc = t.n + t.pad;
        c = noise(t.m * ldc, 3 + t.k);
        av = {a, ar, ac, ac + t.pad, t.ta};
        bv = {b, br, bc, bc + t.pad, t.tb};
    }
    // Element (i, p) of A after its transpose: when transposed, it sits in stored row p, column i.
    // The padding enters only through the stride.
    float at_a(const Case& t, std::size_t i, std::size_t p) const {
        return t.ta == Transpose::yes ? a[p * av.stride + i] : a[i * av.stride + p];
    }
    float at_b(const Case& t, std::size_t p, std::size_t j) const {
        return t.tb == Transpose::yes ? b[j * bv.stride + p] : b[p * bv.stride + j];
    }
};

// Returns the whole of C after the product, padding included, so callers can also check what lies
// past each row.
std::vector<float> run(const Case& t, SgemmBuild build) {
    Operands o(t);
    const auto done = sgemm(t.alpha, o.av, o.bv, t.beta, MatrixOut{o.c, t.m, t.n, o.ldc}, build);
    EXPECT_TRUE(done.has_value());
    return o.c;
}

const Case CASES[] = {
    {1, 1, 1, Transpose::no, Transpose::no, 0, 1.0f, 0.0f},
    {7, 5, 3, Transpose::no, Transpose::no, 0, 1.0f, 0.0f},
    {13, 17, 29, Transpose::yes, Transpose::no, 3, 0.5f, 1.0f},
    {31, 9, 65, Transpose::no, Transpose::yes, 1, 2.0f, -0.75f},
    {5, 33, 47, Transpose::yes, Transpose::yes, 2, -1.0f, 0.25f},
    {1, 129, 257, Transpose::no, Transpose::yes, 0, 1.0f, 1.0f},   // a row vector times a matrix
    {67, 1, 131, Transpose::no, Transpose::no, 0, 1.0f, 0.0f},     // a matrix times a column
    {61, 259, 147, Transpose::no, Transpose::no, 5, 1.0f, 0.0f},   // blocked sizes with short edges
};

TEST(Sgemm, MatchesADoubleSumOverOddSizesTransposesAndStrides) {
    for (const Case& t : CASES) {
        SCOPED_TRACE(testing::Message() << t.m << "x" << t.n << "x" << t.k << " ta " << int(t.ta) << " tb "
                                        << int(t.tb) << " pad " << t.pad);
        const Operands o(t);
        for (const SgemmBuild build : {SgemmBuild::baseline, SgemmBuild::avx2}) {
            const std::vector<float> got = run(t, build);
            for (std::size_t i = 0; i < t.m; ++i)
                for (std::size_t j = 0; j < t.n + t.pad; ++j) {
                    // run() built operands of its own, so o.c still holds what C held before the
                    // product.
                    const float before = o.c[i * o.ldc + j];
                    if (j >= t.n) {  // beyond the row: never written
                        EXPECT_EQ(got[i * o.ldc + j], before);
                        continue;
                    }
                    // size adds up the terms without their signs. Terms may cancel to a sum near
                    // zero while the rounding error still follows their magnitudes, so the
                    // tolerance is scaled by size and not by sum.
                    double sum = 0, size = 0;
                    for (std::size_t p = 0; p < t.k; ++p) {
                        sum += double(o.at_a(t, i, p)) * o.at_b(t, p, j);
                        size += std::abs(double(o.at_a(t, i, p)) * o.at_b(t, p, j));
                    }
                    const double want = t.alpha * sum + (t.beta == 0.0f ? 0.0 : t.beta * double(before));
                    // The relative part covers the rounding of the product and of the old value;
                    // the flat 1e-7 keeps the bound above zero when both are tiny.
                    ASSERT_NEAR(got[i * o.ldc + j], want, 1e-6 * (std::abs(t.alpha) * size + std::abs(before)) + 1e-7)
                        << i << "," << j;
                }
        }
    }
}

TEST(Sgemm, TheTwoBuildsAgreeWithinAMillionth) {
    for (const Case& t : CASES) {
        const std::vector<float> base = run(t, SgemmBuild::baseline), wide = run(t, SgemmBuild::avx2),
                                 chosen = run(t, SgemmBuild::chosen);
        // One bound serves the whole output, taken from its largest magnitude: with a largest
        // value of 20, elements may differ by 2e-5. A bound per element would be too tight where
        // terms cancel.
        float largest = 0;
        for (const float v : base) largest = std::max(largest, std::abs(v));
        for (std::size_t i = 0; i < base.size(); ++i) ASSERT_NEAR(base[i], wide[i], 1e-6f * largest) << i;
        // The chosen build is one of the two, bit for bit (a run of ours against a run of ours).
        EXPECT_EQ(chosen, zorva::base::sgemm_avx2_available() ? wide : base);
    }
}

TEST(Sgemm, BetaZeroIgnoresWhatCHeldAndBadShapesAreRefused) {
    const std::vector<float> a{1, 2}, b{3, 4};
    std::vector<float> c{std::numeric_limits<float>::quiet_NaN()};
    // 1 * 3 + 2 * 4 = 11. C starts as NaN, and zero times NaN is still NaN, so a product that
    // multiplied the old value by beta could not give 11.
    ASSERT_TRUE(sgemm(1.0f, {a, 1, 2, 2}, {b, 2, 1, 1}, 0.0f, {c, 1, 1, 1}).has_value());
    EXPECT_EQ(c[0], 11.0f);

    // Strides count floats from the start of one row to the next. The 1 by 2 view with stride 1 is
    // refused although its single row would fit in the two values of a.
    struct Bad {
        const char* name;
        MatrixView a, b;
        MatrixOut c;
    } const bad[] = {
        {"inner sizes differ", {a, 1, 2, 2}, {b, 1, 2, 2}, {c, 1, 2, 2}},
        {"output of another size", {a, 1, 2, 2}, {b, 2, 1, 1}, {c, 2, 1, 1}},
        {"a stride shorter than a row", {a, 1, 2, 1}, {b, 2, 1, 1}, {c, 1, 1, 1}},
        {"a view past its values", {a, 2, 1, 1}, {std::span<const float>(b).first(1), 1, 2, 2}, {c, 2, 2, 2}},
    };
    for (const Bad& t : bad) {
        SCOPED_TRACE(t.name);
        const auto r = sgemm(1.0f, t.a, t.b, 0.0f, t.c);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), SgemmFault::shape);
    }
}

}  // namespace
