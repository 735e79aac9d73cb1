/*
 * Checks the alpha planes of four mask shapes (linear, radial, luminance range and colour range)
 * in two ways. One broad test draws a synthetic picture, writes the frame, the shape parameters
 * and the pixels to a temporary directory, has a Python script compute the same four planes, and
 * compares them value by value. The remaining tests need no script: they use small planes whose
 * expected values can be worked out by hand, mostly at limits such as coincident ends, a zero
 * radius, a missing sample or an empty output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "mask_scenes.h"
#include "plane_files.h"
#include "python_ref.h"
#include "python_session.h"
#include "zorva/color/perceptual.h"
#include "zorva/develop/document.h"
#include "zorva/pipeline/masks/shapes.h"

using namespace zorva::pipeline::masks;
using zorva::develop::settings::DevelopSettings;
using zorva::raster::Plane;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;
using zorva_test::frame_of;
using zorva_test::log_luminance;

namespace {

// The sine and cosine terms have different periods, so colour varies in both directions. Every
// channel stays above zero: red spans 0.02 to 0.58, green 0.05 to 0.45 and blue 0.02 to 0.38,
// which keeps logarithms and ratios of these pixels finite.
RgbImage colours(std::size_t w, std::size_t h) {
    return RgbImage::from_fn(w, h, [](std::size_t x, std::size_t y) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        return Rgb{0.3f + 0.28f * std::sin(fx / 7.0f + fy / 11.0f), 0.25f + 0.2f * std::cos(fy / 5.0f),
                   0.2f + 0.18f * std::sin(fx / 4.0f - fy / 9.0f)};
    });
}

// OkLab of the mask space (exposure-scaled, c/(1 + c)) in double, for picking samples.
std::array<double, 3> mask_lab(Rgb c, double ev) {
    const auto& m = zorva::color::mats();
    double v[3] = {c.r * std::exp2(ev), c.g * std::exp2(ev), c.b * std::exp2(ev)};
    // Squeezes non-negative light into 0 to 1 before the matrices, so 1.0 becomes 0.5 and 3.0
    // becomes 0.75. Samples must go through the same exposure and curve as the picture, or their
    // distance to the pixel they were picked from would not be near zero.
    for (double& x : v) x = x / (1 + x);
    double lms[3], lab[3];
    for (int i = 0; i < 3; ++i)
        lms[i] = std::cbrt(m.rgb_to_lms[3 * i] * v[0] + m.rgb_to_lms[3 * i + 1] * v[1] + m.rgb_to_lms[3 * i + 2] * v[2]);
    for (int i = 0; i < 3; ++i)
        lab[i] = m.lms_to_lab[3 * i] * lms[0] + m.lms_to_lab[3 * i + 1] * lms[1] + m.lms_to_lab[3 * i + 2] * lms[2];
    return {lab[0], lab[1], lab[2]};
}

// One picture geometry for the comparison test. The source size goes to frame_of together with the
// crop, flips and orientation, while the output size is that of the planes being compared.
struct FrameCase {
    const char* name;
    double refine;  // of the colour range
    std::uint32_t src_w, src_h, out_w, out_h;
    zorva::geom::Rect rect;
    double angle;
    bool flip_h, flip_v;
    zorva::geom::Orientation orientation;
    bool invert_radial;
};

}  // namespace

TEST(MaskShapes, MatchAnIndependentComputationOnEveryFrame) {
    using zorva::geom::Orientation;
    // The cases add straightening, flips and a quarter turn to a plain full frame. In the turned
    // case the 90 by 60 source is rendered to an upright 40 by 61 output.
    const std::vector<FrameCase> cases = {
        {"three_by_two", 100, 90, 60, 90, 60, {0, 0, 1, 1}, 0, false, false, Orientation::Normal, false},
        {"straightened_crop", 100, 90, 60, 64, 50, {0.1, 0.05, 0.85, 0.9}, 7, false, false, Orientation::Normal, true},
        {"flipped", 100, 90, 60, 72, 40, {0.05, 0.1, 0.95, 0.8}, -4, true, true, Orientation::Normal, false},
        {"turned_a_quarter", 0, 90, 60, 40, 61, {0.0, 0.1, 0.9, 1.0}, 3, true, false, Orientation::Rotate90, true},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        DevelopSettings s;
        s.orientation = c.orientation;
        s.crop.geometry.rect = c.rect;
        s.crop.geometry.angle = c.angle;
        s.crop.flip_h = c.flip_h;
        s.crop.flip_v = c.flip_v;
        const Frame f = frame_of(c.src_w, c.src_h, s);
        const RgbImage img = colours(c.out_w, c.out_h);
        const Plane log_l = log_luminance(img);
        // A non-zero exposure makes the luminance and colour shapes prove that they apply it. At 0
        // a forgotten exposure would go unnoticed.
        const float ev = 0.5f;

        const LinearShape linear{{0.2, 0.3}, {0.7, 0.6}};
        RadialShape radial;
        radial.center = {0.45, 0.5};
        radial.rx = 0.25;
        radial.ry = 0.15;
        radial.angle = 30;
        radial.feather = 40;
        radial.invert = c.invert_radial;
        const LuminanceRangeShape lum{0.4, 0.6, 0.1, 0.15};
        ColorRangeShape color;
        color.refine = c.refine;
        // The points must lie inside every output. The narrowest is 40 wide and the lowest 40
        // high, so x up to 35 and y up to 30 fit. Picking colours from the picture itself
        // guarantees pixels that the colour range covers.
        for (const auto& [x, y] : {std::pair{3, 4}, {20, 30}, {35, 12}})
            color.samples.push_back(mask_lab(img(x, y), ev));

        zorva_test::TempDir dir;
        std::ostringstream p;
        // Seventeen significant digits carry a double through text unchanged, so both computations
        // start from identical parameters and the tolerance below measures only the arithmetic.
        p.precision(17);
        // The size, crop and flips come from the computed frame, not from the settings, so the
        // script shares the result of frame_of and checks only the shapes built on it.
        p << "frame " << f.ow << ' ' << f.oh << ' ' << c.out_w << ' ' << c.out_h << ' ' << f.crop.rect.x0 << ' '
          << f.crop.rect.y0 << ' ' << f.crop.rect.x1 << ' ' << f.crop.rect.y1 << ' ' << f.crop.angle << ' '
          << f.flip_h << ' ' << f.flip_v << "\nlinear " << linear.start.x << ' ' << linear.start.y << ' '
          << linear.end.x << ' ' << linear.end.y << "\nradial " << radial.center.x << ' ' << radial.center.y << ' '
          << radial.rx << ' ' << radial.ry << ' ' << radial.angle << ' ' << radial.feather << ' ' << radial.invert
          << "\nluminance " << lum.lo << ' ' << lum.hi << ' ' << lum.lo_feather << ' ' << lum.hi_feather
          << "\nexposure " << ev << "\ncolor " << color.refine;
        // The samples close the colour line as triples after the refine value, so their number is
        // given by the length of the line.
        for (const auto& l : color.samples) p << ' ' << l[0] << ' ' << l[1] << ' ' << l[2];
        p << '\n';
        zorva_test::write_text(dir / "params.txt", p.str());
        std::vector<float> rgb;
        for (const Rgb& v : img.pixels()) rgb.insert(rgb.end(), {v.r, v.g, v.b});
        zorva_test::write_f32(dir / "image.bin", rgb);
        zorva_test::write_f32(dir / "log_l.bin", log_l.pixels());
        std::string out;
        // A failed run has to stop the test here, because the result file read next would not hold
        // a usable answer.
        ASSERT_TRUE(zorva_test::shared_python().run(std::string(ZORVA_TEST_DIR) + "/py/mask_shapes_ref.py",
                                                    zorva_test::shell_quote(dir / "params.txt") + " " +
                                                        zorva_test::shell_quote(dir / "image.bin") + " " +
                                                        zorva_test::shell_quote(dir / "log_l.bin") + " " +
                                                        zorva_test::shell_quote(dir / "out.bin"),
                                                    out));
        const std::vector<float> want = zorva_test::read_f32(dir / "out.bin");
        // The result is four planes back to back, so value i of plane k sits at k * n + i. For the
        // 90 by 60 output n is 5400 and the file must hold 21600 floats.
        const std::size_t n = std::size_t{c.out_w} * c.out_h;
        ASSERT_EQ(want.size(), 4 * n);
        // The order here has to match both the names below and the order of planes in the result
        // file, since only the index k links them.
        const Plane got[4] = {linear_alpha(linear, f, c.out_w, c.out_h), radial_alpha(radial, f, c.out_w, c.out_h),
                              luminance_range_alpha(lum, c.out_w, c.out_h, log_l, ev),
                              color_range_alpha(color, c.out_w, c.out_h, img, ev)};
        const char* names[4] = {"linear", "radial", "luminance", "color"};
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(got[k].pixel_count(), n);
            // The extremes start at the opposite ends and are taken from the reference, not from
            // the result under test, so they judge whether the case itself is a useful one.
            float worst = 0, lo = 1, hi = 0;
            for (std::size_t i = 0; i < n; ++i) {
                worst = std::max(worst, std::fabs(got[k].pixels()[i] - want[k * n + i]));
                lo = std::min(lo, want[k * n + i]);
                hi = std::max(hi, want[k * n + i]);
            }
            EXPECT_LE(worst, 1e-5f) << names[k];
            // Each case covers both the inside and the outside of every shape.
            EXPECT_LT(lo, 0.05f) << names[k];
            EXPECT_GT(hi, 0.95f) << names[k];
        }
    }
}

TEST(MaskShapes, LinearWithCoincidentOrNearlyCoincidentEnds) {
    const Frame f = frame_of(90, 60);
    // With no direction to ramp along, the whole plane is expected to be fully covered.
    const Plane same = linear_alpha(LinearShape{{0.4, 0.5}, {0.4, 0.5}}, f, 90, 60);
    EXPECT_EQ(same, Plane::filled(90, 60, 1.0f));
    // A hair apart: a hard edge on the perpendicular through the start (x = 36 px).
    const Plane hard = linear_alpha(LinearShape{{0.4, 0.5}, {0.4 + 1e-8, 0.5}}, f, 90, 60);
    for (std::size_t x = 0; x < 90; ++x) EXPECT_EQ(hard(x, 30), x < 36 ? 1.0f : 0.0f) << x;
}

TEST(MaskShapes, RadialSemiAxesFeatherAndInvert) {
    const Frame f = frame_of(90, 60);
    RadialShape r;
    r.center = {0.5, 0.5};
    // A zero semi-axis encloses nothing, so the mask is 0 everywhere and its inverse 1 everywhere,
    // with no division by the radius showing through.
    r.rx = 0;
    r.ry = 0.2;
    EXPECT_EQ(radial_alpha(r, f, 90, 60), Plane::filled(90, 60, 0.0f));
    r.invert = true;
    EXPECT_EQ(radial_alpha(r, f, 90, 60), Plane::filled(90, 60, 1.0f));

    // A circle of a quarter of the long side on a 3:2 picture: 22.5 px across both ways.
    RadialShape c;
    c.center = {0.5, 0.5};
    c.rx = c.ry = 0.25;
    const Plane circle = radial_alpha(c, f, 90, 60);
    // Distances run to pixel centres, which explains the uneven offsets: column 66 has its centre
    // at 66.5 and column 23 at 23.5, both 21.5 px from 45 and so inside 22.5. Column 68 is 23.5 px
    // away and outside.
    EXPECT_EQ(circle(45 + 21, 30), 1.0f);
    EXPECT_EQ(circle(45 - 22, 30), 1.0f);
    EXPECT_EQ(circle(45, 30 + 21), 1.0f);
    EXPECT_EQ(circle(45, 30 - 22), 1.0f);
    EXPECT_EQ(circle(45 + 23, 30), 0.0f);
    EXPECT_EQ(circle(45, 30 + 23), 0.0f);

    // Feather 0 still softens over the outer hundredth of the radius; 100 ramps from the centre.
    RadialShape wide;
    wide.center = {0.5, 0.5};
    wide.rx = wide.ry = 0.5;  // 500 px across a 1000 px picture
    const Plane hard = radial_alpha(wide, frame_of(1000, 10), 1000, 10);
    const float at_edge = hard(500 + 499, 5);  // r = 499.5 / 500 = 0.999
    EXPECT_GT(at_edge, 0.0f);
    EXPECT_LT(at_edge, 1.0f);
    EXPECT_EQ(hard(500 + 494, 5), 1.0f);  // r = 0.989
    wide.feather = 100;
    const Plane soft = radial_alpha(wide, frame_of(1000, 10), 1000, 10);
    // The centre of this pixel is about 0.7 px from the middle, r = 0.0014. A straight ramp would
    // give 0.9986 here, so the bound also asks for a gentle start.
    EXPECT_GT(soft(500, 5), 0.999f);
    EXPECT_NEAR(soft(750, 5), 0.5f, 0.01f);
    EXPECT_GT(soft(600, 5), soft(700, 5));
}

TEST(MaskShapes, LuminanceRangeBandAndExposure) {
    // Log luminance −2 EV lies at y = 0.5; edges 0.001 wide are 0.012 EV.
    const Plane l = Plane::from_fn(5, 1, [](std::size_t x, std::size_t) {
        return std::array{-2.0f, -2.02f, -1.98f, -3.0f, -1.0f}[x];
    });
    // Both ends at 0.5 with no feather leave only the minimal edges. One unit of y is 12 EV, so
    // the neighbours 0.02 EV away are 0.0017 off and already outside.
    const LuminanceRangeShape band{0.5, 0.5, 0, 0};
    const Plane a = luminance_range_alpha(band, 5, 1, l, 0);
    EXPECT_EQ(a(0, 0), 1.0f);
    EXPECT_EQ(a(1, 0), 0.0f);
    EXPECT_EQ(a(2, 0), 0.0f);
    // One stop of exposure moves the band one stop darker in the working image.
    const Plane b = luminance_range_alpha(band, 5, 1, l, 1);
    EXPECT_EQ(b(0, 0), 0.0f);
    EXPECT_EQ(b(3, 0), 1.0f);
    // A plane shorter than the output leaves the rest at 0.
    const Plane c = luminance_range_alpha(band, 7, 1, l, 0);
    EXPECT_EQ(c(0, 0), 1.0f);
    EXPECT_EQ(c(6, 0), 0.0f);
}

TEST(MaskShapes, ColourRangeToleranceAndEmptySamples) {
    // Tolerance grows linearly from 0.015 at refine 0 to 0.075 at 100, giving 0.045 at 50, and
    // refine is held to that range first.
    EXPECT_FLOAT_EQ(color_range_tolerance(0), 0.015f);
    EXPECT_FLOAT_EQ(color_range_tolerance(100), 0.075f);
    EXPECT_FLOAT_EQ(color_range_tolerance(250), 0.075f);
    EXPECT_FLOAT_EQ(color_range_tolerance(-5), 0.015f);
    EXPECT_FLOAT_EQ(color_range_tolerance(50), 0.045f);

    const RgbImage img = colours(20, 10);
    ColorRangeShape none;
    none.refine = 100;
    EXPECT_EQ(color_range_alpha(none, 20, 10, img, 0), Plane::filled(20, 10, 0.0f));

    // Full alpha up to half the tolerance: a sample 0.007 away in a (refine 0) still covers.
    ColorRangeShape near;
    auto lab = mask_lab(img(4, 4), 0);
    // Half of 0.015 is 0.0075, so an offset of 0.007 is still within full cover.
    lab[1] += 0.007;
    near.samples = {lab};
    EXPECT_FLOAT_EQ(color_range_alpha(near, 20, 10, img, 0)(4, 4), 1.0f);
    near.samples[0][1] += 0.009;  // 0.016 away: beyond the tolerance
    EXPECT_FLOAT_EQ(color_range_alpha(near, 20, 10, img, 0)(4, 4), 0.0f);
    // Half of the wider tolerance is 0.0375, well beyond the 0.016 offset, so alpha is back at 1
    // and not merely above 0.
    near.refine = 100;  // 0.075: inside again
    EXPECT_FLOAT_EQ(color_range_alpha(near, 20, 10, img, 0)(4, 4), 1.0f);
}

TEST(MaskShapes, Chromaticity) {
    const Rgb c = chromaticity({0.5f, 0.25f, 0.125f});
    const float y = 0.2627f * 0.5f + 0.678f * 0.25f + 0.0593f * 0.125f;
    EXPECT_FLOAT_EQ(c.r, 0.5f / y);
    EXPECT_FLOAT_EQ(c.b, 0.125f / y);
    // The luminance is about 2.6e-10, so the floor divides instead: 1e-9 / 1e-6 = 1e-3. Without it
    // the ratio would be about 3.8, a strong colour out of near black.
    const Rgb dark = chromaticity({1e-9f, 0, 0});
    EXPECT_FLOAT_EQ(dark.r, 1e-3f);  // over the 1e-6 floor
}

// A zero in either dimension is enough for an empty plane, and the range shapes must accept empty
// input planes alongside it.
TEST(MaskShapes, EmptyOutputsStayEmpty) {
    const Frame f = frame_of(90, 60);
    EXPECT_TRUE(linear_alpha(LinearShape{{0, 0}, {1, 1}}, f, 0, 60).empty());
    EXPECT_TRUE(radial_alpha(RadialShape{}, f, 90, 0).empty());
    EXPECT_TRUE(luminance_range_alpha(LuminanceRangeShape{}, 0, 0, Plane{}, 0).empty());
    EXPECT_TRUE(color_range_alpha(ColorRangeShape{}, 0, 5, RgbImage{}, 0).empty());
}
