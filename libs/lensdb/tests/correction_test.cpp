// A profile evaluated at a photo's settings and fitted into the pipeline's lens model: the
// lensfun models, interpolation between calibrated settings, the fits and their refusals.

#include <gtest/gtest.h>

#include <cmath>

#include "zorva/lensdb/lensdb.h"
#include "zorva/pipeline/optics/lens.h"

namespace {

using namespace zorva::lensdb;
using model::Distortion;
using model::Tca;

// Checks each model's formula at x = 1.3 and its value at radius 1.
TEST(Models, Ratios) {
    const double x = 1.3, x2 = x * x;
    struct Case {
        const char* name;
        Distortion model;
        double ratio;
        double at_1;
    };
    const Case cases[] = {
        // poly3 and ptlens leave radius 1 where it is.
        {"poly3", {Distortion::Poly3{0.02}}, 1 - 0.02 + 0.02 * x2, 1},
        {"poly5", {Distortion::Poly5{-0.03, 0.004}}, 1 - 0.03 * x2 + 0.004 * x2 * x2, 1 - 0.03 + 0.004},
        {"ptlens", {Distortion::PtLens{0.01, -0.02, 0.005}}, 0.01 * x2 * x - 0.02 * x2 + 0.005 * x + 1 - 0.01 + 0.02 - 0.005, 1},
    };
    for (const auto& c : cases) {
        // Compared within a few units in the last place, since the expected sums are grouped
        // differently from those in ratio().
        EXPECT_DOUBLE_EQ(c.model.ratio(x), c.ratio) << c.name;
        EXPECT_DOUBLE_EQ(c.model.ratio(1.0), c.at_1) << c.name;
    }
    const Tca linear{Tca::Linear{1.001, 0.998}};
    const Tca poly3{Tca::Poly3{1.001, 0.998, 0.01, 0.02, 0.003, 0.004}};
    // A linear model returns its stored factor without arithmetic, so exact equality holds at any
    // x.
    EXPECT_EQ(linear.ratio(0, x), 1.001);
    EXPECT_EQ(linear.ratio(1, x), 1.0);
    EXPECT_EQ(linear.ratio(2, x), 0.998);
    EXPECT_DOUBLE_EQ(poly3.ratio(0, x), 1.001 + 0.01 * x + 0.003 * x2);
    EXPECT_EQ(poly3.ratio(1, x), 1.0);
    EXPECT_DOUBLE_EQ(poly3.ratio(2, x), 0.998 + 0.02 * x + 0.004 * x2);
}

// The entries must be given in ascending focal length, because distortion_ratio does not sort
// them.
Profile with_distortion(std::vector<FocalDistortion> d) {
    Profile p;
    p.maker = "M";
    p.models = {"L"};
    p.distortion = std::move(d);
    return p;
}

// Covers a value between two calibrated focal lengths, both ends, and requests beyond them.
TEST(Interpolation, DistortionBetweenFocalLengths) {
    const Profile p = with_distortion({{24, {Distortion::Poly3{0.05}}}, {70, {Distortion::Poly3{-0.02}}}});
    const double x = 1.2;
    const double r24 = Distortion{Distortion::Poly3{0.05}}.ratio(x), r70 = Distortion{Distortion::Poly3{-0.02}}.ratio(x);
    // The weight is (35 − 24) / (70 − 24) = 11/46.
    EXPECT_DOUBLE_EQ(p.distortion_ratio(35, x), r24 + 11.0 / 46.0 * (r70 - r24));
    // Exact, because a request at a calibrated key uses that entry alone.
    EXPECT_EQ(p.distortion_ratio(24, x), r24);
    // Below the shortest focal length the first entry is held, not extrapolated; 100 below does
    // the same at the long end.
    EXPECT_EQ(p.distortion_ratio(18, x), r24);
    EXPECT_EQ(p.distortion_ratio(70, x), r70);
    EXPECT_EQ(p.distortion_ratio(100, x), r70);

    Profile fisheye = p;
    fisheye.rectilinear = false;
    // A lens that is not rectilinear gives 1 even though its distortion entries are still present.
    EXPECT_EQ(fisheye.distortion_ratio(35, x), 1.0);
    EXPECT_EQ(with_distortion({}).distortion_ratio(35, x), 1.0);
}

// Pins down which of two entries with the same focal length is chosen.
TEST(Interpolation, SharedFocalLengthsUseTheFirstEntry) {
    const Profile p = with_distortion(
        {{24, {Distortion::Poly3{0.05}}}, {24, {Distortion::Poly3{0.07}}}, {50, {Distortion::Poly3{0.01}}}});
    // The search stops at the first key that is not below 24, which is index 0.
    EXPECT_EQ(p.distortion_ratio(24, 1.5), Distortion{Distortion::Poly3{0.05}}.ratio(1.5));
    EXPECT_EQ(p.distortion_ratio(20, 1.5), Distortion{Distortion::Poly3{0.05}}.ratio(1.5));
    // Between the second 24 mm entry and the 50 mm one.
    const double a = Distortion{Distortion::Poly3{0.07}}.ratio(1.5), b = Distortion{Distortion::Poly3{0.01}}.ratio(1.5);
    // Here the search stops at index 2, so the lower neighbour is index 1, the second 24 mm entry.
    // The weight is 13/26 = 0.5.
    EXPECT_DOUBLE_EQ(p.distortion_ratio(37, 1.5), a + 0.5 * (b - a));
}

TEST(Interpolation, TcaBetweenFocalLengths) {
    Profile p = with_distortion({});
    p.tca = {{24, {Tca::Linear{1.002, 0.997}}}, {70, {Tca::Linear{1.0, 0.999}}}};
    // The factors themselves are interpolated, with the same weight of 11/46 as for distortion.
    EXPECT_DOUBLE_EQ(p.tca_ratio(0, 35, 1), 1.002 + 11.0 / 46.0 * (1.0 - 1.002));
    EXPECT_DOUBLE_EQ(p.tca_ratio(2, 35, 1), 0.997 + 11.0 / 46.0 * (0.999 - 0.997));
    // The reference channel is 1 whatever the entries say.
    EXPECT_EQ(p.tca_ratio(1, 35, 1), 1.0);
    EXPECT_EQ(p.tca_ratio(0, 10, 1), 1.002);
    EXPECT_EQ(p.tca_ratio(2, 90, 1), 0.999);
    EXPECT_EQ(with_distortion({}).tca_ratio(0, 35, 1), 1.0);
}

// Restates the vignetting polynomial so that expected values do not come from the code under test.
double pa(const VignettingPoint& e, double v) {
    const double v2 = v * v;
    return 1 + e.k1 * v2 + e.k2 * v2 * v2 + e.k3 * v2 * v2 * v2;
}

// Checks the choice of distance, then aperture, then focal length, each with the other settings
// held at a calibrated value or left out.
TEST(Interpolation, Vignetting) {
    Profile p = with_distortion({});
    // No entries means no answer, which differs from an attenuation of 1.
    EXPECT_EQ(p.vignetting_attenuation(50, 4.0, 10.0, 0.5), std::nullopt);
    const VignettingPoint f2_near{50, 2, 1, -0.9, 0.1, 0}, f2_far{50, 2, 1000, -0.8, 0.2, 0},
        f8_near{50, 8, 1, -0.3, 0.1, 0}, f8_far{50, 8, 1000, -0.2, 0.05, 0}, f2_85{85, 2, 1000, -0.6, 0, 0},
        f8_85{85, 8, 1000, -0.1, 0, 0};
    // The list is sorted by none of its fields, so the results depend on VignettingAt ordering the
    // entries itself.
    p.vignetting = {f8_far, f2_near, f2_far, f8_near, f8_85, f2_85};
    const double v = 0.7;
    const auto at = [&](double focal, std::optional<double> aperture, std::optional<double> distance) {
        return *p.vignetting_attenuation(focal, aperture, distance, v);
    };
    // f/4 lies halfway between f/2 and f/8 in stops; without a distance, the farthest entries.
    EXPECT_DOUBLE_EQ(at(50, 4.0, std::nullopt), pa(f2_far, v) + 0.5 * (pa(f8_far, v) - pa(f2_far, v)));
    // Without an aperture, the widest.
    EXPECT_EQ(at(50, std::nullopt, std::nullopt), pa(f2_far, v));
    // A negative aperture has no logarithm and is treated as a missing one.
    EXPECT_EQ(at(50, -4.0, std::nullopt), pa(f2_far, v));
    // f/1.4 is wider than any entry and f/11 below is narrower, so each takes the entry at its
    // end.
    EXPECT_EQ(at(50, 1.4, std::nullopt), pa(f2_far, v));
    EXPECT_EQ(at(50, 11.0, std::nullopt), pa(f8_far, v));
    // The calibrated distance nearest in 1/distance: 3 m is nearer 1000 m than 1 m.
    EXPECT_EQ(at(50, 8.0, 3.0), pa(f8_far, v));
    // 1/1.5 is 0.667, which is 0.333 from the 1 m entry but 0.666 from the 1000 m one.
    EXPECT_EQ(at(50, 8.0, 1.5), pa(f8_near, v));
    // The distance is raised to 0.01, giving a term of 100; the 1 m entry at 1 is still the
    // nearest.
    EXPECT_EQ(at(50, 8.0, 0.001), pa(f8_near, v));
    // Between focal lengths, the values at each are interpolated.
    const double a = pa(f8_far, v), b = pa(f8_85, v);
    // The weight is (60 − 50) / (85 − 50) = 10/35, and f/8 is calibrated at both focal lengths.
    EXPECT_DOUBLE_EQ(at(60, 8.0, std::nullopt), a + 10.0 / 35.0 * (b - a));
    EXPECT_EQ(at(100, 8.0, std::nullopt), b);
}

// The terms are 0.5 and 2 against a target of 1.25, so both lie 0.75 away.
TEST(Interpolation, VignettingDistanceTiesTakeTheFirstEntry) {
    Profile p = with_distortion({});
    const VignettingPoint a{50, 4, 2, -0.5, 0, 0}, b{50, 4, 0.5, -0.4, 0, 0};
    p.vignetting = {a, b};
    // 1/2 and 1/0.5 are as far from 1/0.8.
    EXPECT_EQ(p.vignetting_attenuation(50, 4.0, 0.8, 0.5), pa(a, 0.5));
    // With the order reversed the other entry wins, which shows that position decides and not the
    // distance itself.
    p.vignetting = {b, a};
    EXPECT_EQ(p.vignetting_attenuation(50, 4.0, 0.8, 0.5), pa(b, 0.5));
}

// Aperture, distance and crop factor are not set here and keep the defaults of Shot.
constexpr Shot SHOT{.focal_length = 50, .width = 6000, .height = 4000};

TEST(Correction, InvalidShotsGiveNothing) {
    const Profile p = with_distortion({{50, {Distortion::Poly3{0.01}}}});
    // The unchanged shot must work first; otherwise the refusals below would prove nothing about
    // the changed field.
    ASSERT_TRUE(p.correction(SHOT));
    const auto with = [](auto change) {
        Shot s = SHOT;
        change(s);
        return s;
    };
    const Shot bad[] = {
        with([](Shot& s) { s.width = 1; }),       with([](Shot& s) { s.height = 1; }),
        with([](Shot& s) { s.focal_length = 0; }), with([](Shot& s) { s.focal_length = -50; }),
        with([](Shot& s) { s.focal_length = NAN; }), with([](Shot& s) { s.width = INFINITY; }),
        with([](Shot& s) { s.height = NAN; }),
    };
    for (const Shot& s : bad) EXPECT_EQ(p.correction(s), std::nullopt) << s.width << "x" << s.height << " " << s.focal_length;
    // Two pixels a side is accepted, which puts the limit between 1 and 2.
    EXPECT_TRUE(p.correction(with([](Shot& s) { s.width = 2, s.height = 2; })));
}

// A poly3 coefficient of 0 gives ratio 1 at every radius, yet a warp is still produced.
TEST(Correction, NoDistortionIsTheIdentity) {
    const Profile p = with_distortion({{50, {Distortion::Poly3{0}}}});
    const auto lens = p.correction(SHOT);
    ASSERT_TRUE(lens);
    ASSERT_TRUE(lens->warp);
    EXPECT_FALSE(lens->vignette);
    EXPECT_FALSE(lens->has_stages());
    for (const auto& plane : lens->warp->planes) {
        // Near rather than equal, because the coefficients come out of a numerical fit.
        EXPECT_NEAR(plane[0], 1, 1e-12);
        for (int i = 1; i < 6; ++i) EXPECT_NEAR(plane[i], 0, 1e-12);
    }
    EXPECT_EQ(lens->warp->center, (zorva::geom::Point{0.5, 0.5}));
    // Half the diagonal as a fraction of the width: 3605.55 / 6000, about 0.601.
    EXPECT_DOUBLE_EQ(lens->warp->radius, std::hypot(6000, 4000) / 2 / 6000);
}

TEST(Correction, OnlyRectilinearLensesUseDistortion) {
    Profile p = with_distortion({{50, {Distortion::Poly3{0.01}}}});
    p.rectilinear = false;
    // Distortion was the only model, so ignoring it leaves nothing to correct.
    EXPECT_EQ(p.correction(SHOT), std::nullopt);
    p.tca = {{50, {Tca::Linear{1.001, 0.999}}}};
    const auto lens = p.correction(SHOT);
    ASSERT_TRUE(lens && lens->warp);
    // Plane i belongs to channel i, and a constant factor appears in the first coefficient alone.
    EXPECT_NEAR(lens->warp->planes[0][0], 1.001, 1e-12);
    EXPECT_NEAR(lens->warp->planes[1][0], 1.0, 1e-12);
    EXPECT_NEAR(lens->warp->planes[2][0], 0.999, 1e-12);
}

// The pipeline's warp of a fitted correction follows the profile: at ρ, the source lies at
// ρ·D(x)·T(x·D(x)) of the half diagonal, x = ρ·u·√(aspect² + 1).
TEST(Correction, WarpFollowsTheProfile) {
    Profile p = with_distortion({{35, {Distortion::PtLens{0.01, -0.03, 0.005}}}});
    // The values are vr, vb, cr, cb, br, bb in that order, so only the quadratic terms are set
    // besides the scales.
    p.tca = {{35, {Tca::Poly3{1.0003, 0.9996, 0, 0, -0.0001, 0.00008}}}};
    p.crop_factor = 1.5;
    p.aspect = 4.0 / 3.0;
    for (const double crop : {1.5, 1.0, 2.0}) {
        Shot shot = SHOT;
        shot.focal_length = 35;
        shot.crop_factor = crop;
        const auto lens = p.correction(shot);
        ASSERT_TRUE(lens && lens->warp) << crop;
        // `m` is half the diagonal in pixels; `u` converts the shot's radii to those of the
        // calibration and is 1, 1.5 and 0.75 here.
        const double m = std::hypot(6000, 4000) / 2, u = 1.5 / crop;
        for (std::size_t ch = 0; ch < 3; ++ch) {
            for (const double rho : {0.1, 0.37, 0.8, 1.0}) {
                // With aspect 4/3 the root is 5/3, so at u = 1 the corner lies at x = 1.667.
                const double x = rho * u * std::sqrt(p.aspect * p.aspect + 1);
                const double d = p.distortion_ratio(35, x);
                // The colour ratio is taken at x·d, the radius after distortion, so the order of
                // the two factors' arguments matters.
                const double want = rho * d * p.tca_ratio(ch, 35, x * d);
                // Along the diagonal towards the top-left corner.
                const double px = 3000 - rho * 3000, py = 2000 - rho * 2000;
                const auto s = zorva::pipeline::optics::embedded_warp_real(*lens->warp, ch, px, py, 6000, 4000);
                // The tolerance is a fraction of the half diagonal; 2e-4 of 3605.55 is about 0.7
                // pixels.
                EXPECT_NEAR(std::hypot(s.x - 3000, s.y - 2000) / m, want, 2e-4) << crop << " " << ch << " " << rho;
            }
        }
    }
}

// A crop factor that is zero, negative or not finite must act as if the shot had the profile's
// own.
TEST(Correction, CropFactorOfTheShot) {
    Profile p = with_distortion({{35, {Distortion::Poly3{0.03}}}});
    p.crop_factor = 1.6;
    Shot own = SHOT;
    own.focal_length = 35;
    const auto reference = p.correction(own);
    ASSERT_TRUE(reference);
    for (const double crop : {1.6, 0.0, -1.0, double(NAN), double(INFINITY)}) {
        Shot s = own;
        s.crop_factor = crop;
        EXPECT_EQ(p.correction(s), reference) << crop;
    }
    // A valid but different crop factor has to change the result, or the equalities above would
    // hold trivially.
    own.crop_factor = 1.0;
    EXPECT_NE(p.correction(own), reference);
}

TEST(Correction, DistortionThatTurnsBackGivesNoWarp) {
    // The source radius shrinks again before the corner: no monotone mapping.
    const Profile p = with_distortion({{50, {Distortion::Poly3{-0.4}}}});
    EXPECT_EQ(p.correction(SHOT), std::nullopt);
    // The source radius x·(1.4 − 0.4x²) peaks near x = 1.08 and falls beyond it, the shape that
    // fit_even4 refuses.
    Profile with_vignetting = p;
    with_vignetting.vignetting = {{50, 4, 1000, -0.3, 0, 0}};
    const auto lens = with_vignetting.correction(SHOT);
    ASSERT_TRUE(lens);
    // Losing the warp does not take the vignetting correction with it.
    EXPECT_FALSE(lens->warp);
    EXPECT_TRUE(lens->vignette);
}

TEST(Correction, CornerSampleOfTheDistortionModel) {
    // Crop ratio 1 and aspect 1.5: the corner is at x = √3.25 (half shorter sides).
    Profile p = with_distortion({{50, {Distortion::Poly5{-0.01, 0.003}}}});
    p.aspect = 1.5;
    const auto lens = p.correction(SHOT);
    ASSERT_TRUE(lens && lens->warp);
    // Channel 1 has no colour shift, so its plane shows the distortion alone.
    const auto& c = lens->warp->planes[1];
    // At ρ = 1 every power is 1, so the polynomial is the sum of its coefficients.
    const double at_corner = c[0] + c[1] + c[2] + c[3];
    EXPECT_NEAR(at_corner, p.distortion_ratio(50, std::sqrt(3.25)), 1e-6);
    // The model gives about 0.9992 at √3.25 and 0.9927 at 1.5, so taking the aspect itself as the
    // corner would be noticed.
    EXPECT_GT(std::abs(at_corner - p.distortion_ratio(50, 1.5)), 1e-3);
}

// Gain times attenuation must come back to 1 from the centre to the corner.
TEST(Correction, VignettingGain) {
    Profile p = with_distortion({});
    p.vignetting = {{50, 2.8, 1000, -0.4, 0.1, -0.02}};
    p.crop_factor = 1.5;
    for (const double crop : {1.5, 3.0}) {
        Shot shot = SHOT;
        shot.crop_factor = crop;
        const auto lens = p.correction(shot);
        ASSERT_TRUE(lens && lens->vignette);
        EXPECT_FALSE(lens->warp);
        EXPECT_EQ(lens->vignette->center, (zorva::geom::Point{0.5, 0.5}));
        for (const double rho : {0.0, 0.5, 1.0}) {
            const double gain = zorva::pipeline::optics::embedded_vignette_gain(*lens->vignette, 3000 + rho * 3000,
                                                                                2000 + rho * 2000, 6000, 4000);
            // The radius is scaled by the crop ratio: for crop 3 the image corner reads the
            // profile at v = 0.5.
            EXPECT_NEAR(gain * *p.vignetting_attenuation(50, std::nullopt, std::nullopt, rho * 1.5 / crop), 1, 1e-3);
        }
    }
}

TEST(Correction, VignettingTheGainCannotFollowIsLeftOut) {
    // Light falls to nothing well inside the corner; the clamped gain has a kink no
    // polynomial of five terms follows within 1%.
    Profile p = with_distortion({});
    // 1 − 3v² reaches the floor of 0.05 near v = 0.563, and from there the target gain stays at
    // 20.
    p.vignetting = {{50, 2.8, 1000, -3, 0, 0}};
    EXPECT_EQ(p.correction(SHOT), std::nullopt);
}

// Functions that lie exactly in each basis must give back their own coefficients.
TEST(Fits, RecoverPolynomials) {
    const auto even = model::fit_even4([](double r) {
        const double r2 = r * r;
        return 0.98 + r2 * (0.03 + r2 * (-0.01 + r2 * 0.002));
    });
    ASSERT_TRUE(even);
    const std::array<double, 4> c{0.98, 0.03, -0.01, 0.002};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(even->coefficients[i], c[i], 1e-9);
    EXPECT_LT(even->residual, 1e-12);

    const auto gain = model::fit_gain5([](double r) {
        const double t = r * r;
        // Passed as the reciprocal, because fit_gain5 fits the gain. The gain peaks at 1.361, so
        // the attenuation stays well above the floor of 0.05.
        return std::optional(1 / (1 + t * (0.3 + t * (0.1 + t * (-0.05 + t * (0.01 + t * 0.001))))));
    });
    ASSERT_TRUE(gain);
    const std::array<double, 5> k{0.3, 0.1, -0.05, 0.01, 0.001};
    // Looser than the residual limit below: near-parallel powers of t let coefficients shift
    // slightly while the curve hardly moves.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(gain->coefficients[i], k[i], 1e-7);
    EXPECT_LT(gain->residual, 1e-10);
}

TEST(Fits, Refusals) {
    EXPECT_FALSE(model::fit_even4([](double r) { return r > 0.5 ? NAN : 1.0; }));
    // Only the last of the 65 samples is infinite, since ρ = 64/64 is exactly 1; one such sample
    // spoils the sums.
    EXPECT_FALSE(model::fit_even4([](double r) { return r == 1.0 ? INFINITY : 1.0; }));
    // The fit itself is exact here, but the radius goes from 0 to −1/64 at the second sample and
    // fails the rising check.
    EXPECT_FALSE(model::fit_even4([](double) { return -1.0; }));  // a shrinking radius
    EXPECT_FALSE(model::fit_gain5([](double r) { return std::optional(r > 0.5 ? NAN : 1.0); }));
    // Absent attenuation is gain 1.
    const auto none = model::fit_gain5([](double) { return std::optional<double>(); });
    ASSERT_TRUE(none);
    // Exact zeros: the targets minus 1 are all 0, and elimination keeps a zero right-hand side at
    // zero.
    for (double k : none->coefficients) EXPECT_EQ(k, 0);
    EXPECT_EQ(none->residual, 0);
}

}  // namespace
