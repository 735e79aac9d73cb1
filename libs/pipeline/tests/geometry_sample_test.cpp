/*
 * Checks how a geometry Frame turns a source picture into an output picture of a requested size.
 * Each test builds settings, makes a Frame for the source's dimensions, and then reads the
 * sample_plan, which holds the mode, pre-shrink and affine, or runs sample, which returns the
 * pixels. Expected values come from direct arithmetic, from repeating the plan's own mapping with
 * sample_bilinear, or from positions computed by a Python script. The Frame must be built with the
 * same width and height as the picture later passed to sample, and sample_plan takes them again
 * before the output size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <sstream>
#include <string>

#include "python_ref.h"
#include "python_session.h"
#include "zorva/develop/document.h"
#include "zorva/pipeline/geometry/frame.h"

using namespace zorva::pipeline;
using geometry::BLANK;
using geometry::Frame;
using geometry::SampleMode;
using zorva::develop::settings::DevelopSettings;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

namespace {

// The remainder keeps v between 0 and 0.999 and jumps between neighbours: pixel (0,0) gives 0,
// (1,0) gives 0.919 and (0,1) gives 0.729. A sample taken one pixel off therefore shows up, and
// the three differing channels reveal a swap. No random generator is involved, so every call with
// the same size gives the same picture.
RgbImage noise(std::size_t w, std::size_t h) {
    return RgbImage::from_fn(w, h, [](std::size_t x, std::size_t y) {
        const auto v = static_cast<float>((x * 7919 + y * 104729) % 1000) / 1000.0f;
        return Rgb{v, 1 - v, 0.5f * v};
    });
}

// Channels that are the normalised position of each pixel centre: bilinear sampling gives
// back the position sampled (away from the clamped border).
RgbImage ramps(std::size_t w, std::size_t h) {
    // Pixel 0 of a 320-wide picture holds 0.5 / 320, so red times the width gives back 0.5, the x
    // of its centre. Green does the same for y with the height.
    return RgbImage::from_fn(w, h, [w, h](std::size_t x, std::size_t y) {
        return Rgb{static_cast<float>((x + 0.5) / w), static_cast<float>((y + 0.5) / h), 0.25f};
    });
}

// Passes the frame's description to the script as one line of numbers and returns its "pos" list,
// read by the caller as x, y pairs in row order. The order of the arguments is a contract with the
// script. An empty vector means the script failed to run, so callers must check the size before
// indexing.
std::vector<double> reference_positions(const Frame& f, std::uint32_t out_w, std::uint32_t out_h) {
    std::ostringstream args;
    // Seventeen significant digits let a double survive the trip through text unchanged; the
    // stream's default of six would move the positions.
    args.precision(17);
    args << f.ow << ' ' << f.oh << ' ' << out_w << ' ' << out_h << ' ' << f.crop.rect.x0 << ' ' << f.crop.rect.y0
         << ' ' << f.crop.rect.x1 << ' ' << f.crop.rect.y1 << ' ' << f.crop.angle << ' ' << f.flip_h << ' '
         << f.flip_v;
    // The matrix is appended only when the frame has a warp, so the number of arguments differs
    // between the two kinds of frame.
    if (f.warp)
        for (double v : f.warp->persp_inv.m) args << ' ' << v;
    std::string out;
    if (!zorva_test::shared_python().run(std::string(ZORVA_TEST_DIR) + "/py/sample_ref.py", args.str(), out)) return {};
    return zorva_test::parse_named(out)["pos"];
}

}  // namespace

TEST(SamplePlan, FullFrameAtSourceSizeIsTheSourceItself) {
    const RgbImage src = noise(64, 48);
    const Frame f = Frame::with_lens(64, 48, DevelopSettings{}, true, std::nullopt);
    EXPECT_EQ(f.sample_plan(64, 48, 64, 48).mode, SampleMode::Identity);
    // Exact equality, not a tolerance: with nothing to turn, crop or scale, no pixel may pass
    // through an interpolation that could alter its last bits.
    EXPECT_EQ(f.sample(src, 64, 48), src);
}

// A source of 0 × 0 leaves no pixel to read, yet the output must still have the requested 8 × 6
// size. The angle alone exercises the frame without a perspective setting, and the vertical
// setting then adds one, so both kinds must cope with zero dimensions.
TEST(Sample, AnEmptySourceGivesABlankPicture) {
    DevelopSettings s;
    s.crop.geometry.angle = 5;
    const Frame f = Frame::with_lens(0, 0, s, true, std::nullopt);
    EXPECT_EQ(f.sample(RgbImage{}, 8, 6), RgbImage::filled(8, 6, BLANK));
    s.geometry().vertical = 20;
    EXPECT_EQ(Frame::with_lens(0, 0, s, true, std::nullopt).sample(RgbImage{}, 8, 6), RgbImage::filled(8, 6, BLANK));
}

TEST(SamplePlan, PreShrinkAndModes) {
    DevelopSettings s;
    // The middle half of 4000 × 3000 is 2000 × 1500, and showing it at 1000 × 750 is a reduction
    // by 2. The whole source is shrunk by that factor, not just the crop, hence a resize to 2000 ×
    // 1500 and a scale of 0.5.
    s.crop.geometry.rect = {0.25, 0.25, 0.75, 0.75};
    const auto cropped = Frame::with_lens(4000, 3000, s, true, std::nullopt).sample_plan(4000, 3000, 1000, 750);
    EXPECT_EQ(cropped.resize, (std::pair<std::uint32_t, std::uint32_t>{2000, 1500}));
    EXPECT_EQ(cropped.scale, (std::pair{0.5, 0.5}));
    EXPECT_EQ(cropped.mode, SampleMode::Affine);
    // The affine is the crop's, scaled into the pre-shrunk picture.
    const auto p = cropped.out_to_src.apply(0.5, 0.5);
    // Output centre 0.5 lies 0.5 · 2 = 1 source pixel into a crop that starts at 1000, so at 1001,
    // which is 500.5 in the half-size picture. Vertically, 751 becomes 375.5.
    EXPECT_DOUBLE_EQ(p.x, (1000 + 0.5 * 2) * 0.5);
    EXPECT_DOUBLE_EQ(p.y, (750 + 0.5 * 2) * 0.5);

    const Frame full = Frame::with_lens(4000, 3000, DevelopSettings{}, true, std::nullopt);
    // With no crop, the shrink by 4 already lands on the output size, so nothing is left to
    // resample and the mode is Identity even though a resize is planned.
    const auto quarter = full.sample_plan(4000, 3000, 1000, 750);
    EXPECT_EQ(quarter.resize, (std::pair<std::uint32_t, std::uint32_t>{1000, 750}));
    EXPECT_EQ(quarter.mode, SampleMode::Identity);

    // A reduction of exactly 1.25 is still done by the affine step alone, without a pre-shrink.
    // Other tests here rely on staying at or below this ratio so that the working picture is the
    // source itself.
    const auto exactly = full.sample_plan(4000, 3000, 3200, 2400);  // e = 1.25
    EXPECT_FALSE(exactly.resize);
    EXPECT_EQ(exactly.mode, SampleMode::Affine);
    EXPECT_EQ(exactly.scale, (std::pair{1.0, 1.0}));
    EXPECT_EQ(exactly.oriented_w, 4000u);

    // Rounding half away from zero, each side at least 1.
    const auto tiny = full.sample_plan(4000, 3000, 3, 2);
    EXPECT_EQ(tiny.resize, (std::pair<std::uint32_t, std::uint32_t>{3, 2}));
    // The width falls by a factor of 2000, and three rows reduced as much would round to 0, so
    // this case needs the lower limit of one pixel.
    const auto thin = full.sample_plan(4000, 3, 2, 1);
    EXPECT_EQ(thin.resize, (std::pair<std::uint32_t, std::uint32_t>{2, 1}));

    DevelopSettings turned;
    turned.orientation = zorva::geom::Orientation::Rotate90;
    // The frame and the plan take the source's stored size, 4000 × 3000; the quarter turn swaps
    // the sides inside, and the output size is given as turned.
    const auto plan = Frame::with_lens(4000, 3000, turned, true, std::nullopt).sample_plan(4000, 3000, 3000, 4000);
    EXPECT_EQ(plan.oriented_w, 3000u);
    EXPECT_EQ(plan.oriented_h, 4000u);
    EXPECT_EQ(plan.mode, SampleMode::Identity);

    // Any warp takes the warped path, even for a full, unturned frame.
    DevelopSettings warped;
    warped.optics().vignetting = 10;
    const auto w = Frame::with_lens(4000, 3000, warped, true, std::nullopt).sample_plan(4000, 3000, 4000, 3000);
    EXPECT_EQ(w.mode, SampleMode::Warped);
    EXPECT_EQ(w.out_to_src, (zorva::geom::Affine{}));
}

TEST(Sample, IdentityOfAnOrientedSourceIsTheTurnedSource) {
    const RgbImage src = noise(40, 30);
    DevelopSettings s;
    s.orientation = zorva::geom::Orientation::Transverse;
    EXPECT_EQ(Frame::with_lens(40, 30, s, true, std::nullopt).sample(src, 30, 40),
              src.oriented(zorva::geom::Orientation::Transverse));
}

// A step run on the rows as the sample makes them gives the sample with the step run on each
// row afterwards, every row once, in every mode: the source as it is, turned, shrunk whole and
// shrunk then resampled, an affine, a warp, and an empty source.
TEST(Sample, ARowStepEqualsTheStepOverTheSampleAfterwards) {
    // Case keeps its settings by reference, so these objects, and plain below, must be named
    // variables that outlive the loop.
    DevelopSettings turned, half, cropped, warped;
    turned.orientation = zorva::geom::Orientation::Rotate90;
    half.crop.geometry.rect = {0, 0, 0.5, 1};
    cropped.crop.geometry.rect = {0.1, 0.1, 0.9, 0.8};
    cropped.crop.geometry.angle = 2;
    warped.optics().distortion = 20;
    struct Case {
        const char* name;
        const DevelopSettings& settings;
        std::size_t src_w, src_h;
        std::uint32_t out_w, out_h;
    };
    const DevelopSettings plain;
    for (const Case& c : {Case{"as it is", plain, 120, 70, 120, 70}, Case{"turned", turned, 120, 70, 70, 120},
                          Case{"shrunk", plain, 400, 300, 100, 75}, Case{"shrunk half", half, 400, 300, 50, 150},
                          Case{"affine", cropped, 120, 70, 90, 50},
                          Case{"warped", warped, 120, 70, 120, 70}, Case{"empty", plain, 0, 0, 30, 20}}) {
        const RgbImage src = noise(c.src_w, c.src_h);
        const Frame f = Frame::with_lens(static_cast<std::uint32_t>(c.src_w), static_cast<std::uint32_t>(c.src_h),
                                         c.settings, true, std::nullopt);
        // Running the step twice would show: red r becomes 2r + 1 after one pass but 4r + 3 after
        // two. A row left out keeps its old values. The right-hand side is built completely from
        // the old pixel before it is assigned, so blue still has its old value when green is
        // computed.
        const auto step = [](std::span<Rgb> row) {
            for (Rgb& p : row) p = {p.r * 2.0f + 1.0f, p.g - p.b, p.b * p.b};
        };
        RgbImage want = f.sample(src, c.out_w, c.out_h);
        for (std::size_t y = 0; y < want.height(); ++y) step(want.pixels().subspan(y * want.width(), want.width()));
        EXPECT_EQ(f.sample(src, c.out_w, c.out_h, step), want) << c.name;
    }
}

// Affine: each output pixel is the bilinear sample of the working picture at the plan's
// affine image of its centre; warped: of the green source point, scaled.
TEST(Sample, PixelsAreBilinearSamplesOfTheWorkingPicture) {
    const RgbImage src = noise(200, 150);
    DevelopSettings s;
    // The crop runs past the left and bottom borders, so the comparison also covers positions
    // beyond the picture. It spans 200 × 138 source pixels for 190 × 120 output, ratios of about
    // 1.05 and 1.15, too small for a pre-shrink; that is why src can be sampled directly below.
    s.crop.geometry = {{-0.05, 0.1, 0.95, 1.02}, 9};
    const Frame f = Frame::with_lens(200, 150, s, true, std::nullopt);
    const auto plan = f.sample_plan(200, 150, 190, 120);
    ASSERT_EQ(plan.mode, SampleMode::Affine);
    const RgbImage want = RgbImage::from_fn(190, 120, [&](std::size_t x, std::size_t y) {
        const auto p = plan.out_to_src.apply(x + 0.5, y + 0.5);
        // The position is computed in double and narrowed to float only here. The comparison is
        // exact, so a different point of rounding could break it.
        return src.sample_bilinear(static_cast<float>(p.x), static_cast<float>(p.y));
    });
    EXPECT_EQ(f.sample(src, 190, 120), want);

    s.geometry().horizontal = 25;
    const Frame g = Frame::with_lens(200, 150, s, true, std::nullopt);
    const auto warped = g.sample_plan(200, 150, 190, 120);
    ASSERT_EQ(warped.mode, SampleMode::Warped);
    const RgbImage got = g.sample(src, 190, 120);
    for (std::uint32_t y = 0; y < 120; ++y)
        for (std::uint32_t x = 0; x < 190; ++x) {
            // frame takes the pixel's indices, whereas the affine's apply above takes its centre.
            // An empty result means the pixel has no source point and must be BLANK.
            const auto m = g.warp->frame(warped.out_to_src, x, y);
            const Rgb expected =
                m ? src.sample_bilinear(static_cast<float>(m->source.x), static_cast<float>(m->source.y)) : BLANK;
            ASSERT_EQ(got(x, y), expected) << x << "," << y;
        }
}

TEST(Sample, FlipHMirrorsTheOutputWhateverTheAngle) {
    const RgbImage src = noise(160, 120);
    for (const double angle : {0.0, 11.0}) {
        SCOPED_TRACE(angle);
        DevelopSettings s;
        // The rectangle is off centre on purpose: mirroring it about the picture's middle would
        // select 0.15 to 0.9 instead of 0.1 to 0.85. With the 11 degree case this separates a flip
        // of the finished output from a flip of the source.
        s.crop.geometry = {{0.1, 0.15, 0.85, 0.8}, angle};
        const RgbImage plain = Frame::with_lens(160, 120, s, true, std::nullopt).sample(src, 90, 60);
        s.crop.flip_h = true;
        const RgbImage flipped = Frame::with_lens(160, 120, s, true, std::nullopt).sample(src, 90, 60);
        for (std::size_t y = 0; y < 60; ++y)
            for (std::size_t x = 0; x < 90; ++x) {
                const Rgb a = plain(89 - x, y), b = flipped(x, y);
                // The two frames reach the same point through different arithmetic, so the values
                // may differ slightly and a bitwise comparison would be too strict.
                ASSERT_NEAR(a.r, b.r, 1e-4) << x << "," << y;
                ASSERT_NEAR(a.g, b.g, 1e-4);
            }
    }
}

// Every inside pixel shows the source position OpenCV computes for its centre through a
// composite built from the frame's description; outside pixels of the warped mode are
// the blank grey exactly.
TEST(Sample, PixelsLandWhereOpenCVPutsThem) {
    const std::uint32_t W = 320, H = 240;
    const RgbImage src = ramps(W, H);
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*set)(DevelopSettings&);
        SampleMode mode;
    };
    const Case cases[] = {
        {"affine_crop_straighten_flips",
         [](DevelopSettings& s) {
             s.crop.geometry = {{0.1, 0.05, 0.9, 0.85}, 7};
             s.crop.flip_h = true;
             s.crop.flip_v = true;
         },
         SampleMode::Affine},
        {"warped_pure_perspective",
         [](DevelopSettings& s) {
             s.geometry().vertical = 35;
             s.geometry().horizontal = -20;
             s.geometry().scale = 90;
         },
         SampleMode::Warped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DevelopSettings s;
        c.set(s);
        const Frame f = Frame::with_lens(W, H, s, true, std::nullopt);
        // At 280 × 210 neither case shrinks enough to need the pre-shrink, so the positions read
        // from the ramps come from one bilinear step on the original picture.
        const std::uint32_t out_w = 280, out_h = 210;
        ASSERT_EQ(f.sample_plan(W, H, out_w, out_h).mode, c.mode);
        const RgbImage out = f.sample(src, out_w, out_h);
        const std::vector<double> pos = reference_positions(f, out_w, out_h);
        // Stops here when the script gave nothing, before the loops index into pos.
        ASSERT_EQ(pos.size(), 2u * out_w * out_h);
        int inside = 0, outside = 0;
        for (std::uint32_t y = 0; y < out_h; ++y) {
            for (std::uint32_t x = 0; x < out_w; ++x) {
                const double px = pos[2 * (y * out_w + x)], py = pos[2 * (y * out_w + x) + 1];
                const Rgb v = out(x, y);
                // Between the outermost pixel centres a bilinear sample of a ramp is not clamped,
                // so the colour gives the position. The band from there to half a pixel beyond the
                // picture is not checked, and neither are outside positions in affine mode.
                if (px >= 0.5 && px <= W - 0.5 && py >= 0.5 && py <= H - 0.5) {
                    ++inside;
                    ASSERT_NEAR(v.r * W, px, 1e-3) << x << "," << y;
                    ASSERT_NEAR(v.g * H, py, 1e-3) << x << "," << y;
                } else if (c.mode == SampleMode::Warped && (px < -0.5 - 1e-6 || px > W + 0.5 + 1e-6 ||
                                                            py < -0.5 - 1e-6 || py > H + 0.5 + 1e-6)) {
                    ++outside;
                    ASSERT_EQ(v, BLANK) << x << "," << y;
                }
            }
        }
        // The checks above are conditional, so these counts keep the test from passing with hardly
        // any pixel examined; the output has 58800.
        EXPECT_GT(inside, 20000);
        if (c.mode == SampleMode::Warped) {
            EXPECT_GT(outside, 1000);
        }
    }
}

// Red and blue come from their own source points: rings of the source move by r·k in them.
TEST(Sample, ChromaticAberrationMovesRedAndBlueEdges) {
    const std::uint32_t W = 900, H = 700;
    const double R = 300;  // the ring edge's radius
    const auto src = RgbImage::from_fn(W, H, [&](std::size_t x, std::size_t y) {
        const double r = std::hypot(x + 0.5 - W / 2.0, y + 0.5 - H / 2.0);
        // The value is 0 up to radius 298, 0.5 at 300 and 1 from 302 on. The slope lets crossing
        // find the edge to a fraction of a pixel.
        const auto v = static_cast<float>(std::clamp((r - R) / 4.0 + 0.5, 0.0, 1.0));  // a 4-pixel ramp
        return Rgb{v, v, v};
    });
    DevelopSettings s;
    s.optics().ca_red = 200.0 / 3.0;  // 0.003 · ca / 100 = 0.002
    s.optics().ca_blue = -200.0 / 3.0;
    const Frame f = Frame::with_lens(W, H, s, true, std::nullopt);
    ASSERT_TRUE(f.warp);
    EXPECT_NEAR(f.warp->ca[0], 0.002, 1e-15);
    const RgbImage out = f.sample(src, W, H);
    // Where each channel crosses 0.5 along the row through the centre, right of it.
    const auto crossing = [&](float Rgb::*ch) {
        // This row's centre lies half a pixel below the picture's, which changes a radius of 300
        // by only about 0.0004, far less than the tolerance of 0.05.
        const std::size_t y = H / 2;
        for (std::size_t x = W / 2; x + 1 < W; ++x) {
            const float a = out(x, y).*ch, b = out(x + 1, y).*ch;
            // Interpolates between the two pixel centres around 0.5 and subtracts the middle,
            // giving a radius. If no pair qualifies, the NaN returned below makes every
            // EXPECT_NEAR that uses it fail.
            if (a < 0.5f && b >= 0.5f) return x + 0.5 + (0.5 - a) / (b - a) - W / 2.0;
        }
        return std::numeric_limits<double>::quiet_NaN();
    };
    const double green = crossing(&Rgb::g), red = crossing(&Rgb::r), blue = crossing(&Rgb::b);
    EXPECT_NEAR(green, R, 0.05);
    // Red is read from a point 1.002 times as far out, so its edge appears at about 300 / 1.002 =
    // 299.4, which is 0.6 inside green's. Blue goes the other way by the same amount.
    EXPECT_NEAR(green - red, R * 0.002, 0.05);
    EXPECT_NEAR(blue - green, R * 0.002, 0.05);
}

TEST(Sample, VignettingGainIsTakenAtTheGreenPoint) {
    const std::uint32_t W = 200, H = 150;
    // On a flat picture the shifted red and blue points read the same 0.5, so only the gain can
    // change a channel. A gain taken at each channel's own point would make the three differ.
    const auto src = RgbImage::filled(W, H, Rgb{0.5f, 0.5f, 0.5f});
    DevelopSettings s;
    s.optics().vignetting = -80;
    s.optics().ca_red = 300;
    s.optics().ca_blue = -300;
    const Frame f = Frame::with_lens(W, H, s, true, std::nullopt);
    const RgbImage out = f.sample(src, W, H);
    // The same affine that sample uses has to be given to frame, or the gain would be evaluated at
    // another point and the exact comparison would fail.
    const auto m = f.sample_plan(W, H, W, H).out_to_src;
    for (const auto& [x, y] : {std::pair{3u, 4u}, std::pair{100u, 75u}, std::pair{190u, 140u}}) {
        const auto g = f.warp->frame(m, x, y);
        ASSERT_TRUE(g);
        const float want = 0.5f * f.warp->gain(g->source.x, g->source.y);
        EXPECT_EQ(out(x, y), (Rgb{want, want, want})) << x << "," << y;
    }
    // Makes sure the gain really darkens near the corner, to below 0.9; a gain of 1 everywhere
    // would satisfy the comparisons above.
    EXPECT_LT(out(3, 4).g, 0.45f);
}

TEST(Sample, ShrinksWithLanczosBeforeTheBilinearStep) {
    // A 4 × 3 checkerboard of 100-pixel squares, taken to a quarter: the squares stay flat.
    const auto src = RgbImage::from_fn(400, 300, [](std::size_t x, std::size_t y) {
        const float v = ((x / 100) + (y / 100)) % 2 ? 0.8f : 0.2f;
        return Rgb{v, v, v};
    });
    DevelopSettings s;
    s.crop.geometry.rect = {0, 0, 0.5, 1};
    const Frame f = Frame::with_lens(400, 300, s, true, std::nullopt);
    // The 200 × 300 crop becomes 50 × 150, so x is reduced by 4 and y by 2. Output (12,12) has its
    // centre at source (50,25), inside a 0.2 square, and (37,12) at (150,25), inside a 0.8 one.
    const RgbImage out = f.sample(src, 50, 150);  // e = 4
    EXPECT_NEAR(out(12, 12).g, 0.2f, 1e-3);
    EXPECT_NEAR(out(37, 12).g, 0.8f, 1e-3);
}
