/*
 * Checks the per-pixel colour controls. ColorOps::make turns a develop document into prepared
 * constants, apply runs them on one linear Rec. 2020 pixel together with a local saturation and a
 * local hue turn, and apply_many does the same for a whole run of pixels. Most tests edit a
 * default document through ops_of, feed in seeded random colours and judge the result in OkLab
 * through lch, which does its own arithmetic in double. The rest cover the constants of a point
 * colour, the ring of hue bands and the calibration matrix.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "python_ref.h"
#include "zorva/color/perceptual.h"
#include "zorva/develop/document.h"
#include "zorva/pipeline/colorops.h"

namespace {

using namespace zorva::pipeline::colorops;
namespace ds = zorva::develop::settings;
using Px = std::array<float, 3>;

constexpr double PI = std::numbers::pi;

// OkLab (L, C, h) of linear Rec. 2020 in double, from the colour library's matrices.
struct Lch {
    // Hue is in radians from −π to π, as atan2 gives it, whereas the document's hues are in
    // degrees.
    double l, c, h;
};
Lch lch(const Px& rgb) {
    const auto& k = zorva::color::mats();
    const auto mul = [](const std::array<float, 9>& m, std::array<double, 3> v) {
        return std::array<double, 3>{m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
                                     m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
    };
    auto lms = mul(k.rgb_to_lms, {rgb[0], rgb[1], rgb[2]});
    // cbrt keeps the sign of a negative value, where pow with a fractional exponent would give
    // NaN.
    for (double& v : lms) v = std::cbrt(v);
    const auto lab = mul(k.lms_to_lab, lms);
    return {lab[0], std::hypot(lab[1], lab[2]), std::atan2(lab[2], lab[1])};
}

// remainder folds the difference into −π to π, so hues on both sides of the seam count as close:
// 3.1 and −3.1 are 0.083 apart, not 6.2.
double hue_gap(double a, double b) { return std::fabs(std::remainder(a - b, 2 * PI)); }

// Random colours inside the Rec. 2020 cube, away from black.
std::vector<Px> colours(std::size_t n, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(0.02f, 1.0f);
    std::vector<Px> out(n);
    for (auto& p : out) p = {d(rng), d(rng), d(rng)};
    return out;
}

ColorOps ops_of(const std::function<void(ds::DevelopSettings&)>& edit) {
    // Each call starts from a fresh default document, so the edit is the only difference from
    // neutral. The document is gone on return, so the result has to hold all that it needs.
    ds::DevelopSettings doc;
    edit(doc);
    return ColorOps::make(doc);
}

ds::PointColor active_point(double hue_deg) {
    // The three shifts make this record active; a default PointColor has none and is dropped by
    // make. Chroma 0.12 keeps hue part of the selection, unlike the 0.01 used in the low-chroma
    // test.
    ds::PointColor p;
    p.lum = 0.6;
    p.chroma = 0.12;
    p.hue = hue_deg;
    p.hue_shift = 40;
    p.sat_shift = 30;
    p.lum_shift = -20;
    p.range = 100;
    return p;
}

TEST(ColorOps, NeutralDocumentReturnsEveryPixelBitIdentical) {
    const ColorOps ops = ColorOps::make(ds::DevelopSettings{});
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-2.0f, 3.0f);
    std::vector<Px> pixels{{0, 0, 0}, {-0.0f, 1, 2}, {-1, -1, -1}, {5, 0.5f, -3}};
    for (int i = 0; i < 500; ++i) pixels.push_back({d(rng), d(rng), d(rng)});
    for (const Px& p : pixels) {
        const Px out = ops.apply(p, 0, 0);
        // Bits are compared because == takes −0.0 and 0.0 as equal. Even a faithful trip through
        // OkLab and back would fail here, so a neutral document has to hand the pixel through
        // untouched.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(std::bit_cast<std::uint32_t>(out[c]), std::bit_cast<std::uint32_t>(p[c]));
    }
}

// Each control changes only what it names.
struct ControlCase {
    std::string name;
    std::function<void(ds::DevelopSettings&)> edit;
    std::function<void(const Px& in, const Px& out)> check;
};

void expect_same_colour(const Px& in, const Px& out, double tol = 2e-5) {
    // A pixel that a control leaves alone may still pass through OkLab and back, so a small
    // absolute difference is allowed.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], in[c], tol);
}

std::vector<ControlCase> control_cases() {
    const auto band_of = [](double h) {
        const Bands w = band_weights(static_cast<float>(h));
        return w;
    };
    return {
        {"saturation_keeps_lightness_and_hue", [](ds::DevelopSettings& d) { d.color.saturation = 40; },
         [](const Px& in, const Px& out) {
             const Lch a = lch(in), b = lch(out);
             EXPECT_NEAR(b.l, a.l, 2e-6);
             // Saturation is a percentage added to one: 40 multiplies chroma by 1.4.
             EXPECT_NEAR(b.c, a.c * 1.4, 2e-5);
             // Near grey the hue is the angle of two tiny numbers and mostly rounding, so it is
             // compared only above a chroma of 0.001.
             if (a.c > 1e-3) EXPECT_LT(hue_gap(b.h, a.h), 1e-4);
         }},
        {"vibrance_keeps_lightness_and_hue_and_leaves_strong_colours", [](ds::DevelopSettings& d) { d.color.vibrance = 60; },
         [](const Px& in, const Px& out) {
             const Lch a = lch(in), b = lch(out);
             EXPECT_NEAR(b.l, a.l, 2e-6);
             if (a.c > 1e-3) EXPECT_LT(hue_gap(b.h, a.h), 1e-4);
             // Positive vibrance may raise chroma but not lower it, and colours above 0.221 must
             // keep theirs within rounding.
             EXPECT_GE(b.c, a.c - 2e-5);
             if (a.c > 0.221) EXPECT_NEAR(b.c, a.c, 2e-5);
         }},
        {"red_mixer_band_leaves_hues_two_bands_away", [](ds::DevelopSettings& d) { d.mixer().red = {60, 50, -40}; },
         [band_of](const Px& in, const Px& out) {
             const Lch a = lch(in);
             // Weights are taken at the hue of the input. Bands form a ring, so band 7 is next to
             // band 0; with weights 7, 0 and 1 all zero, only hues from the centre of band 2 to
             // that of band 6 are compared.
             const Bands w = band_of(a.h);
             // Red shares hues only with magenta and orange, its neighbours.
             if (w[0] == 0.0f && w[7] == 0.0f && w[1] == 0.0f) expect_same_colour(in, out);
         }},
        {"green_mixer_band_leaves_hues_two_bands_away", [](ds::DevelopSettings& d) { d.mixer().green = {-70, -60, 30}; },
         [band_of](const Px& in, const Px& out) {
             // The hues left to compare run from the centre of band 5 through bands 6, 7 and 0 to
             // the centre of band 1.
             const Bands w = band_of(lch(in).h);
             if (w[2] == 0.0f && w[3] == 0.0f && w[4] == 0.0f) expect_same_colour(in, out);
         }},
        {"black_and_white_gives_chroma_zero", [](ds::DevelopSettings& d) {
             d.treatment = ds::Treatment::Bw;
             // Uneven mix amounts make the grey depend on the input's hue, yet no colour may come
             // through.
             d.bw_mix().red = 50;
             d.bw_mix().blue = -40;
         },
         [](const Px&, const Px& out) { EXPECT_LT(lch(out).c, 2e-5); }},
        {"mono_profile_gives_chroma_zero", [](ds::DevelopSettings& d) { d.profile.id = "bn.mono"; },
         [](const Px&, const Px& out) { EXPECT_LT(lch(out).c, 2e-5); }},
        {"bw_look_gives_chroma_zero", [](ds::DevelopSettings& d) { d.profile.id = "bn.bw.anything"; },
         [](const Px&, const Px& out) { EXPECT_LT(lch(out).c, 2e-5); }},
        {"grading_hue_alone_does_nothing", [](ds::DevelopSettings& d) {
             // No wheel is given a strength, so hue, balance and blending have nothing to act on.
             // The output must then equal the input exactly, with no OkLab round trip.
             d.grading().shadows.hue = 120;
             d.grading().global.hue = 300;
             d.grading().balance = 60;
             d.grading().blending = 10;
         },
         [](const Px& in, const Px& out) { EXPECT_EQ(out, in); }},
        {"global_wheel_lum_moves_lightness_only", [](ds::DevelopSettings& d) { d.grading().global.lum = 50; },
         [](const Px& in, const Px& out) {
             const Lch a = lch(in), b = lch(out);
             // The wheel adds to lightness instead of scaling it: 50 adds 0.06 to L, whatever L
             // was.
             EXPECT_NEAR(b.l, a.l + 0.06, 2e-5);
             EXPECT_NEAR(b.c, a.c, 2e-5);
         }},
    };
}

TEST(ColorOps, EachControlChangesOnlyWhatItNames) {
    const auto pixels = colours(3000);
    for (const ControlCase& c : control_cases()) {
        SCOPED_TRACE(c.name);
        const ColorOps ops = ops_of(c.edit);
        for (const Px& p : pixels) c.check(p, ops.apply(p, 0, 0));
    }
}

TEST(ColorOps, BlackAndWhiteIgnoresActivePointColours) {
    const auto bw = [](ds::DevelopSettings& d) {
        d.treatment = ds::Treatment::Bw;
        d.bw_mix().orange = 30;
    };
    const ColorOps plain = ops_of(bw);
    const ColorOps with_points = ops_of([&](ds::DevelopSettings& d) {
        bw(d);
        d.point_colors() = {active_point(30), active_point(200)};
    });
    // The points are already dropped in make, so apply has none to skip and both sets of controls
    // must give exactly equal pixels.
    EXPECT_TRUE(with_points.points.empty());
    for (const Px& p : colours(500)) EXPECT_EQ(with_points.apply(p, 0, 0), plain.apply(p, 0, 0));
}

TEST(ColorOps, OnlyTheFirstEightPointColoursAreLookedAt) {
    const ColorOps ops = ops_of([](ds::DevelopSettings& d) {
        // Eight inactive records fill the places, and the active ones come ninth and tenth. The
        // limit therefore counts records before inactive ones are dropped; dropping first would
        // let both through.
        d.point_colors().assign(8, ds::PointColor{});
        d.point_colors().push_back(active_point(30));
        d.point_colors().push_back(active_point(200));
    });
    EXPECT_TRUE(ops.points.empty());
    for (const Px& p : colours(200)) EXPECT_EQ(ops.apply(p, 0, 0), p);
}

TEST(ColorOps, PointColourMovesColoursNearItsSampleOnly) {
    const ColorOps ops = ops_of([](ds::DevelopSettings& d) { d.point_colors() = {active_point(150)}; });
    ASSERT_EQ(ops.points.size(), 1u);
    const PointK& k = ops.points[0];
    int moved = 0;
    for (const Px& p : colours(3000)) {
        const Lch a = lch(p);
        const Px out = ops.apply(p, 0, 0);
        // The extra 0.001 radian covers the gap between the hue computed here in double and the
        // one ColorOps computes in float.
        if (hue_gap(a.h, k.hue) > k.hue_width + 1e-3) {
            expect_same_colour(p, out);
        } else if (k.weight(static_cast<float>(a.l), static_cast<float>(a.c), static_cast<float>(a.h)) > 0.5f) {
            // Only pixels with a weight above one half must visibly move; those between zero and
            // one half are not judged.
            ++moved;
            EXPECT_GT(std::fabs(out[0] - p[0]) + std::fabs(out[1] - p[1]) + std::fabs(out[2] - p[2]), 1e-3);
        }
    }
    // Without this the test would also pass if no random colour came near the sample.
    EXPECT_GT(moved, 0);
}

TEST(ColorOps, LowChromaSampleSelectsByLightnessAndChromaOnly) {
    ds::PointColor p = active_point(0);
    p.chroma = 0.01;
    const PointK k = PointK::make(p);
    // The same lightness and chroma at opposite hues weigh the same.
    const float l = static_cast<float>(p.lum), c = 0.012f;
    // A positive weight is required first, since two zeros would make the equality below hold for
    // nothing.
    EXPECT_GT(k.weight(l, c, 0.3f), 0.0f);
    EXPECT_EQ(k.weight(l, c, 0.3f), k.weight(l, c, 0.3f - static_cast<float>(PI)));
}

// Linear Rec. 2020 of the OkLab grey (L, 0, 0): the working space's own neutrals carry a
// little OkLab chroma, since OkLab's white is not exactly D65 with these primaries.
Px oklab_grey(float l) {
    const auto& k = zorva::color::mats();
    // With a = b = 0 the three LMS roots all equal L, so each LMS value is L³ and each channel is
    // that times the sum of its matrix row. L = 0.5 gives 0.125.
    const double c = double(l) * l * l;
    const auto& m = k.lms_to_rgb;
    return {static_cast<float>((m[0] + m[1] + m[2]) * c), static_cast<float>((m[3] + m[4] + m[5]) * c),
            static_cast<float>((m[6] + m[7] + m[8]) * c)};
}

TEST(ColorOps, GreyPixelsStayGrey) {
    const std::vector<std::function<void(ds::DevelopSettings&)>> edits{
        [](ds::DevelopSettings& d) { d.color = {80, 60}; },
        [](ds::DevelopSettings& d) {
            d.color = {-50, 30};
            // A grey's hue is only rounding noise and could land in either of these bands, so even
            // full mixer amounts must fade out as chroma nears zero.
            d.mixer().red = {100, 100, 100};
            d.mixer().blue = {-100, 50, -100};
        }};
    for (const auto& edit : edits) {
        const ColorOps ops = ops_of(edit);
        for (float l : {0.2f, 0.5f, 0.8f, 1.0f}) {
            const Px grey = oklab_grey(l);
            ASSERT_LT(lch(grey).c, 1e-6);
            const Px out = ops.apply(grey, 0, 0);
            // The tolerance grows with the pixel's own value, L³, plus a small floor for dark
            // greys: at L = 0.5 it is 2.5e-7 + 1e-7.
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], grey[c], 2e-6f * l * l * l + 1e-7f);
        }
    }
}

TEST(ColorOps, SaturationMinus100GivesGrey) {
    const ColorOps ops = ops_of([](ds::DevelopSettings& d) { d.color.saturation = -100; });
    for (const Px& p : colours(300)) EXPECT_LT(lch(ops.apply(p, 0, 0)).c, 2e-6);
}

TEST(ColorOps, LocalChangesApplyWithoutGlobalControls) {
    const ColorOps ops = ColorOps::make(ds::DevelopSettings{});
    for (const Px& p : colours(300)) {
        const Lch a = lch(p);
        const Lch sat = lch(ops.apply(p, 0.5f, 0));
        // The local amount is a fraction, not a percentage: 0.5 multiplies chroma by 1.5, where
        // the document would say 50.
        EXPECT_NEAR(sat.c, a.c * 1.5, 2e-5);
        const Lch turned = lch(ops.apply(p, 0, 0.3f));
        EXPECT_NEAR(turned.l, a.l, 2e-6);
        // The turn is in radians and its sign matters, so the signed remainder is compared here
        // instead of hue_gap.
        if (a.c > 1e-2) EXPECT_NEAR(std::remainder(turned.h - a.h, 2 * PI), 0.3, 2e-4);
    }
}

// Many pixels at once give exactly what one at a time gives, whatever the controls, the
// local changes and the values (negative, above 1, zero, not a number, subnormal).
TEST(ColorOps, ApplyManyEqualsApply) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> d(-0.3f, 1.5f);
    // 1003 is odd, so working in blocks of any even size leaves a remainder that must come out the
    // same too.
    std::vector<Px> in(1003);
    for (Px& p : in) p = {d(rng), d(rng), d(rng)};
    in[0] = {0, 0, 0};
    in[1] = {NAN, 0.5f, 0.5f};
    in[2] = {1e-40f, 1e-39f, 0};
    in[3] = {INFINITY, 1, 1};
    in[4] = oklab_grey(0.5f);
    std::vector<float> sat(in.size()), hue(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Index 6 gets 0.4, 7 gets −2 and 8 gets 0. At −2 the factor 1 + s falls below zero, and
        // both routes must treat that alike.
        sat[i] = i % 3 == 0 ? 0.4f : (i % 7 == 0 ? -2.0f : 0.0f);
        // Index 50 has a hue turn alone, while 350 has it together with the −2 saturation.
        hue[i] = i % 50 == 0 ? 0.25f : 0.0f;
    }
    const std::vector<std::function<void(ds::DevelopSettings&)>> edits{
        [](ds::DevelopSettings&) {},
        [](ds::DevelopSettings& d) { d.color = {35, 20}; },
        [](ds::DevelopSettings& d) { d.color = {-60, 0}; },
        [](ds::DevelopSettings& d) { d.color.saturation = -100; },
        [](ds::DevelopSettings& d) {
            d.grading().shadows = {210, 40, -10};
            d.grading().highlights = {40, 30, 10};
            d.grading().balance = -30;
        },
        [](ds::DevelopSettings& d) {
            d.color = {20, 10};
            d.mixer().orange = {20, -30, 10};
        },
        [](ds::DevelopSettings& d) { d.point_colors() = {active_point(40)}; },
        [](ds::DevelopSettings& d) { d.treatment = ds::Treatment::Bw; },
    };
    for (std::size_t e = 0; e < edits.size(); ++e) {
        const ColorOps ops = ops_of(edits[e]);
        for (const bool locals : {false, true}) {
            std::vector<Px> many(in.size());
            if (locals) {
                ops.apply_many(in, many, sat, hue);
            } else {
                ops.apply_many(in, many);
            }
            for (std::size_t i = 0; i < in.size(); ++i) {
                const Px one = locals ? ops.apply(in[i], sat[i], hue[i]) : ops.apply(in[i], 0, 0);
                // Bytes are compared because NaN differs from itself under ==, and so that a
                // differing zero sign also fails.
                ASSERT_EQ(std::memcmp(one.data(), many[i].data(), sizeof(Px)), 0) << "edit " << e << " pixel " << i;
            }
        }
    }
}

TEST(ColorOps, PointKFromRecord) {
    ds::PointColor p;
    p.lum = 0.4;
    p.chroma = -0.3;
    p.hue = 90;
    p.hue_shift = 150;  // held to 100
    p.sat_shift = -50;
    p.lum_shift = 25;
    p.variance = 50;
    p.range = 0;  // r = 0.05
    p.hue_range = 100;
    p.sat_range = 0;
    p.lum_range = 50;
    const PointK k = PointK::make(p);
    EXPECT_FLOAT_EQ(k.lum, 0.4f);
    // A negative chroma in the record is held to zero.
    EXPECT_EQ(k.chroma, 0.0f);
    EXPECT_FLOAT_EQ(k.hue, static_cast<float>(PI / 2));
    EXPECT_FLOAT_EQ(k.hue_shift, 0.5f);
    EXPECT_FLOAT_EQ(k.sat, -0.5f);
    // Each shift has its own scale: a hue shift of 100 becomes 0.5, saturation −50 becomes −0.5
    // and lightness 25 becomes 0.05.
    EXPECT_FLOAT_EQ(k.lum_shift, 0.05f);
    EXPECT_FLOAT_EQ(k.variance, 0.4f);
    // Each width is r times a base set by its own range: 0.7 for hue at 100, 0.02 for chroma at 0
    // and 0.25 for lightness at 50. Ranges of zero thus still leave a narrow selection, not an
    // empty one.
    EXPECT_FLOAT_EQ(k.hue_width, 0.05f * 0.7f);
    EXPECT_FLOAT_EQ(k.chroma_width, 0.05f * 0.02f);
    EXPECT_FLOAT_EQ(k.lum_width, 0.05f * 0.25f);
}

TEST(ColorBands, HuesEqualAnIndependentComputationFromThePublishedMatrices) {
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/band_hues.py", "", out));
    const auto ref = zorva_test::parse_named(out).at("hues");
    // The count is asserted first because the loop indexes ref by band.
    ASSERT_EQ(ref.size(), BAND_COUNT);
    for (std::size_t i = 0; i < BAND_COUNT; ++i) EXPECT_NEAR(band_hues()[i], ref[i], 1e-6) << "band " << i;
}

TEST(ColorBands, WeightsSumToOneOverNeighbouringBands) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> d(-static_cast<float>(PI), static_cast<float>(PI));
    for (int n = 0; n < 20000; ++n) {
        const Bands w = band_weights(d(rng));
        float sum = 0;
        int nonzero = 0, first = -1;
        for (std::size_t i = 0; i < BAND_COUNT; ++i) {
            sum += w[i];
            EXPECT_GE(w[i], 0.0f);
            if (w[i] != 0.0f) {
                if (first < 0) first = static_cast<int>(i);
                ++nonzero;
            }
        }
        EXPECT_NEAR(sum, 1.0f, 1e-6f);
        ASSERT_LE(nonzero, 2);
        if (nonzero == 2) {
            // first is the lowest non-zero index, so the pair 7 and 0 gives first = 0 with w[1]
            // zero. That wrap round the ring needs the separate look at w[7].
            const bool neighbours = w[static_cast<std::size_t>(first + 1) % BAND_COUNT] != 0.0f || (first == 0 && w[7] != 0.0f);
            EXPECT_TRUE(neighbours);
        }
    }
}

TEST(ColorBands, CentresAndMidpoints) {
    const Bands& c = band_hues();
    for (std::size_t i = 0; i < BAND_COUNT; ++i) {
        const Bands at = band_weights(c[i]);
        EXPECT_FLOAT_EQ(at[i], 1.0f) << i;
        const std::size_t next = (i + 1) % BAND_COUNT;
        // fmod keeps the sign of its first argument, so 4π is added to make it positive. From 3.0
        // to −2.9 the span is −5.9 + 12.566 = 6.666, less 2π, or 0.383.
        const double span = std::fmod(double(c[next]) - double(c[i]) + 4 * PI, 2 * PI);
        // The midpoint may pass π, and remainder brings it back into range: 3.0 + 0.19 becomes
        // about −3.09.
        const auto mid = static_cast<float>(std::remainder(double(c[i]) + span / 2, 2 * PI));
        const Bands half = band_weights(mid);
        EXPECT_NEAR(half[i], 0.5f, 1e-5f) << i;
        EXPECT_NEAR(half[next], 0.5f, 1e-5f) << i;
    }
}

TEST(ColorBands, SrgbHueTurnsIntoOkHue) {
    // The band table is made of exactly these values; the hue wraps every 360 degrees.
    EXPECT_EQ(oklch_hue_of_srgb_hue(225), band_hues()[5]);
    // −135 + 360 = 225 and 720 is two full turns. Equality is exact, so the angle has to be
    // reduced before any conversion.
    EXPECT_EQ(oklch_hue_of_srgb_hue(-135), band_hues()[5]);
    EXPECT_EQ(oklch_hue_of_srgb_hue(720), band_hues()[0]);
}

TEST(Calibration, AllZeroGivesNoMatrix) { EXPECT_FALSE(calibration_matrix(ds::Calibration{}).has_value()); }

TEST(Calibration, MatrixKeepsNeutralColours) {
    const std::vector<ds::Calibration> cases{
        {0, 100, 0, 0, 0, 0, 0}, {0, 0, 0, 0, -100, 0, 0}, {50, -40, 60, 30, -20, 80, -100}, {0, 0, 0, 0, 0, 1, 0}};
    for (const auto& c : cases) {
        const auto m = calibration_matrix(c);
        ASSERT_TRUE(m.has_value());
        const auto one = m->apply({1, 1, 1});
        // White staying white means that each matrix row sums to one, and by linearity every other
        // grey then stays put as well.
        for (float v : one) EXPECT_NEAR(v, 1.0f, 2e-6f);
        const auto grey = m->apply({0.25f, 0.25f, 0.25f});
        for (float v : grey) EXPECT_NEAR(v, 0.25f, 1e-6f);
    }
    // A hue turn of the red primary moves red.
    const auto m = calibration_matrix({0, 100, 0, 0, 0, 0, 0});
    const auto red = m->apply({1, 0, 0});
    // Pure red picks out the first matrix column, so its green and blue entries must differ from
    // zero.
    EXPECT_GT(std::fabs(red[1]) + std::fabs(red[2]), 0.01f);
}

}  // namespace
