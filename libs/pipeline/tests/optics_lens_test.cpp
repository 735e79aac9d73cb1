/*
 * Compares the embedded lens models with formulas written out by hand, then verifies that turning
 * or mirroring a model agrees with turning or mirroring the picture. The model functions take
 * pixel coordinates plus the picture size, while centres are stored as fractions of that size and
 * offsets are divided by a scale m derived from the radius. The first tests fix the meaning of the
 * coefficient slots, and the reorientation tests rely on it. The last test ties both halves
 * together by sending random points through the original and the reoriented model.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "lens_models.h"
#include "zorva/pipeline/optics/lens.h"

using namespace zorva::pipeline::optics;
using zorva::geom::Orientation;
using zorva::geom::Point;
using zorva_test::random_lens;

namespace {

Point warp_point(const EmbeddedWarp& w, std::size_t ch, Point p, double W, double H) {
    const auto s = embedded_warp_real(w, ch, p.x, p.y, W, H);
    return {s.x, s.y};
}

Point stage_point(const EmbeddedWarpStage& st, std::size_t ch, Point p, double W, double H) {
    const auto s = embedded_stage_real(st, ch, p.x, p.y, W, H);
    return {s.x, s.y};
}

// Sets just the constant term, so the polynomial is 1 at any radius. Its reciprocal is 1 as well,
// which makes the stage an identity in both modes, whatever the centre and radius.
EmbeddedWarpStage identity_stage(bool reciprocal) {
    EmbeddedWarpStage s;
    for (auto& c : s.planes) c[0] = 1.0;
    s.center = {0.4, 0.6};
    s.radius = 0.7;
    s.reciprocal = reciprocal;
    return s;
}

}  // namespace

TEST(EmbeddedModels, NeutralCoefficientsMapEveryPointToItself) {
    EmbeddedWarp warp;
    for (auto& p : warp.planes) p = {1, 0, 0, 0, 0, 0};
    warp.center = {0.45, 0.55};
    warp.radius = 0.8;
    // The last point lies outside the 4000 × 3000 picture: the models are defined there too and do
    // not clamp.
    for (const Point p : {Point{0, 0}, Point{1234.5, 987.25}, Point{4000, 3000}, Point{-50, 3100}}) {
        for (std::size_t ch = 0; ch < 3; ++ch) {
            const Point w = warp_point(warp, ch, p, 4000, 3000);
            EXPECT_NEAR(w.x, p.x, 1e-9);
            EXPECT_NEAR(w.y, p.y, 1e-9);
            for (const bool reciprocal : {false, true}) {
                const Point s = stage_point(identity_stage(reciprocal), ch, p, 4000, 3000);
                EXPECT_NEAR(s.x, p.x, 1e-9);
                EXPECT_NEAR(s.y, p.y, 1e-9);
            }
        }
    }
}

TEST(EmbeddedModels, GlobalWarpIsRadialPolynomialPlusTangentialTerm) {
    EmbeddedWarp warp;
    // Slots 0 to 3 are the radial coefficients for powers 0 to 3 of r²; slots 4 and 5 are the
    // tangential pair. All values differ, so swapped slots would show up in the result.
    warp.planes[1] = {1.0, 0.1, -0.02, 0.003, 0.01, -0.02};
    warp.center = {0.5, 0.5};
    warp.radius = 0.5;  // m = 1000 on a 2000 × 1000 picture
    // d = (0.3, -0.4): r² = 0.25.
    const Point s = warp_point(warp, 1, {1300, 100}, 2000, 1000);
    const double dx = 0.3, dy = -0.4, r2 = 0.25;
    // Here f = 1.023796875, giving sx ≈ 0.29614 and sy ≈ -0.39902, so the point lands near
    // (1296.14, 100.98).
    const double f = 1.0 + 0.1 * r2 - 0.02 * r2 * r2 + 0.003 * r2 * r2 * r2;
    const double sx = dx * f + 2 * 0.01 * dx * dy - 0.02 * (r2 + 2 * dx * dx);
    const double sy = dy * f + 2 * -0.02 * dx * dy + 0.01 * (r2 + 2 * dy * dy);
    EXPECT_NEAR(s.x, 1000 + 1000 * sx, 1e-9);
    EXPECT_NEAR(s.y, 500 + 1000 * sy, 1e-9);
}

TEST(EmbeddedModels, StageRadiusLimitsClampOnlyWhenOrdered) {
    // f = 1 + r: a point at r = 0.5 is pushed to 1.5 × its offset, unless the radius is clamped.
    EmbeddedWarpStage stage = identity_stage(false);
    stage.center = {0.5, 0.5};
    stage.radius = 0.5;
    // Slot 1 multiplies r itself: stages have odd powers, unlike the global warp, which is a
    // polynomial in r².
    for (auto& c : stage.planes) c[1] = 1.0;
    const Point p{1500, 500};  // d = (0.5, 0) on 2000 × 1000
    struct Case {
        const char* name;
        double lo, hi, factor;
    };
    for (const Case c : {Case{"within", 0.0, 2.0, 1.5}, Case{"clamped_above", 0.0, 0.2, 1.2},
                         Case{"clamped_below", 0.8, 2.0, 1.8}, Case{"reversed_limits", 0.2, 0.1, 1.5}}) {
        SCOPED_TRACE(c.name);
        // Slots 17 and 18 hold the lower and upper radius limit. Clamping changes the radius fed
        // to the polynomial but not the offset: with limits 0 and 0.2, f = 1.2 still multiplies
        // the offset 0.5, giving x = 1600. Limits in reversed order are ignored.
        for (auto& k : stage.planes) k[17] = c.lo, k[18] = c.hi;
        const Point s = stage_point(stage, 0, p, 2000, 1000);
        EXPECT_NEAR(s.x, 1000 + 1000 * 0.5 * c.factor, 1e-9);
        EXPECT_NEAR(s.y, 500, 1e-9);
    }
}

TEST(EmbeddedModels, StagePolynomialRunsToTheFourteenthPower) {
    EmbeddedWarpStage stage = identity_stage(false);
    stage.center = {0.5, 0.5};
    stage.radius = 0.5;
    // The upper limit of 10 keeps r = 1.1 unclamped. A radius above 1 makes the high power count:
    // 1.1^14 ≈ 3.797, so y comes out near 5777.
    for (auto& c : stage.planes) c[14] = 1.0, c[18] = 10.0;
    // d = (0, 1.1): f = 1 + 1.1^14.
    const Point s = stage_point(stage, 2, {1000, 1600}, 2000, 1000);
    EXPECT_NEAR(s.y, 500 + 1000 * 1.1 * (1 + std::pow(1.1, 14)), 1e-8);
    EXPECT_NEAR(s.x, 1000, 1e-9);
}

TEST(EmbeddedModels, ReciprocalStageWithZeroPolynomialIsNotFinite) {
    EmbeddedWarpStage stage = identity_stage(true);
    for (auto& c : stage.planes) c[0] = 0.0;
    const Point s = stage_point(stage, 1, {1000, 700}, 4000, 3000);
    EXPECT_FALSE(std::isfinite(s.x) && std::isfinite(s.y));
    // The interval overload reports the same failure as an empty box. Callers must read that as
    // "no bounds known", not as "no points".
    const auto box = embedded_stage_real(stage, 1, Interval(990, 1010), Interval(690, 710), 4000, 3000);
    EXPECT_TRUE(box.x.is_empty());
}

TEST(EmbeddedModels, ZeroRadiusUsesTheScaleFloor) {
    // c0 = 2 doubles the offset from the centre whatever the scale, as long as it is not 0.
    EmbeddedWarpStage stage = identity_stage(false);
    for (auto& c : stage.planes) c[0] = 2.0;
    // A zero radius would make the scale zero and the normalised offset a division by zero; the
    // floor keeps it finite. The point lies a millionth of a pixel off the centre, so its offset
    // is small but not zero.
    stage.radius = 0.0;
    stage.center = {0.5, 0.5};
    const Point s = stage_point(stage, 1, {2000.000001, 1500}, 4000, 3000);
    EXPECT_TRUE(std::isfinite(s.x));
    EXPECT_NEAR(s.x, 2000.000002, 1e-6);
    EmbeddedVignette v;
    v.k = {1, 0, 0, 0, 0};
    EXPECT_TRUE(std::isfinite(embedded_vignette_gain(v, 2000.000001, 1500, 4000, 3000)));
}

TEST(EmbeddedModels, VignetteGainIsPolynomialInSquaredRadius) {
    EmbeddedVignette v;
    // There is no slot for a constant: the 1 is implied, so k[0] belongs to u and k[4] to u⁵. At u
    // = 0.25 the gain is about 1.14285.
    v.k = {0.5, 0.25, 0.125, 0.0625, 0.03125};
    v.center = {0.5, 0.5};
    v.radius = 0.5;  // m = 2000 on 4000 × 3000
    EXPECT_DOUBLE_EQ(embedded_vignette_gain(v, 2000, 1500, 4000, 3000), 1.0);
    // u = (1000 / 2000)² = 0.25.
    const double u = 0.25;
    EXPECT_NEAR(embedded_vignette_gain(v, 3000, 1500, 4000, 3000),
                1 + 0.5 * u + 0.25 * u * u + 0.125 * u * u * u + 0.0625 * std::pow(u, 4) + 0.03125 * std::pow(u, 5),
                1e-15);
}

TEST(ReorientLens, Rotate90MovesTheCentreAndTurnsTheTangentialVector) {
    EmbeddedLens lens;
    EmbeddedWarp w;
    for (auto& p : w.planes) p = {1, 0.1, 0.2, 0.3, 0.02, 0.05};  // (p5, p4) = (0.05, 0.02)
    w.center = {0.25, 0.5};
    w.radius = 0.7;
    lens.warp = w;
    const EmbeddedLens r = reorient_lens(lens, Orientation::Rotate90, 4000, 3000);
    // The centre goes through pixels: (1000, 1500) turns to (3000 - 1500, 1000) = (1500, 1000),
    // which on the 3000 × 4000 result is (0.5, 0.25).
    EXPECT_DOUBLE_EQ(r.warp->center.x, 0.5);
    EXPECT_DOUBLE_EQ(r.warp->center.y, 0.25);
    EXPECT_DOUBLE_EQ(r.warp->radius, 0.7);
    for (const auto& p : r.warp->planes) {
        // (p5, p4) turns like a direction, (x, y) to (-y, x), with no shift by the picture size:
        // (0.05, 0.02) becomes (-0.02, 0.05). Radial terms depend on distance alone and stay as
        // they are.
        EXPECT_DOUBLE_EQ(p[5], -0.02);
        EXPECT_DOUBLE_EQ(p[4], 0.05);
        EXPECT_DOUBLE_EQ(p[1], 0.1);
    }
}

TEST(ReorientLens, FlipHNegatesTheTangentialXComponentsOnly) {
    std::mt19937_64 rng(5);
    const EmbeddedLens lens = random_lens(rng);
    const EmbeddedLens r = reorient_lens(lens, Orientation::FlipH, 4000, 3000);
    for (std::size_t ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(r.warp->planes[ch][5], -lens.warp->planes[ch][5]);
        EXPECT_EQ(r.warp->planes[ch][4], lens.warp->planes[ch][4]);
        for (std::size_t s = 0; s < 3; ++s) {
            // In a stage the tangential pair sits in slots 15 and 16, with 16 in the role that
            // slot 5 has in the global warp.
            EXPECT_EQ(r.stages[s]->planes[ch][16], -lens.stages[s]->planes[ch][16]);
            EXPECT_EQ(r.stages[s]->planes[ch][15], lens.stages[s]->planes[ch][15]);
            EXPECT_EQ(r.stages[s]->planes[ch][3], lens.stages[s]->planes[ch][3]);
        }
    }
    EXPECT_EQ(r.vignette->k, lens.vignette->k);
    EXPECT_EQ(r.stages[1]->reciprocal, true);
}

TEST(ReorientLens, NormalAndAbsentPartsAreKept) {
    std::mt19937_64 rng(6);
    const EmbeddedLens lens = random_lens(rng);
    EXPECT_EQ(reorient_lens(lens, Orientation::Normal, 4000, 3000), lens);
    EmbeddedLens sparse;
    sparse.stages[1] = lens.stages[1];
    const EmbeddedLens r = reorient_lens(sparse, Orientation::Rotate270, 4000, 3000);
    EXPECT_FALSE(r.warp || r.vignette || r.stages[0] || r.stages[2]);
    EXPECT_TRUE(r.stages[1].has_value());
}

TEST(ReorientLens, TransposeTwiceRestoresTheModel) {
    std::mt19937_64 rng(7);
    const EmbeddedLens lens = random_lens(rng);
    const EmbeddedLens once = reorient_lens(lens, Orientation::Transpose, 4000, 3000);
    EXPECT_NE(once, lens);
    // The centres go through pixels and back, so they may differ in the last place.
    EmbeddedLens twice = reorient_lens(once, Orientation::Transpose, 3000, 4000);
    const auto near = [](zorva::geom::Point& got, const zorva::geom::Point& want) {
        EXPECT_NEAR(got.x, want.x, 1e-15);
        EXPECT_NEAR(got.y, want.y, 1e-15);
        // Once the difference is within tolerance the centre is overwritten, so the final
        // comparison can demand exact equality of all other fields.
        got = want;
    };
    near(twice.warp->center, lens.warp->center);
    near(twice.vignette->center, lens.vignette->center);
    for (std::size_t s = 0; s < 3; ++s) near(twice.stages[s]->center, lens.stages[s]->center);
    EXPECT_EQ(twice, lens);
}

namespace {

// Where each orientation takes a point of a w × h picture (continuous coordinates).
Point orient(Orientation o, Point p, double w, double h) {
    switch (o) {
        case Orientation::Normal: return p;
        case Orientation::FlipH: return {w - p.x, p.y};
        case Orientation::Rotate180: return {w - p.x, h - p.y};
        case Orientation::FlipV: return {p.x, h - p.y};
        case Orientation::Transpose: return {p.y, p.x};
        case Orientation::Rotate90: return {h - p.y, p.x};
        case Orientation::Transverse: return {h - p.y, w - p.x};
        case Orientation::Rotate270: return {p.y, w - p.x};
    }
    return p;
}

}  // namespace

// For every orientation: mapping a point with the original model and then orienting the
// result equals mapping the oriented point with the reoriented model.
TEST(ReorientLens, ReorientedModelCommutesWithTheOrientation) {
    const double w = 4000, h = 3000;
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> ux(0, w), uy(0, h);
    // The cast relies on the eight orientations having the values 0 to 7.
    for (unsigned o = 0; o < 8; ++o) {
        const auto orientation = static_cast<Orientation>(o);
        SCOPED_TRACE(std::string(zorva::geom::name(orientation)));
        const bool swap = zorva::geom::exchanges_width_height(orientation);
        // W and H are the size after the turn. For Rotate90 they are 3000 and 4000, and the point
        // (1000, 500) goes to (2500, 1000).
        const double W = swap ? h : w, H = swap ? w : h;
        for (int trial = 0; trial < 4; ++trial) {
            const EmbeddedLens lens = random_lens(rng);
            const EmbeddedLens turned = reorient_lens(lens, orientation, w, h);
            for (int i = 0; i < 25; ++i) {
                const Point p{ux(rng), uy(rng)};
                const Point q = orient(orientation, p, w, h);
                for (std::size_t ch = 0; ch < 3; ++ch) {
                    // The mapped point is still in the original frame, hence w and h here, while
                    // the turned model below takes W and H.
                    const Point a = orient(orientation, warp_point(*lens.warp, ch, p, w, h), w, h);
                    const Point b = warp_point(*turned.warp, ch, q, W, H);
                    EXPECT_NEAR(a.x, b.x, 1e-9 * w);
                    EXPECT_NEAR(a.y, b.y, 1e-9 * w);
                    for (std::size_t s = 0; s < 3; ++s) {
                        const Point c = orient(orientation, stage_point(*lens.stages[s], ch, p, w, h), w, h);
                        const Point d = stage_point(*turned.stages[s], ch, q, W, H);
                        EXPECT_NEAR(c.x, d.x, 1e-9 * w);
                        EXPECT_NEAR(c.y, d.y, 1e-9 * w);
                    }
                }
                const double g0 = embedded_vignette_gain(*lens.vignette, p.x, p.y, w, h);
                const double g1 = embedded_vignette_gain(*turned.vignette, q.x, q.y, W, H);
                EXPECT_NEAR(g0, g1, 1e-9 * std::abs(g0));
            }
        }
    }
}
