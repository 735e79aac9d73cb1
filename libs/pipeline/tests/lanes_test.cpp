// The lane arithmetic under the per-pixel colour code: the cube root, arctangent and
// exponential against the exact functions, and every lane width against one float at a time.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "../src/fastmath.h"

namespace lanes = zorva::pipeline::lanes;

namespace {

// Distance in units of the last place of the float nearest to `exact`.
double ulps(float got, double exact) {
    const auto nearest = static_cast<float>(exact);
    const double unit = std::ldexp(1.0, std::ilogb(nearest == 0.0f ? std::numeric_limits<float>::min() : nearest) - 23);
    return std::fabs(static_cast<double>(got) - exact) / unit;
}

// Floats spread over many binades, both signs.
std::vector<float> spread(std::size_t n, int lo_exp, int hi_exp, bool negative) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> e(lo_exp, hi_exp);
    std::uniform_real_distribution<float> m(1.0f, 2.0f);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float v = std::ldexp(m(rng), e(rng));
        out[i] = negative && i % 2 ? -v : v;
    }
    return out;
}

TEST(LaneMath, CubeRootWithinOneUnitInTheLastPlace) {
    double worst = 0;
    for (float x : spread(200000, -149, 127, true)) worst = std::max(worst, ulps(lanes::cbrt(x), std::cbrt(double{x})));
    EXPECT_LT(worst, 1.0);
    for (float x : {0.0f, -0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 8.0f,
                    -27.0f}) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(lanes::cbrt(x)), std::bit_cast<std::uint32_t>(std::cbrt(x))) << x;
    }
    EXPECT_TRUE(std::isnan(lanes::cbrt(std::numeric_limits<float>::quiet_NaN())));
}

TEST(LaneMath, ArctangentWithinThreeTenMillionthsOfARadian) {
    const auto v = spread(100000, -20, 20, true);
    double worst = 0;
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
        worst = std::max(worst, std::fabs(lanes::atan2(v[i], v[i + 1]) - std::atan2(double{v[i]}, double{v[i + 1]})));
    }
    EXPECT_LT(worst, 3e-7);  // about one unit in the last place of π
    EXPECT_EQ(lanes::atan2(0.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(lanes::atan2(0.0f, -1.0f), 3.14159265f);
    EXPECT_FLOAT_EQ(lanes::atan2(-1.0f, 0.0f), -1.57079633f);
}

TEST(LaneMath, ExponentialOfNegativesWithinTwoUnitsInTheLastPlace) {
    double worst = 0;
    for (float x = -87.0f; x <= 0.0f; x += 0.00137f) worst = std::max(worst, ulps(lanes::exp_neg(x), std::exp(double{x})));
    EXPECT_LT(worst, 2.0);
    EXPECT_EQ(lanes::exp_neg(0.0f), 1.0f);
}

TEST(LaneMath, BaseTwoExponentialAndLogarithm) {
    double worst = 0;
    for (float x = -125.0f; x <= 127.0f; x += 0.0173f) worst = std::max(worst, ulps(lanes::exp2(x), std::exp2(double{x})));
    EXPECT_LT(worst, 2.0);
    EXPECT_EQ(lanes::exp2(0.0f), 1.0f);
    EXPECT_EQ(lanes::exp2(-3.0f), 0.125f);
    EXPECT_EQ(lanes::exp2(200.0f), std::numeric_limits<float>::infinity());
    EXPECT_EQ(lanes::exp2(-200.0f), std::numeric_limits<float>::min());  // held at 2^-126
    EXPECT_TRUE(std::isnan(lanes::exp2(std::numeric_limits<float>::quiet_NaN())));
    // The logarithm: within a few units in the last place of the result, or a few
    // hundred-millionths near 1 where the result itself is tiny.
    worst = 0;
    for (float x : spread(200000, -126, 127, false)) {
        const double exact = std::log2(double{x});
        worst = std::max(worst, std::fabs(lanes::log2(x) - exact) / std::max(std::fabs(exact), 1.0) / 0x1p-23);
    }
    EXPECT_LT(worst, 4.0);
    EXPECT_EQ(lanes::log2(1.0f), 0.0f);
    EXPECT_EQ(lanes::log2(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
}

// Every width computes each lane exactly as one float does, and the interleaved loads and
// stores put each pixel's channels in place.
template <class V>
void expect_lanes_match_scalar() {
    constexpr int N = lanes::width<V>;
    const auto x = spread(3 * N * 50, -30, 10, true);
    for (std::size_t at = 0; at + 3 * N <= x.size(); at += 3 * N) {
        V a, b, c;
        lanes::load3(&x[at], a, b, c);
        const V root = lanes::cbrt(a), angle = lanes::atan2(b, c), e = lanes::exp_neg(-lanes::abs(c)),
                s = lanes::sqrt(lanes::abs(b)), e2 = lanes::exp2(c), l2 = lanes::log2(lanes::abs(a));
        for (int i = 0; i < N; ++i) {
            const float r = x[at + 3 * i], g = x[at + 3 * i + 1], bl = x[at + 3 * i + 2];
            ASSERT_EQ(a[i], r);
            ASSERT_EQ(b[i], g);
            ASSERT_EQ(c[i], bl);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(root[i]), std::bit_cast<std::uint32_t>(lanes::cbrt(r)));
            ASSERT_EQ(std::bit_cast<std::uint32_t>(angle[i]), std::bit_cast<std::uint32_t>(lanes::atan2(g, bl)));
            ASSERT_EQ(std::bit_cast<std::uint32_t>(e[i]), std::bit_cast<std::uint32_t>(lanes::exp_neg(-std::fabs(bl))));
            ASSERT_EQ(std::bit_cast<std::uint32_t>(s[i]), std::bit_cast<std::uint32_t>(std::sqrt(std::fabs(g))));
            ASSERT_EQ(std::bit_cast<std::uint32_t>(e2[i]), std::bit_cast<std::uint32_t>(lanes::exp2(bl)));
            ASSERT_EQ(std::bit_cast<std::uint32_t>(l2[i]), std::bit_cast<std::uint32_t>(lanes::log2(std::fabs(r))));
            ASSERT_EQ(lanes::select(a < b, a, c)[i], r < g ? r : bl);
        }
        std::vector<float> back(3 * N);
        lanes::store3(back.data(), a, b, c);
        for (int i = 0; i < 3 * N; ++i) ASSERT_EQ(back[i], x[at + i]);
    }
}

// Table reads: every lane gets its own entry, and any() sees a single set lane anywhere.
template <class V>
void expect_gather_and_any() {
    constexpr int N = lanes::width<V>;
    std::vector<float> table(97);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<float>(i) * 1.5f;
    lanes::Int<V> at;
    for (int i = 0; i < N; ++i) at[i] = (i * 37 + 5) % 97;
    const V got = lanes::gather<V>(table.data(), at);
    for (int i = 0; i < N; ++i) ASSERT_EQ(got[i], table[static_cast<std::size_t>(at[i])]) << i;
    // A table of 8 read by a register permute: every entry at every lane.
    for (int shift = 0; shift < 8; ++shift) {
        for (int i = 0; i < N; ++i) at[i] = (i + shift) % 8;
        const V small = lanes::lookup8<V>(table.data() + 3, at);
        for (int i = 0; i < N; ++i) ASSERT_EQ(small[i], table[static_cast<std::size_t>(3 + at[i])]) << shift << ' ' << i;
    }
    const V zero{};
    EXPECT_FALSE(lanes::any(zero != zero));
    for (int i = 0; i < N; ++i) {
        V one = zero;
        one[i] = 1.0f;
        EXPECT_TRUE(lanes::any(one != zero)) << i;
    }
}

TEST(LaneMath, GatherAndAnyOnEveryWidthThisProcessorRuns) {
    expect_gather_and_any<lanes::F4>();
    // The 8- and 16-lane gathers are instructions of AVX2 and AVX-512.
    if (lanes::simd_level() >= 8) expect_gather_and_any<lanes::F8>();
    if (lanes::simd_level() >= 16) expect_gather_and_any<lanes::F16>();
}

TEST(LaneMath, EveryWidthMatchesOneFloatAtATime) {
    expect_lanes_match_scalar<lanes::F4>();
    expect_lanes_match_scalar<lanes::F8>();
    expect_lanes_match_scalar<lanes::F16>();
}

}  // namespace
