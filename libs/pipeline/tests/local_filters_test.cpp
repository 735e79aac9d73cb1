/*
 * Tests the guided filters and the sliding median on single-channel planes. The guided tests
 * compare guided, its subsampled form guided_fast and the two-plane guided_cross with known
 * results, with each other or with a Gaussian blur, mostly within tolerances. The median tests
 * compare bit patterns, because signed zeros and NaNs must be selected exactly; their references
 * are a Python script's output and small rows worked out by hand. Random planes come from seeded
 * generators, so failures repeat.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "plane_files.h"
#include "python_ref.h"
#include "zorva/pipeline/local/filters.h"
#include "zorva/raster/blur.h"

using namespace zorva::pipeline::local;
using zorva::raster::Plane;
using zorva_test::bits;

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
const float NAN_F = std::numeric_limits<float>::quiet_NaN();

Plane noise(std::size_t w, std::size_t h, unsigned seed, float lo = -2.0f, float hi = 2.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    return Plane::from_fn(w, h, [&](std::size_t, std::size_t) { return d(rng); });
}

// A smooth picture with one strong vertical edge.
Plane edge_picture(std::size_t w, std::size_t h) {
    // The step from -3 to 1 lies between columns w / 2 - 1 and w / 2, so between 39 and 40 at a
    // width of 80. The rows add a ripple of at most 0.06.
    return Plane::from_fn(w, h, [w](std::size_t x, std::size_t y) {
        return (x < w / 2 ? -3.0f : 1.0f) + 0.01f * static_cast<float>(y % 7);
    });
}

// Walks a's pixels and indexes b alongside, so b must have at least as many.
float max_abs_diff(const Plane& a, const Plane& b) {
    float m = 0;
    for (std::size_t i = 0; i < a.pixel_count(); ++i) m = std::max(m, std::fabs(a.pixels()[i] - b.pixels()[i]));
    return m;
}

// Unlike a float comparison, this tells -0 from +0 and accepts a NaN that matches its
// counterpart's bits. A fatal failure here leaves only this helper; the calling test goes on.
void expect_same_bits(const Plane& a, const Plane& b) {
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    for (std::size_t i = 0; i < a.pixel_count(); ++i)
        ASSERT_EQ(bits(a.pixels()[i]), bits(b.pixels()[i])) << "pixel " << i;
}

}  // namespace

TEST(GuidedFastStep, IsAThirdOfTheRadiusHeldToOneAndSixteen) {
    struct Case {
        float r;
        std::uint32_t step;
    };
    // The quotient is cut, not rounded: 47.9 / 3 is 15.97 and gives 15, and 5 / 3 gives 1. NaN and
    // negative radii fall to the lower limit, infinity to the upper.
    for (const Case c : {Case{5, 1}, {6, 2}, {30, 10}, {100, 16}, {0, 1}, {-9, 1}, {NAN_F, 1}, {INF, 16}, {47.9f, 15}})
        EXPECT_EQ(guided_fast_step(c.r), c.step) << c.r;
}

TEST(Guided, AConstantPlaneComesBackConstant) {
    const Plane flat = Plane::filled(53, 31, 0.37f);
    // The radius of 40 is larger than the plane's 31 rows, so windows reach past the borders, and
    // a border handled with wrong weights would disturb the constant.
    for (const Plane& q : {guided(flat, 4, 0.1f), guided_fast(flat, 40, 0.1f), guided_fast(flat, 7, 0.35f),
                           median_hv(flat, 3)}) {
        ASSERT_EQ(q.width(), 53u);
        ASSERT_EQ(q.height(), 31u);
        EXPECT_LT(max_abs_diff(q, flat), 1e-6f);
    }
}

TEST(Guided, FastEqualsPlainBelowARadiusOfSix) {
    const Plane p = noise(67, 45, 3);
    // Below 6 the step is 1 (5.99 / 3 is cut to 1), so nothing is subsampled and the fast form has
    // to agree bit for bit.
    for (const float r : {0.5f, 1.0f, 2.5f, 5.0f, 5.99f}) expect_same_bits(guided_fast(p, r, 0.2f), guided(p, r, 0.2f));
}

TEST(Guided, FlatAreasTakeTheMeanAndStrongEdgesStay) {
    const Plane p = edge_picture(80, 40);
    const Plane q = guided(p, 3, 0.01f);
    const Plane blurred = zorva::raster::gaussian(p, 3);
    // The four-stop edge survives next to it, where a blur of the same radius smears it.
    for (const std::size_t x : {38u, 39u, 40u, 41u})
        EXPECT_LT(std::fabs(q(x, 20) - p(x, 20)), 0.1f * std::fabs(blurred(x, 20) - p(x, 20))) << x;
    // The small ripple is far below eps and is smoothed away.
    const Plane ripple = Plane::from_fn(40, 40, [](std::size_t, std::size_t y) { return 0.01f * (y % 2); });
    // The ripple alternates between 0 and 0.01 and row 20 holds 0, so a result near 0.005 can only
    // be the local mean.
    EXPECT_NEAR(guided(ripple, 4, 1.0f)(20, 20), 0.005f, 0.001f);
}

TEST(Guided, FastFollowsPlainAtLargeRadii) {
    // A smooth field: the subsampled coefficients must land back where they belong.
    const Plane p = Plane::from_fn(240, 160, [](std::size_t x, std::size_t y) {
        return std::sin(static_cast<float>(x) / 37.0f) + std::cos(static_cast<float>(y) / 23.0f);
    });
    // A radius of 18 gives a step of 6, so the coefficients are truly computed on a coarser grid
    // and brought back.
    const Plane fast = guided_fast(p, 18, 0.5f), plain = guided(p, 18, 0.5f);
    EXPECT_LT(max_abs_diff(fast, plain), 0.1f);  // of a range of 4
}

TEST(Guided, MismatchedPlanesAreABrokenContract) {
    // Both planes have 12 pixels, so comparing pixel counts would not notice the mismatch; width
    // and height must be compared.
    const Plane a = Plane::filled(4, 3, 1.0f), b = Plane::filled(3, 4, 1.0f);
    EXPECT_THROW(
        {
            try {
                guided_apply(a, a, b);
            } catch (const zorva::raster::RasterFailure& e) {
                EXPECT_NE(std::string(e.what()).find("zip_map: size mismatch"), std::string::npos);
                // Rethrown so that the surrounding EXPECT_THROW still sees the exception after the
                // message has been checked.
                throw;
            }
        },
        zorva::raster::RasterFailure);
    EXPECT_THROW(guided_cross(a, b, 2, 0.02f), zorva::raster::RasterFailure);
}

TEST(GuidedCross, AConstantInputComesBackClampedWhateverTheGuide) {
    const Plane guide = edge_picture(60, 30);
    // The three constants cover a value inside the range, one clamped down to 1 and one clamped up
    // to 0.
    for (const float c : {0.3f, 1.7f, -0.5f}) {
        const Plane q = guided_cross(guide, Plane::filled(60, 30, c), 3, 0.02f);
        EXPECT_LT(max_abs_diff(q, Plane::filled(60, 30, std::clamp(c, 0.0f, 1.0f))), 1e-5f) << c;
    }
}

TEST(GuidedCross, NeverLeavesZeroToOne) {
    Plane guide = noise(70, 50, 11, -12, 6);
    // Single infinite and NaN guide pixels could spread through window averages. The comparisons
    // below are false for NaN, so a NaN in the result fails too, not just a value out of range.
    guide(3, 4) = INF;
    guide(30, 20) = -INF;
    guide(50, 40) = NAN_F;
    const Plane p = noise(70, 50, 12, -3, 4);
    for (const float sigma : {1.0f, 4.0f, 25.0f}) {
        const Plane q = guided_cross(guide, p, sigma, 0.02f);
        for (const float v : q.pixels()) {
            ASSERT_GE(v, 0.0f) << sigma;
            ASSERT_LE(v, 1.0f) << sigma;
        }
    }
}

TEST(GuidedCross, PullsAMaskOntoTheGuidesEdge) {
    // A mask that spills four pixels past the guide's edge is pulled back onto it.
    const Plane guide = edge_picture(80, 40);
    // The mask is 1 up to column 43 while the guide changes at column 40. Column 42 is therefore 1
    // in the input and has to drop below one half.
    const Plane mask = Plane::from_fn(80, 40, [](std::size_t x, std::size_t) { return x < 44 ? 1.0f : 0.0f; });
    const Plane q = guided_cross(guide, mask, 6, 0.02f);
    EXPECT_GT(q(30, 20), 0.9f);
    EXPECT_LT(q(42, 20), 0.5f);  // on the far side of the guide's edge
    EXPECT_LT(q(60, 20), 0.05f);
}

// ---- median -------------------------------------------------------------------------------

TEST(Median, EqualsNumpySlidingMediansBitForBit) {
    // Values in eighths, so that windows hold ties; infinities of both signs.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> d(-40, 40);
    const auto picture = [&](std::size_t w, std::size_t h) {
        Plane p = Plane::from_fn(w, h, [&](std::size_t, std::size_t) { return static_cast<float>(d(rng)) / 8.0f + 0.0f; });
        // Every seventeenth pixel in row order becomes infinite, starting with -INF at index 0 and
        // alternating in sign.
        for (std::size_t i = 0; i < p.pixel_count(); i += 17) p.pixels()[i] = (i / 17) % 2 ? INF : -INF;
        return p;
    };
    constexpr std::size_t RMAX = 24;
    // The second is smaller than most windows: radii beyond its size.
    for (const Plane& p : {picture(61, 47), picture(7, 5)}) {
        zorva_test::TempDir dir;
        zorva_test::write_f32(dir / "in.bin", p.pixels());
        std::string out;
        ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/median_ref.py",
                                           zorva_test::shell_quote(dir / "in.bin") + " " + std::to_string(p.width()) + " " +
                                               std::to_string(p.height()) + " " + std::to_string(RMAX) + " " +
                                               zorva_test::shell_quote(dir / "out.bin"),
                                           out));
        const std::vector<float> want = zorva_test::read_f32(dir / "out.bin");
        ASSERT_EQ(want.size(), RMAX * p.pixel_count());
        // The script writes one whole plane per radius, starting with radius 1, so radius r begins
        // at (r - 1) times the pixel count.
        for (std::size_t r = 1; r <= RMAX; ++r) {
            const Plane got = median_hv(p, r);
            for (std::size_t i = 0; i < p.pixel_count(); ++i)
                ASSERT_EQ(bits(got.pixels()[i]), bits(want[(r - 1) * p.pixel_count() + i]))
                    << p.width() << "x" << p.height() << " r " << r << " pixel " << i;
        }
    }
}

TEST(Median, OrdersSignedZerosAndNaNsAsTotalOrder) {
    // Negating flips the sign bit, which places this NaN below -INF in the total order, while the
    // positive one ranks above INF.
    const float nneg = -NAN_F;
    struct Case {
        const char* name;
        std::vector<float> src;
        std::size_t r;
        std::vector<float> want;
    };
    // Windows repeat the end values at the borders. In the row starting INF, NaN, the first window
    // is INF, INF, NaN, whose middle is INF; a shortened window of two would have no single
    // middle.
    const std::vector<Case> cases = {
        {"negative_zero_below_positive_zero", {-0.0f, 0.0f, -0.0f}, 1, {-0.0f, -0.0f, -0.0f}},
        {"positive_zero_majority", {0.0f, -0.0f, 0.0f, 0.0f}, 1, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"positive_nan_highest", {NAN_F, 1.0f, 2.0f}, 1, {NAN_F, 2.0f, 2.0f}},
        {"negative_nan_lowest", {nneg, 1.0f, 2.0f}, 1, {nneg, 1.0f, 2.0f}},
        {"nans_beyond_infinities", {INF, NAN_F, -INF, nneg, 3.0f}, 1, {INF, INF, -INF, -INF, 3.0f}},
        {"single_value", {5.5f}, 4, {5.5f}},
        {"spike_removed", {1.0f, 1.0f, 9.0f, 1.0f, 1.0f}, 1, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        // The filler value exposes any output element that median_row leaves unwritten.
        std::vector<float> dst(c.src.size(), 123.0f);
        median_row(c.src, dst, c.r);
        for (std::size_t i = 0; i < dst.size(); ++i) EXPECT_EQ(bits(dst[i]), bits(c.want[i])) << c.name << " at " << i;
    }
}

TEST(Median, RadiusZeroAndEmptyRows) {
    Plane p = noise(9, 4, 5);
    // The NaN and the negative zero show that radius 0 hands the values through with their bits
    // unchanged.
    p(2, 2) = NAN_F;
    p(3, 1) = -0.0f;
    expect_same_bits(median_hv(p, 0), p);
    std::vector<float> none;
    median_row(none, none, 3);  // writes nothing
    EXPECT_TRUE(median_hv(Plane{}, 2).empty());
}

TEST(Median, AnyRadiusBeyondTheRowGivesTheSameSelection) {
    const Plane p = noise(13, 6, 21);
    // At radius 12 in a row of 13, the first and last values fill 14 of the 25 places, so the
    // median lies between them. Each further step adds one copy of both ends, one on either side
    // of the median, and the selection stays the same.
    const Plane wide = median_hv(p, 12);  // the row's own length less one
    expect_same_bits(median_hv(p, 13), wide);
    expect_same_bits(median_hv(p, 1000000), wide);
    // The lone 9 is outvoted by its neighbours in its own row, 1, 9, 1, so the whole plane comes
    // back as 1.
    const Plane spike = Plane::from_fn(5, 5, [](std::size_t x, std::size_t y) { return x == 2 && y == 2 ? 9.0f : 1.0f; });
    expect_same_bits(median_hv(spike, 1), Plane::filled(5, 5, 1.0f));
}
