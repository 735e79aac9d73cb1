/*
 * Exercises the mapping from output pixels back to source pixels, the gain applied there, and the
 * decision whether a whole block of output pixels lies inside the picture. An affine first takes a
 * pixel centre to corrected coordinates; the warp then undoes the perspective and applies manual
 * distortion, the lens model and chromatic aberration, in that order. The same steps run on points
 * and on intervals, and the last test holds the two against each other. Expected values are worked
 * out by hand for the 4000 × 3000 picture that nearly all tests share.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "lens_models.h"
#include "zorva/pipeline/optics/warp.h"

namespace optics_warp_test {

using namespace zorva::pipeline::optics;
using zorva::geom::Affine;
using zorva::geom::Point;

namespace {

// The expected values below build on this size: centre (2000, 1500), half the longer side 2000,
// half the diagonal 2500.
constexpr double W = 4000, H = 3000;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Output pixels of a 1000 × 750 render onto the whole W × H picture.
const Affine FULL_FRAME{4, 0, 0, 4, 0, 0};

// Leaves the numerators alone and makes the denominator g·x + h·y + 1. The determinant is 1 for
// any g and h, so the inverse exists.
Homography tilt(double g, double h) { return {{1, 0, 0, 0, 1, 0, g, h, 1}}; }

Warp perspective_warp(const Homography& persp) {
    Warp w = Warp::neutral(W, H);
    w.persp = persp;
    // The two matrices have to be set together: persp decides whether the perspective step runs,
    // persp_inv is what the step applies. The dereference needs an invertible persp.
    w.persp_inv = *persp.inverse();
    return w;
}

}  // namespace

TEST(Warp, NeutralMapsEveryPointToItselfWithGainOne) {
    const Warp w = Warp::neutral(W, H);
    EXPECT_FALSE(w.per_channel());
    EXPECT_FALSE(w.needs_f64());
    EXPECT_FALSE(w.shades());
    for (const Point p : {Point{0, 0}, Point{123.25, 2999.5}, Point{-10, 5000}}) {
        for (std::size_t ch = 0; ch < 3; ++ch) EXPECT_EQ(w.to_source(ch, p.x, p.y), p);
        EXPECT_EQ(w.gain(p.x, p.y), 1.0f);
    }
    const auto m = w.frame(FULL_FRAME, 10, 20);
    ASSERT_TRUE(m);
    // The centre of pixel (10, 20) is (10.5, 20.5); times 4 that is (42, 82).
    EXPECT_EQ(m->corrected, (Point{42, 82}));
    EXPECT_EQ(m->source, (Point{42, 82}));
}

TEST(Warp, PerspectiveIsUndoneInCentredUnits) {
    const Homography p = tilt(0.1, -0.05);
    const Warp w = perspective_warp(p);
    // A corrected point carried forward by persp comes back through the warp.
    const double L = 2000;
    const Point q{0.3, -0.2};
    // The denominator is 0.1·0.3 + 0.05·0.2 + 1 = 1.04, so q moves to about (0.2885, -0.1923). The
    // warp has to bring the corrected point (2576.9, 1115.4) back to (2600, 1100).
    const Point t = p.apply(q.x, q.y);
    const Point s = w.to_source(1, 2000 + L * t.x, 1500 + L * t.y);
    EXPECT_NEAR(s.x, 2000 + L * q.x, 1e-9);
    EXPECT_NEAR(s.y, 1500 + L * q.y, 1e-9);
}

TEST(Warp, OnlyAnExactIdentityPerspectiveSkipsThePerspectivePath) {
    Warp w = Warp::neutral(W, H);
    // Deliberately not the inverse of persp, so the result reveals whether persp_inv was used.
    w.persp_inv = tilt(0.2, 0.0);
    // persp exactly the identity: persp_inv is not consulted.
    EXPECT_EQ(w.to_source(1, 3000, 1000), (Point{3000, 1000}));
    // One unit in the last place off the identity: the perspective is undone.
    w.persp.m[0] = std::nextafter(1.0, 2.0);
    const Point s = w.to_source(1, 3000, 1000);
    // x = 3000 is 0.5 in centred units and the denominator is 1.1, so the source x is about
    // 2909.09 instead of 3000.
    EXPECT_NEAR(s.x, 2000 + 2000 * 0.5 / (0.2 * 0.5 + 1), 1e-9);
}

TEST(Warp, VanishingPerspectiveDenominatorBecomesTinyPositive) {
    for (const double m22 : {0.0, -1e-301, 1e-301}) {
        SCOPED_TRACE(m22);
        Warp w = Warp::neutral(W, H);
        w.persp = tilt(0.5, 0);
        // The last row leaves m22 as the whole denominator. Zero, a tiny negative and a tiny
        // positive value are all replaced by +1e-300, so the division stays finite and the sign of
        // the coordinate does not flip.
        w.persp_inv = {{1, 0, 0, 0, 1, 0, 0, 0, m22}};
        // q = (0.25, 0): corrected = c + L · 0.25 / 1e-300, always on the positive side.
        const Point s = w.to_source(1, 2500, 1500);
        EXPECT_DOUBLE_EQ(s.x, 2000 + 2000 * (0.25 / 1e-300));
        EXPECT_TRUE(std::isfinite(s.x));
        // The offset 2499.5 puts the centre of pixel (0, 0) on 2500, the same point as above, now
        // far outside the picture.
        EXPECT_FALSE(w.covers(Affine{1, 0, 0, 1, 2499.5, 1499.5}, 0, 0));
    }
}

TEST(Warp, CorrectedToSourceAppliesDistortionLensAndAberrationInOrder) {
    std::mt19937_64 rng(3);
    Warp w = Warp::neutral(W, H);
    w.k1 = -0.1;
    w.ca = {0.002, 0.0, -0.001};
    w.lens = zorva_test::random_lens(rng);
    w.lens_dist = 0.75;
    const double hd = std::hypot(W, H) / 2;
    const Point p{3100, 700};
    for (std::size_t ch = 0; ch < 3; ++ch) {
        // 1. manual distortion
        const double dx = p.x - 2000, dy = p.y - 1500;
        // Distortion is normalised by half the diagonal. Here r² = 1850000 / 6250000 = 0.296 and f
        // = 0.9704, which moves the point to (3067.44, 723.68).
        const double f = 1 + w.k1 * (dx * dx + dy * dy) / (hd * hd);
        Point q{2000 + dx * f, 1500 + dy * f};
        // 2a. global warp, blended by lens_dist
        const auto g = embedded_warp_real(*w.lens->warp, ch, q.x, q.y, W, H);
        q = {q.x + (g.x - q.x) * 0.75, q.y + (g.y - q.y) * 0.75};
        // 2b. the stages, last first, blended once
        auto s = embedded_stage_real(*w.lens->stages[2], ch, q.x, q.y, W, H);
        s = embedded_stage_real(*w.lens->stages[1], ch, s.x, s.y, W, H);
        s = embedded_stage_real(*w.lens->stages[0], ch, s.x, s.y, W, H);
        // The blend weighs the result of the whole chain against the point that entered it.
        // Blending after each stage would give a different position.
        q = {q.x + (s.x - q.x) * 0.75, q.y + (s.y - q.y) * 0.75};
        // 3. chromatic aberration
        q = {2000 + (q.x - 2000) * (1 + w.ca[ch]), 1500 + (q.y - 1500) * (1 + w.ca[ch])};
        const Point got = w.to_source(ch, p.x, p.y);
        EXPECT_NEAR(got.x, q.x, 1e-9);
        EXPECT_NEAR(got.y, q.y, 1e-9);
    }
    // Without lens_dist the lens model does not move anything.
    w.lens_dist = 0;
    w.k1 = 0;
    // Exact equality is possible since channel 1 has an aberration of 0, which leaves no step that
    // moves the point.
    EXPECT_EQ(w.to_source(1, p.x, p.y), p);
}

TEST(Warp, FrameAcceptsThePictureEdgesAndNoFurther) {
    const Warp w = Warp::neutral(W, H);
    // Output pixel (0, 0) has its centre at (0.5, 0.5).
    const Affine to_corner{1, 0, 0, 1, -1, H};
    const auto m = w.frame(to_corner, 0, 0);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->source, (Point{-0.5, H + 0.5}));
    // The picture is accepted up to and including half a pixel beyond its edges. One representable
    // step past -1 puts the source just below -0.5, which is already outside.
    const Affine beyond{1, 0, 0, 1, std::nextafter(-1.0, -2.0), H};
    EXPECT_FALSE(w.frame(beyond, 0, 0));
    EXPECT_FALSE(w.covers(Affine{1, 0, 0, 1, 0, H + 0.1}, 0, 0));
    EXPECT_TRUE(w.covers(Affine{1, 0, 0, 1, W, 0}, 0, 0));
}

TEST(Warp, NotANumberSourceIsOutside) {
    Warp w = Warp::neutral(W, H);
    EmbeddedWarpStage stage;
    stage.center = {0.5, 0.5};
    stage.radius = 0.5;
    stage.reciprocal = true;  // a zero polynomial everywhere
    w.lens = EmbeddedLens{};
    w.lens->stages[0] = stage;
    // With an amount of 0 the lens model would be skipped and the pixel would count as covered.
    w.lens_dist = 1;
    EXPECT_FALSE(w.covers(FULL_FRAME, 100, 100));
}

TEST(Warp, ManualVignettingGain) {
    Warp w = Warp::neutral(W, H);
    w.vig_stops = 1;
    w.vig_power = 4;
    EXPECT_TRUE(w.shades());
    const double hd = 2500;  // half the diagonal of 4000 × 3000
    struct Case {
        const char* name;
        double r;
        double stops;
    };
    // The gain is 2^(stops · r^power), with r in half diagonals and capped at 1.5. So r = 0.25
    // gives 0.25⁴ = 1/256 stop, while r = 1.5 and r = 3 both give 1.5⁴ = 5.0625 stops.
    for (const Case c : {Case{"centre", 0, 0}, Case{"quarter", 0.25, 1.0 / 256}, Case{"corner", 1, 1},
                         Case{"one_and_a_half", 1.5, 5.0625}, Case{"beyond", 3, 5.0625}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(w.gain(2000 + c.r * hd, 1500), static_cast<float>(std::exp2(c.stops)));
    }
}

TEST(Warp, EmbeddedVignetteGainIsBlendedByItsAmount) {
    Warp w = Warp::neutral(W, H);
    EmbeddedVignette v;
    v.k = {1, 0, 0, 0, 0};
    v.center = {0.5, 0.5};
    v.radius = 0.5;  // m = 2000
    w.lens = EmbeddedLens{};
    w.lens->vignette = v;
    EXPECT_FALSE(w.shades());
    EXPECT_EQ(w.gain(4000, 1500), 1.0f);
    w.lens_vig = 0.5;
    // vig_power is left at its neutral value, which is the exponent 4 in the expectation below.
    w.vig_stops = 1;
    EXPECT_TRUE(w.shades());
    // V = 1 + 1 at u = 1; manual: r = 2000 / 2500 = 0.8.
    EXPECT_FLOAT_EQ(w.gain(4000, 1500), static_cast<float>(std::exp2(std::pow(0.8, 4)) * 1.5));
}

TEST(Warp, PerChannelAndNeedsF64) {
    std::mt19937_64 rng(9);
    Warp w = Warp::neutral(W, H);
    w.ca = {0.001, 0, 0.001};
    EXPECT_TRUE(w.per_channel());
    w.ca = {0, 0, 0};

    EmbeddedLens equal_planes;
    equal_planes.warp = zorva_test::random_warp(rng);
    // Making the three planes equal removes the channel dependence, so one mapping can serve all
    // channels although the lens is active.
    equal_planes.warp->planes[1] = equal_planes.warp->planes[2] = equal_planes.warp->planes[0];
    w.lens = equal_planes;
    w.lens_dist = 1;
    EXPECT_FALSE(w.per_channel());
    EXPECT_FALSE(w.needs_f64());

    w.lens = zorva_test::random_lens(rng);
    EXPECT_TRUE(w.per_channel());
    EXPECT_TRUE(w.needs_f64());
    // The amount gates both answers: a lens that is present but has amount 0 asks for neither
    // separate channels nor double precision.
    w.lens_dist = 0;
    EXPECT_FALSE(w.per_channel());
    EXPECT_FALSE(w.needs_f64());

    // A stage whose channels differ in one coefficient only.
    EmbeddedLens one_stage;
    one_stage.stages[2] = zorva_test::random_stage(rng, false);
    auto& planes = one_stage.stages[2]->planes;
    planes[1] = planes[2] = planes[0];
    w.lens = one_stage;
    w.lens_dist = 1;
    EXPECT_FALSE(w.per_channel());
    planes[2][18] += 0.5;
    // The change was made in one_stage, so it has to be assigned to the warp again to take effect.
    w.lens = one_stage;
    EXPECT_TRUE(w.per_channel());
}

TEST(Warp, EqualityIsFieldByFieldAndNaNNeverEqual) {
    std::mt19937_64 rng(11);
    Warp base = Warp::neutral(W, H);
    base.lens = zorva_test::random_lens(rng);
    base.lens_dist = 1;
    EXPECT_EQ(base, base);
    struct Case {
        const char* name;
        void (*spoil)(Warp&);
    };
    const Case cases[] = {
        {"w", [](Warp& w) { w.w = NaN; }},
        {"h", [](Warp& w) { w.h = NaN; }},
        {"persp", [](Warp& w) { w.persp.m[4] = NaN; }},
        {"persp_inv", [](Warp& w) { w.persp_inv.m[8] = NaN; }},
        {"k1", [](Warp& w) { w.k1 = NaN; }},
        {"vig_stops", [](Warp& w) { w.vig_stops = NaN; }},
        {"vig_power", [](Warp& w) { w.vig_power = NaN; }},
        {"ca", [](Warp& w) { w.ca[2] = NaN; }},
        {"lens", [](Warp& w) { w.lens->stages[1]->planes[0][7] = NaN; }},
        {"lens_dist", [](Warp& w) { w.lens_dist = NaN; }},
        {"lens_vig", [](Warp& w) { w.lens_vig = NaN; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Warp spoilt = base;
        c.spoil(spoilt);
        // Comparing the object with itself shows that the field takes part: if equality left it
        // out, or took a shortcut on identical addresses, the result would be true.
        EXPECT_FALSE(spoilt == spoilt);
        EXPECT_FALSE(spoilt == base);
    }
    Warp other = base;
    other.ca[1] = 1e-6;
    EXPECT_NE(other, base);
}

TEST(Warp, DebugTextNamesTheFieldsInOrder) {
    Warp w = Warp::neutral(W, H);
    const std::string text = debug_text(w);
    EXPECT_EQ(text.rfind("Warp { w: 4000", 0), 0u) << text;
    std::size_t at = 0;
    for (const char* name : {"w:", "h:", "persp:", "persp_inv:", "k1:", "vig_stops:", "vig_power:", "ca:", "lens:",
                             "lens_dist:", "lens_vig:"}) {
        // The leading space keeps a name from matching the tail of a longer one, and searching on
        // from the previous hit enforces the order.
        const std::size_t found = text.find(std::string(" ") + name, at);
        ASSERT_NE(found, std::string::npos) << name << " in " << text;
        at = found + 1;
    }
}

TEST(BlockCoverage, EmptyBlockIsMixed) {
    const Warp w = Warp::neutral(W, H);
    // The bounds are x0, x1, y0, y1 with the ends excluded, so 5 to 5 holds no pixel. Empty and
    // reversed ranges both get the answer that makes no claim.
    EXPECT_EQ(w.block_coverage(FULL_FRAME, 5, 5, 0, 16), BlockCoverage::Mixed);
    EXPECT_EQ(w.block_coverage(FULL_FRAME, 0, 32, 9, 3), BlockCoverage::Mixed);
}

TEST(BlockCoverage, ZeroOrNaNPerspectiveDenominatorIsMixed) {
    // den = 1 − 2·qx vanishes at qx = 0.5, the transformed x 3000; the block spans it.
    Warp w = Warp::neutral(W, H);
    w.persp = tilt(1, 0);
    w.persp_inv = tilt(-2, 0);
    // The block's centres run from 2990.5 to 3021.5, where the denominator goes from about 0.0095
    // to -0.0215 and so passes through zero.
    const Affine at{1, 0, 0, 1, 2990, 1000};
    EXPECT_EQ(w.block_coverage(at, 0, 32, 0, 16), BlockCoverage::Mixed);
    w.persp_inv.m[8] = NaN;
    EXPECT_EQ(w.block_coverage(Affine{1, 0, 0, 1, 100, 100}, 0, 32, 0, 16), BlockCoverage::Mixed);
    // The same block away from the pole is settled.
    w.persp_inv = tilt(-0.2, 0);
    // The denominator is now about 1.19 and the left edge maps to x ≈ 404, well inside the
    // picture.
    EXPECT_EQ(w.block_coverage(Affine{1, 0, 0, 1, 100, 100}, 0, 32, 0, 16), BlockCoverage::Full);
}

TEST(BlockCoverage, SettlesBlocksWellInsideAndWellOutside) {
    const Warp w = perspective_warp(tilt(0.05, 0.02));
    EXPECT_EQ(w.block_coverage(FULL_FRAME, 100, 132, 100, 116), BlockCoverage::Full);
    const Affine left{1, 0, 0, 1, -500, 0};
    EXPECT_EQ(w.block_coverage(left, 0, 32, 0, 16), BlockCoverage::Empty);
    const Affine below{1, 0, 0, 1, 0, 4000};
    EXPECT_EQ(w.block_coverage(below, 0, 32, 0, 16), BlockCoverage::Empty);
    // Without perspective the transformed edge is the picture's edge.
    const Affine straddling{1, 0, 0, 1, -16, 100};
    EXPECT_EQ(Warp::neutral(W, H).block_coverage(straddling, 0, 32, 0, 16), BlockCoverage::Mixed);
}

namespace {

// Warps of every kind of step, with a fixed seed.
Warp random_warp(std::mt19937_64& rng, int kind) {
    std::uniform_real_distribution<double> u(-1, 1);
    Warp w = Warp::neutral(W, H);
    if (kind == 0 || kind == 5) {
        // The entries stay so close to the identity that the diagonal outweighs the rest of its
        // row, so the inverse exists. Braced initialisers are evaluated left to right, which keeps
        // the order of the random draws fixed.
        w.persp = {{1 + 0.05 * u(rng), 0.05 * u(rng), 0.05 * u(rng), 0.05 * u(rng), 1 + 0.05 * u(rng), 0.05 * u(rng),
                    0.1 * u(rng), 0.1 * u(rng), 1}};
        w.persp_inv = *w.persp.inverse();
    }
    if (kind == 1 || kind == 5) w.k1 = 0.2 * u(rng);
    if (kind >= 2) {
        // The lens must exist before the lines below write into it. Its amount ranges from 0.5 to
        // 1.5, so the blend also overshoots the model's own result.
        w.lens = EmbeddedLens{};
        w.lens_dist = 1 + 0.5 * u(rng);
    }
    if (kind == 2 || kind == 5) w.lens->warp = zorva_test::random_warp(rng);
    if (kind == 3 || kind == 5) w.lens->stages[0] = zorva_test::random_stage(rng, false);
    if (kind == 4 || kind == 5) w.lens->stages[2] = zorva_test::random_stage(rng, true);
    if (kind == 5) w.lens->stages[1] = zorva_test::random_stage(rng, false);
    if (kind == 5 || kind == 1) w.ca = {0.003 * u(rng), 0.003 * u(rng), 0.003 * u(rng)};
    return w;
}

// Indexed by the kind passed to random_warp, so the order has to follow its branches.
const char* const KINDS[] = {"perspective", "k1_and_aberration", "global_warp", "plain_stage", "reciprocal_stage",
                             "everything"};

}  // namespace

// The interval evaluation encloses every pixel centre's point mapping, so Full and Empty
// are never claimed wrongly.
TEST(BlockCoverage, IntervalBoxEnclosesEveryPixelOfTheBlock) {
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> u(-1, 1);
    std::uniform_int_distribution<std::uint32_t> start(0, 1100), size(1, 40);
    int settled = 0, full = 0, empty = 0;
    for (int kind = 0; kind < 6; ++kind) {
        SCOPED_TRACE(KINDS[kind]);
        for (int trial = 0; trial < 60; ++trial) {
            const Warp w = random_warp(rng, kind);
            // Output pixels of a turned, scaled render, partly off the picture.
            const double a = 0.4 * u(rng), s = 3 + u(rng);
            const Affine m{s * std::cos(a), s * std::sin(a), -s * std::sin(a), s * std::cos(a), 1500 * u(rng),
                           1000 * u(rng) + 500};
            const std::uint32_t x0 = start(rng), y0 = start(rng), x1 = x0 + size(rng), y1 = y0 + size(rng);
            // Covers the pixel centres, not the pixel edges. A size of at least 1 keeps the lower
            // bound from exceeding the upper one.
            const Interval bu(x0 + 0.5, x1 - 0.5), bv(y0 + 0.5, y1 - 0.5);
            // The same arithmetic as m.apply, carried out on intervals, so the result bounds the
            // transformed centre of each pixel in the block.
            const Interval tx = bu * m.a + bv * m.c + m.e, ty = bu * m.b + bv * m.d + m.f;
            const auto box = w.to_source_real(1, tx, ty);
            const BlockCoverage coverage = w.block_coverage(m, x0, x1, y0, y1);
            settled += coverage != BlockCoverage::Mixed;
            full += coverage == BlockCoverage::Full;
            empty += coverage == BlockCoverage::Empty;
            for (std::uint32_t y = y0; y < y1; ++y) {
                for (std::uint32_t x = x0; x < x1; ++x) {
                    const Point t = m.apply(x + 0.5, y + 0.5);
                    const Point p = w.to_source(1, t.x, t.y);
                    // An empty axis means that no bounds could be given, so there is nothing to
                    // hold the point against.
                    if (!box.x.is_empty()) {
                        ASSERT_TRUE(p.x >= box.x.lo() && p.x <= box.x.hi()) << p.x << " at " << x << "," << y;
                    }
                    if (!box.y.is_empty()) {
                        ASSERT_TRUE(p.y >= box.y.lo() && p.y <= box.y.hi()) << p.y << " at " << x << "," << y;
                    }
                    if (coverage == BlockCoverage::Full) {
                        ASSERT_TRUE(w.covers(m, x, y));
                    }
                    if (coverage == BlockCoverage::Empty) {
                        ASSERT_FALSE(w.covers(m, x, y));
                    }
                }
            }
        }
    }
    // The property is not vacuous: many blocks are settled either way.
    EXPECT_GT(full, 40);
    // Of the 360 blocks enough must be settled each way; a block_coverage that answered Mixed
    // throughout would pass the loop above but fail here.
    EXPECT_GT(empty, 40);
    EXPECT_GT(settled, 100);
}

}  // namespace optics_warp_test
