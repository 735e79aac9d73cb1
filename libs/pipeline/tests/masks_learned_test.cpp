/*
 * Exercises shapes whose alpha comes from stored logit grids, from 8-bit mattes or, failing both,
 * from estimates made from the picture. The first tests cover which mattes a shape picks and how
 * large ones are reduced. Two compare box_down and SegGrid with a Python script, passing data
 * through binary files in a temporary directory. The rest render grids and mattes through a Frame,
 * and the last two check the fallbacks of learned_alpha and the estimates themselves. Random
 * inputs use fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "mask_scenes.h"
#include "plane_files.h"
#include "python_ref.h"
#include "python_session.h"
#include "zorva/develop/document.h"
#include "zorva/pipeline/masks/mattes.h"
#include "zorva/pipeline/masks/shapes.h"
#include "zorva/raster/blur.h"

using namespace zorva::pipeline::masks;
using namespace zorva::develop::settings;
using zorva::develop::segmask::SegMask;
using zorva::raster::Matte8;
using zorva::raster::Plane;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;
using zorva_test::frame_of;
using zorva_test::log_luminance;

namespace {

Matte8 filled(std::size_t w, std::size_t h, std::uint8_t v) { return Matte8::filled(w, h, v); }

// A set whose plane number i is i × i + 1 pixels square, so that a chosen plane tells its place.
Mattes set_of(std::vector<MatteKind> kinds) {
    Mattes m;
    // Sizes start at 1 because push drops planes without pixels, and a dropped one would shift the
    // places of those after it.
    for (std::size_t i = 0; i < kinds.size(); ++i) m.push(kinds[i], filled(i + 1, i + 1, 255));
    return m;
}

// Reads a plane's place back from its width, so it works only on sets made by set_of: a plane 3
// pixels wide was number 2.
std::vector<std::size_t> places(const std::vector<const Matte8*>& chosen) {
    std::vector<std::size_t> out;
    for (const Matte8* p : chosen) out.push_back(p->width() - 1);
    return out;
}

// Takes side × side logits; r is the part of the picture they cover, by default all of it.
SegMask grid(std::uint32_t side, std::vector<float> logits, zorva::geom::Rect r = {0, 0, 1, 1}) {
    return SegMask::from_logits_in(side, logits, r.x0, r.y0, r.x1, r.y1);
}

RgbImage picture(std::size_t w, std::size_t h) {
    return RgbImage::from_fn(w, h, [](std::size_t x, std::size_t y) {
        // Runs through 23 brightness levels from 0.05 to about 0.91 in a fixed pattern, so the
        // estimates get a picture with contrast that is the same on each run.
        const float v = 0.05f + 0.9f * static_cast<float>((x * 31 + y * 17) % 23) / 23.0f;
        return Rgb{v * 0.6f, v * 0.8f, v};
    });
}

PeopleShape people(std::vector<std::string> parts) {
    PeopleShape p;
    p.parts = std::move(parts);
    return p;
}

}  // namespace

TEST(Mattes, PushAndBytes) {
    Mattes m;
    EXPECT_EQ(m.bytes(), 0u);
    // A plane with either side zero is ignored, which is why the set is still empty after two
    // pushes.
    m.push(MatteKind::Sky, Matte8(0, 10, zorva::raster::PixelVec<std::uint8_t>{}));
    m.push(MatteKind::Sky, Matte8(10, 0, zorva::raster::PixelVec<std::uint8_t>{}));
    EXPECT_TRUE(m.empty());
    m.push(MatteKind::Hair, filled(3, 2, 9));
    // A second matte of the same kind is kept beside the first, not put in its place.
    m.push(MatteKind::Hair, filled(5, 5, 9));
    EXPECT_EQ(m.planes().size(), 2u);
    // One byte per pixel: 3 × 2 + 5 × 5 = 31.
    EXPECT_EQ(m.bytes(), 31u);
}

TEST(Mattes, ChoiceByShape) {
    using K = MatteKind;
    SubjectShape with_seg;
    // A stored grid, whether in seg or in detail, rules out mattes even when a person matte is at
    // hand.
    with_seg.seg = grid(2, {1, 1, 1, 1});
    SubjectShape with_detail;
    with_detail.detail = {grid(2, {1, 1, 1, 1})};
    ObjectShape object;
    // The hint is set so that the empty choice can't be put down to an object without one.
    object.hint = {{0.5, 0.5}};
    struct Case {
        const char* name;
        MaskShape shape;
        std::vector<K> set;
        std::vector<std::size_t> chosen;
    };
    // Numbers in the last column are places in the set before it. A subject prefers the person
    // matte and otherwise takes the part mattes, never the sky. A part name that has no matte,
    // such as eyes, yields nothing and does not fall back to the person. "hair and skin" yields
    // only the skin matte at place 1, so one name picks one kind, and skin is tried before hair.
    const std::vector<Case> cases = {
        {"subject_takes_person", {SubjectShape{}}, {K::Sky, K::Person, K::Hair}, {1}},
        {"subject_with_only_part_mattes", {SubjectShape{}}, {K::Skin, K::Sky, K::Hair, K::Glasses}, {0, 2, 3}},
        {"subject_with_a_stored_grid", {with_seg}, {K::Person}, {}},
        {"subject_with_detail_grids", {with_detail}, {K::Person}, {}},
        {"sky_takes_every_sky", {SkyShape{}}, {K::Sky, K::Person, K::Sky}, {0, 2}},
        {"sky_without_a_sky_matte", {SkyShape{}}, {K::Person, K::Skin}, {}},
        {"people_hair_and_facial_skin", {people({"Hair", "Facial Skin"})}, {K::Person, K::Skin, K::Hair, K::Teeth}, {1, 2}},
        {"people_entire_person", {people({"Entire Person"})}, {K::Skin, K::Person}, {1}},
        {"people_whole_without_person_matte", {people({"ENTIREPERSON"})}, {K::Skin, K::Hair}, {0, 1}},
        {"people_no_parts", {people({})}, {K::Hair, K::Person}, {1}},
        {"people_eyes_only", {people({"eyes"})}, {K::Person, K::Skin}, {}},
        {"people_first_name_a_part_contains", {people({"hair and skin"})}, {K::Hair, K::Skin}, {1}},
        {"people_case_of_ascii_letters_only", {people({"\xc3\x89YES", "TEETH", "Glasses"})}, {K::Teeth, K::Glasses}, {0, 1}},
        {"background_never", {BackgroundShape{}}, {K::Person}, {}},
        {"object_never", {object}, {K::Person}, {}},
        {"prompt_never", {PromptShape{}}, {K::Person}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(places(Mattes::for_shape(c.shape, set_of(c.set))), c.chosen) << c.name;
}

// The factor is the matte-to-output ratio rounded down and held between 1 and 64, with NaN
// counting as 1. Rounding down leaves some detail to the sampling step instead of blurring too
// much.
TEST(Mattes, ReductionFactor) {
    EXPECT_EQ(matte_reduction(2.0), 2u);
    EXPECT_EQ(matte_reduction(1.5), 1u);
    EXPECT_EQ(matte_reduction(1.99), 1u);
    EXPECT_EQ(matte_reduction(2.7), 2u);
    EXPECT_EQ(matte_reduction(200.0), 64u);
    EXPECT_EQ(matte_reduction(std::numeric_limits<double>::quiet_NaN()), 1u);

    // Through a render: a one-pixel checkerboard averages to exactly a half once reduced.
    const auto checker = [](std::size_t w, std::size_t h) {
        return Matte8::from_fn(w, h, [](std::size_t x, std::size_t y) { return (x + y) % 2 ? 255 : 0; });
    };
    const Frame f = frame_of(400, 300);
    // At 2 each output pixel averages a 2 × 2 block, two pixels of 255 and two of 0. At 200 the
    // factor stops at 64, and the 1600 × 1200 matte becomes 25 × 19; its last row of blocks is
    // just 48 pixels high, still even, so it averages to a half as well.
    for (const std::size_t scale : {2u, 200u}) {
        const Matte8 m = checker(8 * scale, 6 * scale);
        const Matte8* chosen[] = {&m};
        EXPECT_EQ(matte_alpha(chosen, f, 8, 6), Plane::filled(8, 6, 0.5f)) << scale;
    }
    const Matte8 fine = checker(12, 9);  // 1.5 times: sampled as it is
    const Matte8* chosen[] = {&fine};
    const Plane a = matte_alpha(chosen, f, 8, 6);
    // With a factor of 1 nothing is averaged beforehand, so the checker pattern shows through.
    EXPECT_NE(a, Plane::filled(8, 6, 0.5f));
}

TEST(Mattes, BoxDownEqualsNumpyBlockMeans) {
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> d(0, 255);
    const Matte8 m = Matte8::from_fn(37, 29, [&](std::size_t, std::size_t) { return d(rng); });
    // Neither 37 nor 29 divides by 2, 3 or 5, so those factors leave partial blocks at the right
    // and bottom. 64 exceeds both sides and leaves a single pixel.
    for (const std::size_t k : {1u, 2u, 3u, 5u, 64u}) {
        zorva_test::TempDir dir;
        zorva_test::write_file(dir / "in.bin", std::vector<std::uint8_t>(m.pixels().begin(), m.pixels().end()));
        std::string out;
        ASSERT_TRUE(zorva_test::shared_python().run(std::string(ZORVA_TEST_DIR) + "/py/learned_ref.py",
                                                    "box " + zorva_test::shell_quote(dir / "in.bin") + " 37 29 " + std::to_string(k) +
                                                        " " + zorva_test::shell_quote(dir / "out.bin"),
                                                    out));
        const auto want = zorva_test::read_f32(dir / "out.bin");
        const Plane got = box_down(m, k);
        // Rounded up so that partial blocks count: for k = 5, 41 / 5 gives 8 columns and 33 / 5
        // gives 6 rows.
        EXPECT_EQ(got.width(), (37 + k - 1) / k);
        EXPECT_EQ(got.height(), (29 + k - 1) / k);
        // Must stop the test on a mismatch, since the loop below indexes both by want's size.
        ASSERT_EQ(got.pixel_count(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got.pixels()[i], want[i]) << "k " << k << " at " << i;
    }
}

TEST(SegGrid, LogitsEqualANumpyBilinear) {
    std::mt19937 rng(8);
    std::uniform_int_distribution<int> q(-120, 120);
    std::vector<float> logits(36);
    for (float& l : logits) l = static_cast<float>(q(rng)) / 8.0f;  // as stored: eighths
    // The same four numbers are written out in the script's arguments below; change them together.
    const zorva::geom::Rect r{0.2, 0.1, 0.7, 0.9};
    const auto g = SegGrid::of(grid(6, logits, r));
    ASSERT_TRUE(g);
    // Reaches past the rectangle and past the picture on both sides, so behaviour beyond the
    // grid's edge is compared too.
    std::uniform_real_distribution<double> u(-0.2, 1.2);
    std::vector<double> pts;
    // Values in braces are evaluated left to right, so each pair is drawn in a fixed order.
    for (int i = 0; i < 300; ++i) pts.insert(pts.end(), {u(rng), u(rng)});
    zorva_test::TempDir dir;
    zorva_test::write_f32(dir / "grid.bin", logits);
    // The points go out as raw 8-byte doubles, u and v alternating: 600 values, 4800 bytes.
    std::vector<std::uint8_t> bytes(pts.size() * 8);
    std::memcpy(bytes.data(), pts.data(), bytes.size());
    zorva_test::write_file(dir / "pts.bin", bytes);
    std::string out;
    ASSERT_TRUE(zorva_test::shared_python().run(std::string(ZORVA_TEST_DIR) + "/py/learned_ref.py",
                                                "grid " + zorva_test::shell_quote(dir / "grid.bin") + " 6 0.2 0.1 0.7 0.9 " +
                                                    zorva_test::shell_quote(dir / "pts.bin") + " " + zorva_test::shell_quote(dir / "out.bin"),
                                                out));
    const auto want = zorva_test::read_f32(dir / "out.bin");
    ASSERT_EQ(want.size(), 300u);
    // Logits reach ±15 and the reference comes back as 32-bit floats, hence a tolerance instead of
    // equality.
    for (std::size_t i = 0; i < 300; ++i) EXPECT_NEAR(g->logit(pts[2 * i], pts[2 * i + 1]), want[i], 1e-5) << i;
}

TEST(SegAlpha, EdgeSharpensOrSoftens) {
    const Frame f = frame_of(80, 40);
    const auto render = [&](const SegMask& m, double edge) {
        Plane p = Plane::zeroed(80, 40);
        seg_alpha(m, {}, f, 80, 40, p, edge);
        return p;
    };
    // A single cell is the same everywhere, so the pixel read doesn't matter and only the effect
    // of edge on the logit shows.
    const SegMask half = grid(1, {0.5f});
    EXPECT_NEAR(render(half, 0)(10, 10), 1 / (1 + std::exp(-0.5)), 1e-6);
    // Edge -100 multiplies the logit by 8, from 0.5 to 4, which steepens the sigmoid around 0.
    EXPECT_NEAR(render(half, -100)(10, 10), 1 / (1 + std::exp(-4.0)), 1e-6);  // about 0.98
    // Edge 50: blurred by 1 % of the long edge in output pixels (0.8 px here).
    const SegMask step = grid(2, {4, -4, 4, -4});
    const Plane sharp = render(step, 0);
    EXPECT_EQ(render(step, 50), zorva::raster::gaussian(sharp, 0.8f));
    EXPECT_EQ(render(step, 5), zorva::raster::gaussian(sharp, 0.5f));  // at least half a pixel
}

TEST(SegAlpha, DetailGridsTakePrecedence) {
    const Frame f = frame_of(100, 100);
    const auto at = [&](const std::optional<SegMask>& main, const std::vector<SegMask>& detail, double u, double v) {
        Plane p = Plane::zeroed(100, 100);
        seg_alpha(main, detail, f, 100, 100, p, 0);
        return p(static_cast<std::size_t>(u * 100), static_cast<std::size_t>(v * 100));
    };
    const auto sig = [](double l) { return static_cast<float>(1 / (1 + std::exp(-l))); };
    const SegMask main = grid(1, {-2});
    // The two boxes overlap from 0.4 to 0.6 on both axes, so (0.5, 0.5) lies in both and (0.2,
    // 0.2) in the first alone. (0.9, 0.1) is right of the first and above the second.
    const std::vector<SegMask> two = {grid(1, {1}, {0, 0, 0.6, 0.6}), grid(1, {3}, {0.4, 0.4, 1, 1})};
    EXPECT_FLOAT_EQ(at(main, two, 0.5, 0.5), sig(3));  // in both: the larger
    EXPECT_FLOAT_EQ(at(main, two, 0.2, 0.2), sig(1));
    EXPECT_FLOAT_EQ(at(main, two, 0.9, 0.1), sig(-2));  // in neither: the main grid
    // Without a main grid, uncovered pixels get logit -16, an alpha of about 1e-7: practically
    // clear, though not exactly 0.
    EXPECT_FLOAT_EQ(at(std::nullopt, two, 0.9, 0.1), sig(-16));
    // Only the first four detail grids count.
    std::vector<SegMask> six(4, grid(1, {-1}, {0.9, 0.9, 1, 1}));
    // These cover the whole picture and would give sig(5) at the centre if read. The four before
    // them sit in a corner away from it and merely use up the places.
    six.push_back(grid(1, {5}));
    six.push_back(grid(1, {5}));
    EXPECT_FLOAT_EQ(at(main, six, 0.5, 0.5), sig(-2));
    // Nothing decodable: the plane is left as it was.
    Plane p = Plane::filled(10, 10, 0.25f);
    seg_alpha(SegMask{}, {}, frame_of(10, 10), 10, 10, p, 0);
    EXPECT_EQ(p, Plane::filled(10, 10, 0.25f));
}

TEST(MatteAlpha, FollowsThePhotosOrientation) {
    // Stored left half covered; a photo shown turned a quarter clockwise has it on top.
    DevelopSettings s;
    s.orientation = zorva::geom::Orientation::Rotate90;
    const Frame f = frame_of(40, 20, s);  // oriented 20 × 40
    // The matte is in stored orientation, 8 × 4, while the output is upright at 20 × 40, so
    // matte_alpha has to turn it.
    const Matte8 m = Matte8::from_fn(8, 4, [](std::size_t x, std::size_t) { return x < 4 ? 255 : 0; });
    const Matte8* chosen[] = {&m};
    const Plane a = matte_alpha(chosen, f, 20, 40);
    EXPECT_EQ(a(10, 2), 1.0f);
    EXPECT_EQ(a(10, 37), 0.0f);
}

TEST(MatteAlpha, PixelsOutsideALensWarpKeepEarlierMattes) {
    DevelopSettings s;
    s.optics().distortion = -100;  // strong enough that the corners map outside the source
    const Frame f = frame_of(60, 40, s);
    // f.warp is dereferenced below, so the test has to stop here if the settings made no warp.
    ASSERT_TRUE(f.warp);
    const Matte8 full = filled(30, 20, 255);
    // Two full mattes must still give 1 and not 2 where they overlap.
    const Matte8* chosen[] = {&full, &full};
    const Plane a = matte_alpha(chosen, f, 60, 40);
    const auto to_source = f.out_to_transformed(60, 40);
    std::size_t outside = 0;
    for (std::uint32_t y = 0; y < 40; ++y)
        for (std::uint32_t x = 0; x < 60; ++x) {
            // The warp returns no value for an output pixel that maps outside the source; such
            // pixels stay at the 0 they started with.
            const bool in = f.warp->frame(to_source, x, y).has_value();
            outside += !in;
            EXPECT_EQ(a(x, y), in ? 1.0f : 0.0f) << x << "," << y;
        }
    // Makes sure the loop met pixels outside the source; otherwise the 0 case would pass untested.
    EXPECT_GT(outside, 0u);
}

TEST(LearnedShapes, WithoutStoredGridsOrMattes) {
    const Frame f = frame_of(64, 48);
    const RgbImage img = picture(64, 48);
    const Plane l = log_luminance(img);
    const Plane subject = subject_estimate(f, 64, 48, l);
    const auto alpha = [&](const MaskShape& shape, const Mattes* m = nullptr) {
        return learned_alpha(shape, f, 64, 48, img, l, m, 0.3f);
    };
    EXPECT_EQ(alpha({SubjectShape{}}), subject);
    EXPECT_EQ(alpha({BackgroundShape{}}), subject.map([](float v) { return 1.0f - v; }));
    EXPECT_EQ(alpha({PeopleShape{}}), subject);
    // Without a hint there is nothing to place the object by, so it selects nothing; with one it
    // falls back to the subject estimate below.
    EXPECT_EQ(alpha({ObjectShape{}}), Plane::filled(64, 48, 0.0f));
    ObjectShape hinted;
    hinted.hint = {{0.5, 0.5}};
    EXPECT_EQ(alpha({hinted}), subject);
    EXPECT_EQ(alpha({PromptShape{}}), Plane::filled(64, 48, 0.0f));
    // The sky estimate stands in for a missing sky matte even when the photo has others.
    const Mattes others = set_of({MatteKind::Person, MatteKind::Hair});
    EXPECT_EQ(alpha({SkyShape{}}, &others), sky_estimate(f, 64, 48, img, l, 0.3f));
    // Background without grids takes the subject's mattes.
    EXPECT_EQ(alpha({BackgroundShape{}}, &others), Plane::filled(64, 48, 0.0f));
}

TEST(LearnedShapes, Estimates) {
    const Frame f = frame_of(90, 60);
    // Subject: nothing outside the central ellipse, at least half inside it.
    const RgbImage flat = RgbImage::filled(90, 60, Rgb{0.18f, 0.18f, 0.18f});
    const Plane subject = subject_estimate(f, 90, 60, log_luminance(flat));
    EXPECT_EQ(subject(0, 0), 0.0f);
    EXPECT_NEAR(subject(45, 33), 0.5f, 1e-4f);
    // Sky: bright blue at the top, nothing below 70 % of the height or in the dark.
    const RgbImage sky = RgbImage::from_fn(90, 60, [](std::size_t x, std::size_t) {
        return x < 45 ? Rgb{0.2f, 0.4f, 0.9f} : Rgb{0.001f, 0.001f, 0.002f};
    });
    const Plane s = sky_estimate(f, 90, 60, sky, log_luminance(sky), 0);
    EXPECT_GT(s(10, 3), 0.9f);
    // Row 55 of 60 is about 92 % down, past the 70 % limit, though the pixel is as blue as the one
    // at row 3.
    EXPECT_NEAR(s(10, 55), 0.0f, 1e-6f);  // the blur's running sums leave rounding dust
    // High enough to be sky, but dark, so here brightness alone rules it out.
    EXPECT_NEAR(s(80, 3), 0.0f, 1e-6f);
}
