/*
 * Checks how develop settings and a source size turn into a Frame: its oriented size, its optional
 * warp, its crop and the maps between output pixels and normalised picture coordinates. Most tests
 * fill a DevelopSettings, build the frame with Frame::with_lens and compare its fields or mapped
 * points with values worked out by hand. The warp is an optional, so tests look at it first for
 * presence and then for content. The frame_for test goes one step further and starts from a
 * synthetic image, because the chromatic aberration estimate needs pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "lens_models.h"
#include "zorva/develop/document.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/pipeline/optics/lateral_ca.h"
#include "zorva/pipeline/optics/lens.h"
#include "zorva/pipeline/transform.h"

using namespace zorva::pipeline;
using geometry::Frame;
using zorva::develop::settings::DevelopSettings;
using zorva::develop::settings::Upright;
using zorva::geom::Affine;
using zorva::geom::Orientation;
using zorva::geom::Point;

namespace {

// Compares each coordinate with an absolute tolerance, so callers choose it by unit: about 1e-12
// for normalised points, 1e-9 for pixels. A failure is reported at these lines rather than at the
// caller, which is why looping tests add a SCOPED_TRACE.
void expect_point(const Point& got, const Point& want, double tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
}

// Does every one of the 196 border test points of the crop map inside the source?
bool border_maps_inside(const Frame& f) {
    // An output size of 1 by 1 lets the border be walked in unit coordinates, whatever the crop's
    // real size. The frame must have a warp, since it is dereferenced below without a check.
    const Affine square = f.crop.output_to_source(f.ow, f.oh, 1, 1);
    // 49 steps on each of four sides give the 196 points; c runs from -0.5 to 0.5, so both ends of
    // every side, the corners, are included.
    for (int i = 0; i <= 48; ++i) {
        const double c = i / 48.0 - 0.5;
        for (const Point p : {Point{0.5 + c, 0.0}, Point{0.5 + c, 1.0}, Point{0.0, 0.5 + c}, Point{1.0, 0.5 + c}}) {
            const Point t = square.apply(p.x, p.y);
            const Point s = f.warp->to_source(1, t.x, t.y);
            // The limits are widened by a millionth of the picture size to absorb rounding.
            // Writing the test as a negated "inside" makes a NaN coordinate count as outside.
            if (!(s.x >= -1e-6 * f.ow && s.x <= 1.000001 * f.ow && s.y >= -1e-6 * f.oh && s.y <= 1.000001 * f.oh))
                return false;
        }
    }
    return true;
}

}  // namespace

TEST(Frame, OrientationSwapsTheOrientedSize) {
    DevelopSettings s;
    s.orientation = Orientation::Rotate90;
    const Frame f = Frame::with_lens(4000, 3000, s, true, std::nullopt);
    EXPECT_EQ(f.ow, 3000);
    EXPECT_EQ(f.oh, 4000);
    EXPECT_EQ(native_output_size(4000, 3000, s), (std::pair{3000.0, 4000.0}));
    EXPECT_FALSE(f.warp);
    // The rectangle is a fraction of the oriented size, not of the 4000 by 3000 source: 0.5 of
    // 3000 is 1500 and 0.5 of 4000 is 2000.
    s.crop.geometry.rect = {0.1, 0.2, 0.6, 0.7};
    const auto [w, h] = native_output_size(4000, 3000, s);
    EXPECT_NEAR(w, 1500, 1e-9);
    EXPECT_NEAR(h, 2000, 1e-9);
}

TEST(Frame, OpticsSettingsFillTheWarp) {
    std::mt19937_64 rng(4);
    const auto lens = zorva_test::random_lens(rng);
    DevelopSettings s;
    s.orientation = Orientation::Rotate270;
    s.optics().distortion = 50;
    s.optics().vignetting = -40;
    s.optics().vignetting_midpoint = 100;
    s.optics().ca_red = 20;
    s.optics().ca_blue = -10;
    s.optics().lens_profile = true;
    s.optics().profile_distortion = 250;
    s.optics().profile_vignetting = 50;
    const Frame f = Frame::with_lens(4000, 3000, s, true, lens);
    ASSERT_TRUE(f.warp);
    EXPECT_EQ(f.warp->w, 3000);
    EXPECT_EQ(f.warp->h, 4000);
    // Positive distortion gives a negative k1, here 50 giving -0.1. The manual colour offsets
    // scale by 0.003 per 100, so 20 gives 0.0006 and -10 gives -0.0003.
    EXPECT_DOUBLE_EQ(f.warp->k1, -0.1);
    EXPECT_DOUBLE_EQ(f.warp->vig_stops, -0.6);
    EXPECT_DOUBLE_EQ(f.warp->vig_power, 7);
    EXPECT_DOUBLE_EQ(f.warp->ca[0], 0.0006);
    EXPECT_EQ(f.warp->ca[1], 0.0);
    EXPECT_DOUBLE_EQ(f.warp->ca[2], -0.0003);
    // A profile strength of 250 ends at 2.0 rather than 2.5, so it is capped, while 50 becomes
    // plainly 0.5.
    EXPECT_EQ(f.warp->lens_dist, 2.0);
    EXPECT_EQ(f.warp->lens_vig, 0.5);
    // The stored lens is already turned to match the oriented picture; the size passed for that is
    // the one before orientation.
    EXPECT_EQ(f.warp->lens, optics::reorient_lens(lens, Orientation::Rotate270, 4000, 3000));

    // Without the profile switch the lens is not kept; with the section off nothing is.
    s.optics().lens_profile = false;
    // The manual optics values are still set, so a warp exists here and can be dereferenced; just
    // its lens is empty.
    EXPECT_FALSE(Frame::with_lens(4000, 3000, s, true, lens).warp->lens);
    s.optics().lens_profile = true;
    s.disabled_sections() = {"optics"};
    EXPECT_FALSE(Frame::with_lens(4000, 3000, s, true, lens).warp);
}

TEST(Frame, PerspectiveIsManualTimesUprightAndFallsBackWhenSingular) {
    DevelopSettings s;
    s.geometry().rotate = 5;
    s.geometry().upright = Upright::Auto;
    s.geometry().upright_transform = zorva::geom::homography::Homography{{1, 0, 0.1, 0, 1, 0, 0, 0, 1}};
    const Frame f = Frame::with_lens(400, 300, s, false, std::nullopt);
    ASSERT_TRUE(f.warp);
    // The order of the product matters, because matrix multiplication does not commute: manual is
    // the left factor and upright the right.
    const auto want = transform::manual(s).mul(*s.geometry().upright_transform);
    EXPECT_EQ(f.warp->persp, want);
    EXPECT_EQ(f.warp->persp_inv, *want.inverse());
    // A normalised point through the perspective and back.
    const Point p{0.3, 0.8};
    expect_point(f.transformed_to_corrected(f.corrected_to_transformed(p)), p, 1e-12);

    s.geometry().upright_transform = zorva::geom::homography::Homography{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
    // An all-zero matrix has no inverse. With rotate back at 0 the manual part adds nothing
    // either, so no warp must remain.
    s.geometry().rotate = 0;
    EXPECT_FALSE(Frame::with_lens(400, 300, s, false, std::nullopt).warp);
    s.geometry().upright_transform = zorva::geom::homography::Homography{{1, 0, 0.1, 0, 1, 0, 0, 0, 1}};
    s.disabled_sections() = {"geometry"};
    EXPECT_FALSE(Frame::with_lens(400, 300, s, false, std::nullopt).warp);
}

TEST(Frame, WithoutCropTheWholePictureIsShownButFlipsApply) {
    DevelopSettings s;
    s.crop.geometry = {{0.2, 0.1, 0.7, 0.9}, 12};
    s.crop.flip_h = true;
    s.geometry().constrain_crop = true;
    s.geometry().vertical = 40;
    const Frame f = Frame::with_lens(400, 300, s, false, std::nullopt);
    // The false argument to with_lens leaves out the rectangle, the angle and the constraining,
    // although the settings ask for all three.
    EXPECT_EQ(f.crop, zorva::geom::crop::CropGeometry{});
    EXPECT_TRUE(f.flip_h);
    // With the horizontal flip, output x = 0 is the right edge of the picture, hence normalised x
    // = 1.
    expect_point(f.out_to_norm(40, 30).apply(0, 0), {1, 0}, 1e-15);
}

TEST(Frame, CropQuadWithoutAngleIsTheRectangle) {
    DevelopSettings s;
    s.crop.geometry.rect = {0.1, 0.2, 0.6, 0.9};
    const auto q = Frame::with_lens(400, 300, s, true, std::nullopt).crop_quad_norm();
    // This fixes the corner order other code can index by: top left, top right, bottom right,
    // bottom left.
    expect_point(q[0], {0.1, 0.2}, 1e-15);
    expect_point(q[1], {0.6, 0.2}, 1e-15);
    expect_point(q[2], {0.6, 0.9}, 1e-15);
    expect_point(q[3], {0.1, 0.9}, 1e-15);
}

// For every orientation, each flip and a straightened crop: the output's corners are the
// crop quad (flipped), and norm_to_out takes them back.
TEST(Frame, OutputCornersAreTheFlippedCropQuad) {
    for (unsigned o = 0; o < 8; ++o) {
        // Bit 0 is the horizontal flip and bit 1 the vertical one, so 3 means both. With eight
        // orientations this makes 32 cases.
        for (const int flips : {0, 1, 2, 3}) {
            const auto orientation = static_cast<Orientation>(o);
            SCOPED_TRACE(std::string(zorva::geom::name(orientation)) + " flips " + std::to_string(flips));
            DevelopSettings s;
            s.orientation = orientation;
            s.crop.geometry = {{0.15, 0.2, 0.8, 0.75}, 7.5};
            s.crop.flip_h = flips & 1;
            s.crop.flip_v = flips & 2;
            const Frame f = Frame::with_lens(4000, 3000, s, true, std::nullopt);
            // Half the crop's pixel size for an unrotated source: 0.65 * 4000 / 2 = 1300 and 0.55
            // * 3000 / 2 = 825. For orientations that swap the sides the proportions differ, so
            // the corners match only if each axis is scaled on its own.
            const double out_w = 1300, out_h = 825;
            const auto quad = f.crop_quad_norm();
            // Output corners in the order of the quad, before flipping.
            const Point corners[4] = {{0, 0}, {out_w, 0}, {out_w, out_h}, {0, out_h}};
            const Affine to_norm = f.out_to_norm(out_w, out_h);
            const Affine to_out = f.norm_to_out(out_w, out_h);
            for (int i = 0; i < 4; ++i) {
                Point c = corners[i];
                // Mirroring the output corner instead of the quad keeps the index i paired: with a
                // horizontal flip, quad[0] is expected at (1300, 0).
                if (s.crop.flip_h) c.x = out_w - c.x;
                if (s.crop.flip_v) c.y = out_h - c.y;
                expect_point(to_norm.apply(c.x, c.y), quad[i], 1e-12);
                expect_point(to_out.apply(quad[i].x, quad[i].y), c, 1e-9);
            }
            const Point p{321.25, 17.5};
            const Point n = to_norm.apply(p.x, p.y);
            expect_point(to_out.apply(n.x, n.y), p, 1e-9);
        }
    }
}

// A crop without area collapses the output onto one point, which cannot be inverted, so
// norm_to_out answers with the identity instead of dividing by zero.
TEST(Frame, NormToOutOfADegenerateCropIsTheIdentity) {
    DevelopSettings s;
    s.crop.geometry.rect = {0.5, 0.5, 0.5, 0.5};
    EXPECT_EQ(Frame::with_lens(400, 300, s, true, std::nullopt).norm_to_out(100, 100), Affine{});
}

TEST(Frame, StrongPerspectiveShrinksTheCropUntilItsBorderMapsInside) {
    DevelopSettings s;
    s.geometry().constrain_crop = true;
    s.geometry().vertical = 60;
    s.geometry().horizontal = -30;
    s.crop.geometry = {{0, 0.05, 0.95, 1}, 3};
    const Frame f = Frame::with_lens(4000, 3000, s, true, std::nullopt);
    ASSERT_TRUE(f.warp);
    const auto& before = s.crop.geometry.rect;
    const auto& after = f.crop.rect;
    const double scale = (after.x1 - after.x0) / (before.x1 - before.x0);
    // The upper bound proves that real shrinking happened; the lower one that the result is not
    // merely the 2 % floor.
    EXPECT_LT(scale, 0.95);
    EXPECT_GT(scale, 0.02);
    // Height shrinks by the same factor as width, and equal sums of opposite edges mean an
    // unchanged centre. The crop therefore keeps its proportions, place and angle.
    EXPECT_NEAR((after.y1 - after.y0) / (before.y1 - before.y0), scale, 1e-12);
    EXPECT_NEAR(after.x0 + after.x1, before.x0 + before.x1, 1e-12);
    EXPECT_NEAR(after.y0 + after.y1, before.y0 + before.y1, 1e-12);
    EXPECT_EQ(f.crop.angle, 3);
    EXPECT_TRUE(border_maps_inside(f));
    // Only just: a little larger and the border leaves the picture.
    Frame larger = f;
    const double k = 1.001;
    const double cx = (after.x0 + after.x1) / 2, cy = (after.y0 + after.y1) / 2;
    larger.crop.rect = {cx + (after.x0 - cx) * k, cy + (after.y0 - cy) * k, cx + (after.x1 - cx) * k,
                        cy + (after.y1 - cy) * k};
    EXPECT_FALSE(border_maps_inside(larger));

    // Without the switch (and upright off) nothing is constrained; an upright mode constrains.
    s.geometry().constrain_crop = false;
    EXPECT_EQ(Frame::with_lens(4000, 3000, s, true, std::nullopt).crop, s.crop.geometry);
    // No upright_transform is set, so the mode by itself is enough to switch constraining on.
    s.geometry().upright = Upright::Level;
    EXPECT_NE(Frame::with_lens(4000, 3000, s, true, std::nullopt).crop, s.crop.geometry);
}

TEST(Frame, ConstrainingNeverShrinksBelowTwoPercent) {
    DevelopSettings s;
    s.geometry().constrain_crop = true;
    // The picture is moved wholly out of the crop.
    s.geometry().offset_x = 100;
    s.geometry().scale = 10;
    s.crop.geometry.rect = {0.2, 0.2, 0.8, 0.8};
    const Frame f = Frame::with_lens(400, 300, s, true, std::nullopt);
    // No size would fit here, so the search stops at its floor: a width of 0.6 becomes 0.012.
    EXPECT_NEAR(f.crop.rect.x1 - f.crop.rect.x0, 0.6 * 0.02, 1e-12);
    EXPECT_NEAR(f.crop.rect.y1 - f.crop.rect.y0, 0.6 * 0.02, 1e-12);
}

// Vignetting changes brightness and moves no points, so even a crop covering the full picture must
// stay as it is with both triggers for constraining switched on.
TEST(Frame, VignettingAloneMakesAWarpButNeverConstrains) {
    DevelopSettings s;
    s.optics().vignetting = 50;
    s.geometry().constrain_crop = true;
    s.geometry().upright = Upright::Auto;
    s.crop.geometry.rect = {0, 0, 1, 1};
    const Frame f = Frame::with_lens(400, 300, s, true, std::nullopt);
    ASSERT_TRUE(f.warp);
    EXPECT_EQ(f.crop, s.crop.geometry);
    // An embedded vignette alone likewise.
    DevelopSettings l;
    l.optics().lens_profile = true;
    l.geometry().constrain_crop = true;
    zorva::develop::settings::EmbeddedLens lens;
    lens.vignette = zorva::develop::settings::EmbeddedVignette{{0.5, 0, 0, 0, 0}, {0.5, 0.5}, 0.7};
    const Frame g = Frame::with_lens(400, 300, l, true, lens);
    ASSERT_TRUE(g.warp);
    EXPECT_EQ(g.crop, l.crop.geometry);
}

TEST(FrameFor, AddsTheChromaticAberrationEstimateToAPlainWarp) {
    // Rings whose red is 0.2 % larger than green and blue.
    const std::size_t W = 800, H = 600;
    // The sine is brought into 0 to 1 first, so values stay between 0.2 and 0.8 and the rings are
    // not clipped.
    const auto ring = [](double r) { return 0.2f + 0.6f * static_cast<float>(0.5 + 0.5 * std::sin(r / 6.0)); };
    const auto source = zorva::raster::RgbImage::from_fn(W, H, [&](std::size_t x, std::size_t y) {
        const double r = std::hypot(x - W / 2.0, y - H / 2.0);
        // Dividing the radius enlarges the pattern: the red value that belongs to radius 500
        // appears at 501.
        return zorva::raster::Rgb{ring(r / 1.002), ring(r), ring(r)};
    });
    DevelopSettings s;
    EXPECT_FALSE(frame_for(source, std::nullopt, s, true).warp);
    s.optics().remove_ca = true;
    const auto ca = optics::estimate_lateral_ca(source);
    // A zero estimate would make the comparisons below meaningless, so the test stops here in that
    // case.
    ASSERT_NE(ca.red, 0.0);
    const Frame f = frame_for(source, std::nullopt, s, true);
    ASSERT_TRUE(f.warp);
    EXPECT_EQ(f.warp->ca[0], ca.red);
    EXPECT_EQ(f.warp->ca[2], ca.blue);
    EXPECT_EQ(f.warp->persp, zorva::geom::homography::Homography{});
    // Added to the manual offsets.
    s.optics().ca_red = 10;
    const Frame g = frame_for(source, std::nullopt, s, true);
    // The manual part is 0.0003 and the estimate is added on top. The comparison has no tolerance,
    // so the expected value has to round exactly as the computed one does.
    EXPECT_EQ(g.warp->ca[0], 0.003 * 10 / 100.0 + ca.red);
    s.disabled_sections() = {"optics"};
    // remove_ca is still on, so the disabled section also suppresses the estimate.
    EXPECT_FALSE(frame_for(source, std::nullopt, s, true).warp);
}

TEST(Frame, DebugTextNamesTheFields) {
    DevelopSettings s;
    s.optics().vignetting = 10;
    const std::string text = debug_text(Frame::with_lens(40, 30, s, true, std::nullopt));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // check.
    EXPECT_EQ(text.rfind("Frame { src_w: 40, src_h: 30, orient: Normal", 0), 0u) << text;
    EXPECT_NE(text.find("warp: Warp {"), std::string::npos);
    EXPECT_NE(text.find("view: absent }"), std::string::npos);
}
