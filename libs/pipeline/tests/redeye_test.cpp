// Red-eye: the pupil found inside an outline on the stored source, the records prepared in
// render pixels, and the correction of the linear image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

#include "zorva/pipeline/redeye.h"

namespace {

using namespace zorva::pipeline;
using zorva::develop::settings::RedEye;
using zorva::geom::Orientation;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;
using redeye::EyeK;

// Redness is (0.6 − 0.05) / 0.6, about 0.92, so this colour is corrected at full strength, while
// GREY has a redness of 0 and is left alone in a human eye.
constexpr Rgb RED{0.6f, 0.05f, 0.04f};
constexpr Rgb GREY{0.3f, 0.3f, 0.3f};

RedEye outline(double cx, double cy, double r, bool pet = false) {
    RedEye e;
    e.center = {cx, cy};
    e.rx = r;
    e.ry = r;
    e.pupil_size = 50;
    e.darken = 50;
    e.pet = pet;
    return e;
}

// A w × h picture of `ground` with a disc of `pupil` at (px, py), radius pr (pixels).
RgbImage eye_picture(std::size_t w, std::size_t h, double px, double py, double pr, Rgb pupil, Rgb ground = GREY) {
    return RgbImage::from_fn(w, h, [&](std::size_t x, std::size_t y) {
        // Distances are taken from pixel centres, hence the half. A disc at (200, 200) with radius
        // 0.8 therefore holds exactly the four pixels around that corner, each 0.71 away.
        const double dx = static_cast<double>(x) + 0.5 - px, dy = static_cast<double>(y) + 0.5 - py;
        return dx * dx + dy * dy <= pr * pr ? pupil : ground;
    });
}

geometry::Frame oriented_frame(double w, double h) {
    geometry::Frame f;
    f.ow = w;
    f.oh = h;
    return f;
}

// The first and fourth numbers scale x and y and the last two shift, so this map takes fractions
// of the photo to pixels of a w × h render.
zorva::geom::Affine norm_scale(double w, double h) { return {w, 0, 0, h, 0, 0}; }

// --- detect

TEST(RedEyeDetect, FindsPupilsAndKeepsTheDefaultOtherwise) {
    struct Case {
        const char* name;
        RgbImage source;
        RedEye eye;
        bool found;
        double cx, cy, radius;  // the answer (pixels of a 400 × 400 photo; radius in pixels)
        double tolerance;
    };
    const double side = 400;
    // The outline's semi-axis is 0.05 × 400 = 20 pixels, so the default radius is 10. Where
    // nothing is found the tolerance is 0: the answer must be the default itself, not an estimate
    // near it.
    const Case cases[] = {
        // A red disc of radius 8 off the outline's centre: its centre and radius.
        {"red disc", eye_picture(400, 400, 206, 196, 8, RED), outline(0.5, 0.5, 0.05), true, 206, 196, 8, 0.8},
        // Grey (R = G = B) weighs nothing: the outline's centre and half the semi-axis.
        {"grey pupil", eye_picture(400, 400, 206, 196, 8, GREY, Rgb{0.1f, 0.1f, 0.1f}),
         outline(0.5, 0.5, 0.05), false, 200, 200, 10, 0},
        {"dark red below 0.001", eye_picture(400, 400, 200, 200, 12, Rgb{0.0009f, 0.0f, 0.0f}),
         outline(0.5, 0.5, 0.05), false, 200, 200, 10, 0},
        // Four samples of a weak red weigh less than 3: the default.
        {"little red", eye_picture(400, 400, 200, 200, 0.8, Rgb{0.5f, 0.2f, 0.2f}), outline(0.5, 0.5, 0.05), false,
         200, 200, 10, 0},
        {"outside the photo", eye_picture(400, 400, 200, 200, 8, RED), outline(1.5, -0.5, 0.05), false, 600, -200, 10, 0},
        {"empty source", RgbImage{}, outline(0.5, 0.5, 0.05), false, 200, 200, 10, 0},
        // Eyeshine: the bright disc on a dark eye, whatever its colour.
        {"pet eyeshine", eye_picture(400, 400, 195, 203, 9, Rgb{0.2f, 0.7f, 0.3f}, Rgb{0.02f, 0.02f, 0.02f}),
         outline(0.5, 0.5, 0.05, true), true, 195, 203, 9, 0.8},
        // No sample 1.5 times the mean: no bright pupil.
        {"pet without eyeshine", eye_picture(400, 400, 200, 200, 9, Rgb{0.4f, 0.4f, 0.4f}, Rgb{0.3f, 0.3f, 0.3f}),
         outline(0.5, 0.5, 0.05, true), false, 200, 200, 10, 0},
        {"pet on black", eye_picture(400, 400, 200, 200, 9, Rgb{0, 0, 0}, Rgb{0, 0, 0}), outline(0.5, 0.5, 0.05, true),
         false, 200, 200, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const redeye::Pupil p = redeye::detect(c.source, Orientation::Normal, c.eye, side, side);
        EXPECT_EQ(p.found, c.found);
        // Detection answers in fractions, so the results are scaled back to pixels. The 1e-9 only
        // absorbs the rounding of that product when the tolerance is 0.
        EXPECT_NEAR(p.center.x * side, c.cx, c.tolerance + 1e-9);
        EXPECT_NEAR(p.center.y * side, c.cy, c.tolerance + 1e-9);
        EXPECT_NEAR(p.radius * side, c.radius, c.tolerance + 1e-9);
    }
}

TEST(RedEyeDetect, UndefinedOrTinySemiAxesBecomeTheSmallest) {
    const RgbImage source = eye_picture(100, 100, 50, 50, 5, RED);
    // The smallest semi-axis is 0.0001 and the default radius half of it, 0.00005. NaN has to end
    // there too, although it compares false with everything and can slip through a plain minimum
    // or maximum.
    for (const double r : {0.0, -1.0, std::nan(""), 0.00001}) {
        SCOPED_TRACE(r);
        // The outline sits at pixel (25, 75), far from the red disc at (50, 50), so nothing red
        // can be sampled and the centre must come back exactly as given.
        RedEye e = outline(0.25, 0.75, r);
        const redeye::Pupil p = redeye::detect(source, Orientation::Normal, e, 100, 100);
        EXPECT_FALSE(p.found);
        EXPECT_EQ(p.center, e.center);
        EXPECT_DOUBLE_EQ(p.radius, 0.00005);
    }
}

// The inverse of each orientation: the one that takes the oriented photo back to its storage.
Orientation inverse_of(Orientation o) {
    // Only the quarter turns need swapping. The mirrorings, the half turn and the two diagonal
    // flips undo themselves.
    if (o == Orientation::Rotate90) return Orientation::Rotate270;
    if (o == Orientation::Rotate270) return Orientation::Rotate90;
    return o;
}

TEST(RedEyeDetect, SamePupilThroughEveryStoredOrientation) {
    // The oriented photo: 300 × 200 with a red pupil in its upper left.
    const double W = 300, H = 200, px = 71.5, py = 52.5, pr = 7;
    const RgbImage photo = eye_picture(300, 200, px, py, pr, RED);
    // The outline is centred on (70, 50), so the pupil lies 1.5 pixels right of its centre and 2.5
    // below. Returning the outline's own centre would fail.
    const RedEye eye = outline(70.0 / W, 50.0 / H, 0.05);
    const double L = std::max(W, H);
    // Both semi-axes are measured against the longer side, and 40 samples span the outline: 2 ×
    // 0.05 × 300 / 40 = 0.75 pixels per cell. The centre must then be right to within 0.375
    // pixels.
    const double cell_x = 2 * eye.rx * L / 40, cell_y = 2 * eye.ry * L / 40;  // sample cells, pixels
    for (unsigned k = 0; k < 8; ++k) {
        // The cast relies on the eight orientations having the values 0 to 7.
        const auto o = static_cast<Orientation>(k);
        SCOPED_TRACE(static_cast<int>(k));
        const RgbImage stored = photo.oriented(inverse_of(o));
        // Checks the test's own inverse first, so that a wrong storage stops here and isn't taken
        // for a detection error.
        ASSERT_EQ(stored.oriented(o), photo);
        // The sizes passed are those of the oriented photo, even when the stored picture has width
        // and height swapped. The centre comes back per width and height, the radius per longer
        // side.
        const redeye::Pupil p = redeye::detect(stored, o, eye, W, H);
        ASSERT_TRUE(p.found);
        EXPECT_LE(std::abs(p.center.x * W - px), cell_x / 2);
        EXPECT_LE(std::abs(p.center.y * H - py), cell_y / 2);
        EXPECT_NEAR(p.radius * L, pr, 0.8);
    }
}

TEST(RedEyeDetect, QuarterTurnedStorageIsSampledWhereThePhotoShowsIt) {
    // Stored 200 × 300, shown Rotate90 as 300 × 200: the oriented upper left is the stored
    // lower left. A red pupil there is found; one in the stored upper left is not.
    const RgbImage lower_left = eye_picture(200, 300, 30, 250, 8, RED);
    const RgbImage upper_left = eye_picture(200, 300, 30, 50, 8, RED);
    // Turned clockwise, stored (x, y) shows at (300 − y, x). The lower-left pupil (30, 250) lands
    // on (50, 30), where the outline is. The upper-left one (30, 50) lands on (250, 30), 200
    // pixels away from an outline of 15.
    RedEye eye = outline(50.0 / 300, 30.0 / 200, 0.05);
    EXPECT_TRUE(redeye::detect(lower_left, Orientation::Rotate90, eye, 300, 200).found);
    EXPECT_FALSE(redeye::detect(upper_left, Orientation::Rotate90, eye, 300, 200).found);
}

// --- resolve

TEST(RedEyeResolve, PupilSizeDarkenAndCatchlightInRenderPixels) {
    // 1000-pixel photo and render: an empty source leaves every pupil at half its semi-axis.
    const geometry::Frame frame = oriented_frame(1000, 1000);
    const auto to_out = norm_scale(1000, 1000);
    // Red everywhere, so the pupil found fills the outline. Its size differs from the photo's 1000
    // pixels, which works because outlines are placed by fractions.
    const RgbImage red = RgbImage::filled(100, 100, RED);
    struct Case {
        const char* name;
        RedEye eye;
        const RgbImage* source;
        EyeK want;
    };
    const RgbImage none;
    const auto with = [](RedEye e, double pupil, double darken, bool pet, std::optional<zorva::geom::Point> light) {
        e.pupil_size = pupil;
        e.darken = darken;
        e.pet = pet;
        e.catchlight = light;
        return e;
    };
    // The semi-axis is 0.04 × 1000 = 40 pixels, so with an empty source the pupil has radius 20
    // before pupil_size acts on it.
    const RedEye base = outline(0.3, 0.6, 0.04);
    // The radius is multiplied by 0.5 + pupil_size / 100, after clamping to 0 to 100. A catchlight
    // is offset in pupil radii, 300 + 0.3 × 20 = 306, with 0.22 of the radius as its own. In the
    // last case the radius 0.2 / 2 × 0.5 = 0.05 is raised to 0.5, yet the catchlight moves by the
    // 0.05 from before the raise.
    const Case cases[] = {
        {"pupil 50 keeps the radius", with(base, 50, 50, false, {}), &none, {300, 600, 20, 0.5f, false, {}}},
        {"pupil 0 halves it", with(base, 0, 0, false, {}), &none, {300, 600, 10, 0, false, {}}},
        {"pupil 100 is 1.5 times", with(base, 100, 100, false, {}), &none, {300, 600, 30, 1, false, {}}},
        {"out of range clamps", with(base, 250, -20, false, {}), &none, {300, 600, 30, 0, false, {}}},
        // A found pupil filling the outline: 1.5 × 0.04 is held at 1.1 × 0.04.
        {"held at 1.1 outlines", with(base, 100, 50, false, {}), &red, {300, 600, 44, 0.5f, false, {}}},
        {"catchlight on a pet eye", with(base, 50, 50, true, zorva::geom::Point{0.3, -0.3}), &none,
         {300, 600, 20, 0.5f, true, redeye::Catchlight{306, 594, 4.4f}}},
        {"catchlight on a human eye ignored", with(base, 50, 50, false, zorva::geom::Point{0.3, -0.3}), &none,
         {300, 600, 20, 0.5f, false, {}}},
        {"pupil never below half a pixel", with(outline(0.3, 0.6, 0.0002), 0, 50, true, zorva::geom::Point{1, 1}),
         &none, {300, 600, 0.5f, 0.5f, true, redeye::Catchlight{300.05f, 600.05f, 0.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RedEye entries[] = {c.eye};
        const auto got = redeye::resolve(entries, *c.source, Orientation::Normal, frame, to_out, 1000);
        ASSERT_EQ(got.size(), 1u);
        const EyeK& k = got[0];
        EXPECT_NEAR(k.cx, c.want.cx, 0.01);
        EXPECT_NEAR(k.cy, c.want.cy, 0.01);
        EXPECT_NEAR(k.r, c.want.r, 0.01);
        EXPECT_FLOAT_EQ(k.darken, c.want.darken);
        EXPECT_EQ(k.pet, c.want.pet);
        // An assertion that stops the test, since the lines below read both optionals.
        ASSERT_EQ(k.catchlight.has_value(), c.want.catchlight.has_value());
        if (k.catchlight) {
            EXPECT_NEAR(k.catchlight->x, c.want.catchlight->x, 0.01);
            EXPECT_NEAR(k.catchlight->y, c.want.catchlight->y, 0.01);
            EXPECT_NEAR(k.catchlight->r, c.want.catchlight->r, 0.01);
        }
    }
}

TEST(RedEyeResolve, OneRecordPerEntryInOrderThroughTheOutputMap) {
    // A half-size render shifted by (−10, −20): centres and radii follow the map and the scale.
    const geometry::Frame frame = oriented_frame(800, 400);
    // Centres go through the whole map: 400 × 0.25 − 10 = 90 and 200 × 0.5 − 20 = 80. Radii take
    // only the scale passed last, 0.02 × 400 / 2 = 4, so the shift must not reach them.
    const zorva::geom::Affine to_out{400, 0, 0, 200, -10, -20};
    const RedEye entries[] = {outline(0.25, 0.5, 0.02), outline(0.75, 0.25, 0.04, true)};
    const auto got = redeye::resolve(entries, RgbImage{}, Orientation::Normal, frame, to_out, 400);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FLOAT_EQ(got[0].cx, 90);
    EXPECT_FLOAT_EQ(got[0].cy, 80);
    EXPECT_FLOAT_EQ(got[0].r, 4);
    EXPECT_FALSE(got[0].pet);
    EXPECT_FLOAT_EQ(got[1].cx, 290);
    EXPECT_FLOAT_EQ(got[1].cy, 30);
    EXPECT_FLOAT_EQ(got[1].r, 8);
    EXPECT_TRUE(got[1].pet);
}

// --- apply

// One pixel of colour c at distance d·r from the eye's centre, corrected.
Rgb corrected_at(Rgb c, double d, EyeK eye) {
    RgbImage img = RgbImage::filled(1, 1, c);
    eye.r = 10;
    // The only pixel has its centre at (0.5, 0.5), so the eye is moved away from it instead: d =
    // 1.2 puts the eye 12 pixels to the right with radius 10.
    eye.cx = static_cast<float>(0.5 + d * 10);
    eye.cy = 0.5f;
    const EyeK eyes[] = {eye};
    redeye::apply(img, eyes);
    return img(0, 0);
}

TEST(RedEyeApply, StrengthFallsWithDistanceAndFollowsDarken) {
    const Rgb red{0.8f, 0.1f, 0.06f};
    const float mean_gb = 0.5f * (red.g + red.b);
    struct Case {
        const char* name;
        Rgb colour;
        double d;
        bool pet;
        float darken;
        Rgb want;  // NaN channels: between the input and the full correction
    };
    const float between = std::nanf("");
    // The red has a redness of 0.875 and is corrected in full; the weak red has 0.2, below the
    // 0.25 where correction begins. A pet pupil goes to its luminance capped at 0.04: red has
    // about 0.28 and is capped, the dim pupil about 0.014 and keeps it. Darken 100 leaves 0.1 of
    // the human grey and 0.15 of the pet one, 0.04 × 0.15 = 0.006.
    const Case cases[] = {
        {"human centre, darken 0", red, 0.0, false, 0.0f, {mean_gb, mean_gb, mean_gb}},
        {"human centre, darken 100", red, 0.0, false, 1.0f, {0.1f * mean_gb, 0.1f * mean_gb, 0.1f * mean_gb}},
        {"human d = 1 in full", red, 1.0, false, 0.0f, {mean_gb, mean_gb, mean_gb}},
        {"human d = 1.2 partly", red, 1.2, false, 0.0f, {between, between, between}},
        {"human d = 1.35 untouched", red, 1.35, false, 0.0f, red},
        {"human d = 3 untouched", red, 3.0, false, 1.0f, red},
        {"grey untouched", GREY, 0.0, false, 1.0f, GREY},
        {"weak red untouched", Rgb{0.5f, 0.4f, 0.3f}, 0.0, false, 1.0f, Rgb{0.5f, 0.4f, 0.3f}},
        {"pet centre, darken 0", red, 0.0, true, 0.0f, {0.04f, 0.04f, 0.04f}},
        {"pet dim pupil keeps its luminance", Rgb{0.02f, 0.01f, 0.03f}, 0.0, true, 0.0f,
         {0.2627f * 0.02f + 0.678f * 0.01f + 0.0593f * 0.03f, 0.2627f * 0.02f + 0.678f * 0.01f + 0.0593f * 0.03f,
          0.2627f * 0.02f + 0.678f * 0.01f + 0.0593f * 0.03f}},
        {"pet centre, darken 100", red, 0.0, true, 1.0f, {0.006f, 0.006f, 0.006f}},
        {"pet d = 0.95 in full", GREY, 0.95, true, 0.0f, {0.04f, 0.04f, 0.04f}},
        {"pet d = 1.1 partly", red, 1.1, true, 0.0f, {between, between, between}},
        {"pet d = 1.2 untouched", red, 1.2, true, 0.0f, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EyeK eye;
        eye.pet = c.pet;
        eye.darken = c.darken;
        const Rgb got = corrected_at(c.colour, c.d, eye);
        // The same colour at the eye's centre gives the full correction, the far end of the range
        // a partly corrected pixel must fall in.
        const Rgb full = corrected_at(c.colour, 0.0, eye);
        const float in[] = {c.colour.r, c.colour.g, c.colour.b}, out[] = {got.r, got.g, got.b},
                    want[] = {c.want.r, c.want.g, c.want.b}, end[] = {full.r, full.g, full.b};
        for (int ch = 0; ch < 3; ++ch) {
            if (std::isnan(want[ch])) {
                EXPECT_GT(std::abs(out[ch] - in[ch]), 1e-4f) << ch;
                EXPECT_GT(std::abs(out[ch] - end[ch]), 1e-4f) << ch;
                // The product is negative only when the output lies strictly between input and
                // full correction. The two checks before it rule out a value that merely rounds
                // away from either end.
                EXPECT_LT((out[ch] - in[ch]) * (out[ch] - end[ch]), 0.0f) << ch << ": not between";
            } else {
                EXPECT_NEAR(out[ch], want[ch], 1e-6f) << ch;
            }
        }
    }
}

TEST(RedEyeApply, FallsSmoothlyBetweenTheFullAndTheUntouchedRadius) {
    const Rgb red{0.8f, 0.1f, 0.06f};
    for (const bool pet : {false, true}) {
        SCOPED_TRACE(pet);
        EyeK eye;
        eye.pet = pet;
        float last = corrected_at(red, 0.0, eye).r;
        // The range spans both falls, 1 to 1.35 for a human eye and 0.95 to 1.2 for a pet. The
        // first step is compared with the centre, which is as fully corrected as d = 0.9.
        for (double d = 0.9; d <= 1.4; d += 0.01) {
            const float r = corrected_at(red, d, eye).r;
            EXPECT_GE(r, last - 1e-7f) << d;
            // The steepest step of the smooth curve is 1.5 × 0.01 / 0.25 = 0.06 of the change for
            // a pet eye, under 0.05 in red here. A hard edge would jump by 0.7 or more.
            EXPECT_LE(r - last, 0.08f) << d << ": a step, not a smooth fall";
            last = r;
        }
        EXPECT_FLOAT_EQ(last, red.r);
    }
}

TEST(RedEyeApply, CatchlightOfAPetEye) {
    // Pupil radius 20 at (50, 50); a catchlight (0.3, −0.3) pupil radii off: 6 right, 6 up,
    // radius 4.4, pulling towards 0.9.
    RgbImage img = RgbImage::filled(100, 100, Rgb{0.3f, 0.5f, 0.2f});
    const RedEye entry = [] {
        RedEye e = outline(0.5, 0.5, 0.04, true);
        e.catchlight = zorva::geom::Point{0.3, -0.3};
        return e;
    }();
    const RedEye entries[] = {entry};
    // The picture is 100 pixels wide but the scale passed is 1000, which gives a large pupil, 0.04
    // × 1000 / 2 = 20, while the map still puts its centre at (50, 50).
    const auto eyes = redeye::resolve(entries, RgbImage{}, Orientation::Normal, oriented_frame(100, 100),
                                      norm_scale(100, 100), 1000);
    ASSERT_EQ(eyes.size(), 1u);
    ASSERT_NEAR(eyes[0].r, 20, 1e-4);
    redeye::apply(img, eyes);
    // The catchlight's centre pixel (56, 44) at its full 0.9; beyond 4.4 pixels the dark pupil.
    const Rgb centre = img(55, 43);  // pixel centre (55.5, 43.5): 0.7 px from (56, 44)
    // At 0.7 / 4.4 = 0.16 of its radius the catchlight is at full strength, which holds up to half
    // the radius. The 0.9 also shows that it is laid over the darkened pupil, not under it.
    EXPECT_NEAR(centre.g, 0.9f, 1e-5f);
    const Rgb edge = img(59, 43);  // 3.5 px away: between
    EXPECT_GT(edge.g, 0.05f);
    EXPECT_LT(edge.g, 0.85f);
    const Rgb outside = img(61, 43);  // 5.5 px away: the pupil's near-black
    // This pixel is 13 from the eye's centre, inside the fully corrected 0.95 × 20 = 19, so it
    // holds 0.04 × (1 − 0.85 × 0.5) = 0.023.
    EXPECT_LT(outside.g, 0.04f);
    EXPECT_LT(img(43, 56).g, 0.04f) << "the catchlight is up and right, not down and left";
}

// The correction as a pass over every pixel with every eye, in list order.
void full_pass(RgbImage& img, std::span<const EyeK> eyes) {
    // Rises from 0 at a to 1 at b, flat at both ends. The clamp makes it exactly 1 from b onwards,
    // so a weight of 1 − smooth is exactly 0 there and the pixel is left untouched.
    const auto smooth = [](float a, float b, float t) {
        float s = (t - a) / (b - a);
        s = s < 0 ? 0 : (s > 1 ? 1 : s);
        return s * s * (3 - 2 * s);
    };
    for (std::size_t y = 0; y < img.height(); ++y) {
        for (std::size_t x = 0; x < img.width(); ++x) {
            // The colour is carried from eye to eye, so where eyes overlap a later one works on
            // what the earlier ones left. The list order is part of the result.
            Rgb c = img(x, y);
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            for (const EyeK& e : eyes) {
                const float d = std::sqrt((px - e.cx) * (px - e.cx) + (py - e.cy) * (py - e.cy)) / e.r;
                if (!e.pet) {
                    const float m = 1 - smooth(1.0f, 1.35f, d);
                    if (m > 0) {
                        // The floor under the divisor keeps a black pixel from dividing 0 by 0,
                        // which would turn it into NaN.
                        const float redness = (c.r - std::max(c.g, c.b)) / std::max(c.r, 0.000001f);
                        const float a = m * smooth(0.25f, 0.5f, redness);
                        const float n = 0.5f * (c.g + c.b) * (1 - 0.9f * e.darken);
                        c = {c.r + (n - c.r) * a, c.g + (n - c.g) * a, c.b + (n - c.b) * a};
                    }
                } else {
                    const float m = 1 - smooth(0.95f, 1.2f, d);
                    if (m > 0) {
                        // The results are compared bit by bit, so the order of these float
                        // operations counts as much as the formula: regrouping them can move the
                        // last bit.
                        const float k = std::min(0.2627f * c.r + 0.678f * c.g + 0.0593f * c.b, 0.04f) * (1 - 0.85f * e.darken);
                        c = {c.r + (k - c.r) * m, c.g + (k - c.g) * m, c.b + (k - c.b) * m};
                    }
                }
                // Outside the pupil's own test, because a catchlight may reach past the disc and
                // must be drawn there too. It comes after the darkening of its own eye, but before
                // the next eye.
                if (e.catchlight) {
                    const auto& l = *e.catchlight;
                    const float dc = std::sqrt((px - l.x) * (px - l.x) + (py - l.y) * (py - l.y)) / l.r;
                    const float mc = 1 - smooth(0.5f, 1.0f, dc);
                    if (mc > 0) c = {c.r + (0.9f - c.r) * mc, c.g + (0.9f - c.g) * mc, c.b + (0.9f - c.b) * mc};
                }
            }
            img(x, y) = c;
        }
    }
}

TEST(RedEyeApply, OnlyTheDiscsInReachChangeAsAFullPassWouldChangeThem) {
    // 100 overlapping eyes of every kind, some over the edges, on reddish noise.
    std::mt19937 rng(151);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const RgbImage noise = RgbImage::from_fn(257, 131, [&](std::size_t, std::size_t) {
        // Red is at least 0.2 and green and blue stay under 0.3, so the noise mixes pixels
        // corrected in full, in part and not at all.
        return Rgb{0.2f + 0.8f * unit(rng), 0.3f * unit(rng), 0.3f * unit(rng)};
    });
    std::vector<EyeK> eyes;
    for (int i = 0; i < 100; ++i) {
        EyeK e;
        // Centres run from −20 to 280 across a width of 257, and from −20 to 150 down a height of
        // 131, so discs are cut by all four edges and some may miss the picture.
        e.cx = -20 + 300 * unit(rng);
        e.cy = -20 + 170 * unit(rng);
        e.r = 0.5f + 14 * unit(rng);
        e.darken = unit(rng);
        e.pet = i % 3 == 0;
        // Each sixth eye is also a third one, so catchlights go to pet eyes alone, as resolve
        // hands them out. The offsets up to 8 pixels can put one outside a small pupil.
        if (i % 6 == 0) e.catchlight = redeye::Catchlight{e.cx + 8 * unit(rng), e.cy - 8 * unit(rng), 0.5f + 4 * unit(rng)};
        eyes.push_back(e);
    }
    RgbImage ours = noise, reference = noise;
    redeye::apply(ours, eyes);
    full_pass(reference, eyes);
    std::size_t changed = 0, mismatched = 0, beyond = 0;
    for (std::size_t y = 0; y < noise.height(); ++y) {
        for (std::size_t x = 0; x < noise.width(); ++x) {
            const Rgb a = ours(x, y), b = reference(x, y), o = noise(x, y);
            if (std::memcmp(&a, &b, sizeof a) != 0) ++mismatched;
            const bool moved = std::memcmp(&a, &o, sizeof a) != 0;
            changed += moved ? 1 : 0;
            bool in_reach = false;
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            for (const EyeK& e : eyes) {
                // The reach ends where the weight becomes 0, at 1.2 radii for a pet and 1.35 for a
                // human eye. A catchlight adds its own radius around its own centre.
                in_reach |= std::hypot(px - e.cx, py - e.cy) < (e.pet ? 1.2f : 1.35f) * e.r;
                if (e.catchlight) in_reach |= std::hypot(px - e.catchlight->x, py - e.catchlight->y) < e.catchlight->r;
            }
            if (moved && !in_reach) ++beyond;
        }
    }
    EXPECT_EQ(mismatched, 0u);
    EXPECT_EQ(beyond, 0u);
    // Keeps the two zero counts from passing on a picture that was hardly touched.
    EXPECT_GT(changed, 5000u) << "the eyes corrected hardly anything";
}

TEST(RedEyeApply, UndefinedOrHugeRecordsNeitherCrashNorReachOutOfRange) {
    RgbImage img = RgbImage::filled(40, 30, RED);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    // Each record would be wrong in its own way if its bounds were turned into pixel indices
    // unchecked, since converting NaN or a float beyond the integer's range is undefined in C++.
    // The finite one lies about 14 of its radii away and must simply miss.
    const EyeK eyes[] = {{nan, 10, 5, 0.5f, false, {}},   {10, nan, 5, 0.5f, true, {}},
                         {10, 10, nan, 0.5f, false, {}},  {1e30f, -1e30f, 1e29f, 0.5f, false, {}},
                         {-inf, inf, 5, 0.5f, true, redeye::Catchlight{nan, inf, 3}}};
    redeye::apply(img, eyes);
    for (const Rgb& p : img.pixels()) {
        EXPECT_EQ(p.r, RED.r);
        // Stops at the first changed pixel, so a failure is reported once and not for all 1200.
        if (p.r != RED.r) break;
    }
    // An eye of infinite radius covers everything.
    const EyeK all[] = {{20, 15, inf, 1.0f, false, {}}};
    redeye::apply(img, all);
    // A finite distance over an infinite radius is 0, so even the corners count as the eye's
    // centre. Darken 1 leaves a tenth of the mean of green and blue: 0.1 × 0.045 = 0.0045.
    EXPECT_NEAR(img(0, 0).r, 0.1f * 0.5f * (RED.g + RED.b), 1e-6f);
    EXPECT_NEAR(img(39, 29).r, 0.1f * 0.5f * (RED.g + RED.b), 1e-6f);
}

}  // namespace
