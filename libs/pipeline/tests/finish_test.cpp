/*
 * Runs the finishing step on small prepared pictures and checks colours, masks, dehaze, warnings,
 * vignette, grain and output formats. Some tests go through finish or finish_deep for a whole
 * picture; others build FinishParams, make a kernel from it with detail::kernel_for, and call the
 * kernel for one pixel or one row. In the kernel, scene turns a stored pixel into a linear colour,
 * output turns that into curve values, and the write functions turn those into codes. The later
 * tests use this one-pixel route as the reference for the vectorised rows, mostly on random
 * renders repeatable from a seed. The last test compares the 16-bit codes with lcms2.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "../src/finish/kernel.h"
#include "shared_tools.h"
#include "transicc.h"
#include "zorva/base/simd.h"
#include "zorva/codecs/icc_write.h"
#include "zorva/pipeline/finish/finish.h"
#include "zorva/pipeline/finish/params.h"
#include "zorva/pipeline/local/log_lum.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/source.h"

namespace ds = zorva::develop::settings;
namespace color = zorva::color;
namespace output = zorva::pipeline::output;
namespace test = zorva_test;
using zorva::pipeline::OutputKind;
using zorva::pipeline::Plan;
using zorva::pipeline::Prepared;
using zorva::pipeline::SourceInfo;
using zorva::pipeline::masks::Evaluated;
using zorva::raster::Plane;
using zorva::raster::Rgb;
using zorva::raster::Rgba8;
using zorva::raster::RgbImage;
using output::OutputSpace;
using namespace zorva::pipeline::finish;

namespace {

using Vec3 = std::array<float, 3>;

// Planes are held through pointers to const, so copying a Prepared shares its planes. A test can
// then replace one pointer in the copy without changing the original.
template <class T>
std::shared_ptr<const T> shared(T v) {
    return std::make_shared<const T>(std::move(v));
}

// A prepared render of an image as it is (no optional planes, no masks).
Prepared prepared(RgbImage image, double scale = 0) {
    Prepared p;
    // A scale of 0 means the longer side of the image.
    p.scale = scale == 0 ? static_cast<double>(std::max(image.width(), image.height())) : scale;
    // The log luminance has to be taken before the image is moved into p.image two lines below.
    p.log_l = shared(zorva::pipeline::local::log_lum(image));
    // The base is the same plane as the log luminance, so their difference, the local detail, is
    // zero at each pixel.
    p.base = p.log_l;
    p.image = shared(std::move(image));
    return p;
}

// The source size is passed separately from the image, so a render can be smaller or larger than
// the photo it comes from; the grain test depends on this.
Plan plan_for(const ds::DevelopSettings& d, std::uint32_t src_w, std::uint32_t src_h) {
    Plan p;
    p.settings = std::make_shared<const ds::DevelopSettings>(d);
    p.frame = zorva::pipeline::geometry::Frame::with_lens(src_w, src_h, d, true, std::nullopt);
    return p;
}

// Red changes along x, green along y and blue along both, so reading a wrong pixel or swapping the
// axes changes the result. On 40 × 30 pixels the values stay between 0.05 and 0.45.
RgbImage varied(std::size_t w, std::size_t h) {
    return RgbImage::from_fn(w, h, [](std::size_t x, std::size_t y) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        return Rgb{0.05f + 0.4f * (0.5f + 0.5f * std::sin(fx * 0.3f)), 0.1f + 0.3f * (0.5f + 0.5f * std::cos(fy * 0.2f)),
                   0.08f + 0.002f * (fx + fy)};
    });
}

zorva::raster::Rgba8Image rgba(const Prepared& pr, const ds::DevelopSettings& d, OutputSpace space = OutputSpace::Srgb,
                               const std::optional<output::Proof>& proof = std::nullopt) {
    const Plan plan = plan_for(d, static_cast<std::uint32_t>(pr.image->width()),
                               static_cast<std::uint32_t>(pr.image->height()));
    return zorva::pipeline::finish::finish(pr, d, plan, SourceInfo{}, space, std::nullopt, proof);
}

std::vector<float> floats(const Prepared& pr, const ds::DevelopSettings& d, OutputKind kind = OutputKind::DeepFloat,
                          OutputSpace space = OutputSpace::Srgb, std::uint32_t src_w = 0, std::uint32_t src_h = 0) {
    // A source size of 0 stands for the size of the image itself.
    const Plan plan = plan_for(d, src_w ? src_w : static_cast<std::uint32_t>(pr.image->width()),
                               src_h ? src_h : static_cast<std::uint32_t>(pr.image->height()));
    const output::DeepImage deep = finish_deep(pr, d, plan, SourceInfo{}, space, kind, std::nullopt);
    // Works only for kinds whose samples are float, DeepFloat and DeepHdr. For Deep16 the variant
    // holds 16-bit codes and std::get throws.
    const auto& s = std::get<output::SampleBuffer<float>>(deep.samples);
    return {s.begin(), s.end()};
}

Plane filled(std::size_t w, std::size_t h, float v) { return Plane::filled(w, h, v); }

TEST(GamutMap, Cases) {
    const Vec3 luma{0.2126f, 0.7152f, 0.0722f};
    // In range: unchanged, factor 1.
    auto g = gamut_map_to({0.2f, 0.5f, 0.9f}, luma, 1.0f);
    EXPECT_EQ(g.rgb, (Vec3{0.2f, 0.5f, 0.9f}));
    EXPECT_EQ(g.factor, 1.0f);
    // A saturated colour: pulled towards its grey until the worst channel is at the edge,
    // luminance kept.
    g = gamut_map_to({1.4f, 0.3f, -0.2f}, luma, 1.0f);
    // The luminance here is about 0.498. Red needs a factor of (1 − 0.498) / (1.4 − 0.498) ≈ 0.557
    // to come down to 1, blue needs 0.498 / 0.698 ≈ 0.713 to come up to 0. The smaller one
    // satisfies both, giving roughly (1, 0.388, 0.109).
    EXPECT_LT(g.factor, 1.0f);
    EXPECT_NEAR(std::max({g.rgb[0], g.rgb[1], g.rgb[2]}), 1.0f, 1e-6f);
    EXPECT_GE(std::min({g.rgb[0], g.rgb[1], g.rgb[2]}), 0.0f);
    EXPECT_NEAR(luma[0] * g.rgb[0] + luma[1] * g.rgb[1] + luma[2] * g.rgb[2],
                luma[0] * 1.4f + luma[1] * 0.3f - luma[2] * 0.2f, 1e-6f);
    // A grey above the limit becomes the limit.
    g = gamut_map_to({2.0f, 2.0f, 2.0f}, luma, 1.0f);
    // Pulling towards grey cannot help when the grey itself is too bright, so the luminance is
    // held to the limit as well. With a limit of 4 the same colour is in range and stays as it is.
    EXPECT_EQ(g.rgb, (Vec3{1, 1, 1}));
    g = gamut_map_to({2.0f, 2.0f, 2.0f}, luma, 4.0f);
    EXPECT_EQ(g.rgb, (Vec3{2, 2, 2}));
    // A negative luminance is held at 0: the colour collapses to black.
    g = gamut_map_to({-0.5f, 0.1f, 0.0f}, luma, 1.0f);
    // The luminance is −0.5 · 0.2126 + 0.1 · 0.7152 ≈ −0.035.
    EXPECT_EQ(g.factor, 0.0f);
    EXPECT_EQ(g.rgb, (Vec3{0, 0, 0}));
    // A negative limit leaves no valid range and is treated as a caller's mistake.
    EXPECT_THROW(gamut_map_to({0, 0, 0}, luma, -1.0f), std::logic_error);
}

TEST(Finish, NeutralSettingsSkipEveryLocalStep) {
    const ds::DevelopSettings d;
    const Prepared plain = prepared(varied(40, 30));
    // Planes full of values that would change the picture if any step read them.
    Prepared busy = plain;
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    // The generator is captured by reference, so each call gives a different plane, while the
    // fixed seed keeps the whole test repeatable.
    const auto noise = [&] { return shared(Plane::from_fn(40, 30, [&](std::size_t, std::size_t) { return u(rng); })); };
    busy.base = noise();
    busy.clarity = noise();
    busy.texture = noise();
    busy.sharpen = noise();
    busy.dark = noise();
    busy.chroma = shared(RgbImage::filled(40, 30, Rgb{3, 0, 0}));
    busy.airlight = 0.01f;
    // Bytes and floats are both compared exactly: a small leak from one of the planes could vanish
    // in the rounding to 8 bits but not in the floats.
    EXPECT_EQ(rgba(busy, d), rgba(plain, d));
    EXPECT_EQ(floats(busy, d), floats(plain, d));
}

// Starts from default adjustments and lets the callback change them. The parameter is a plain
// function pointer, so a lambda passed here cannot capture anything.
Evaluated mask(Plane alpha, void (*set)(ds::LocalAdjustments&)) {
    Evaluated e;
    e.alpha = std::move(alpha);
    set(e.adjust);
    return e;
}

TEST(Finish, ZeroAlphaPixelsGetTheGlobalResult) {
    ds::DevelopSettings d;
    d.light.exposure = 0.3;
    d.effects.clarity = 20;
    const Prepared global = prepared(varied(40, 30));
    Prepared masked = global;
    masked.clarity = shared(filled(40, 30, 0.2f));
    Prepared global_with_plane = global;
    // The global clarity of 20 reads this plane too, so the reference needs the same one.
    // Otherwise the left half would differ for a reason that has nothing to do with the mask.
    global_with_plane.clarity = masked.clarity;
    // Alpha 1 on the right half, 0 (and a negative value) on the left.
    Plane alpha = Plane::from_fn(40, 30, [](std::size_t x, std::size_t y) { return x < 20 ? (y % 2 ? 0.0f : -0.5f) : 1.0f; });
    masked.masks.push_back(mask(alpha, [](ds::LocalAdjustments& a) {
        a.exposure = 1.5;
        a.contrast = 60;
        a.saturation = -80;
        a.color_sat = 50;
        a.clarity = 40;
    }));
    const auto a = floats(masked, d), b = floats(global_with_plane, d);
    for (std::size_t y = 0; y < 30; ++y)
        for (std::size_t x = 0; x < 40; ++x)
            for (std::size_t c = 0; c < 3; ++c) {
                // Samples are interleaved RGB, row by row, 40 pixels wide.
                const std::size_t i = (y * 40 + x) * 3 + c;
                if (x < 20) {
                    // Exact equality: an alpha of 0 or less must leave no trace of the mask, not
                    // even a rounding difference.
                    ASSERT_EQ(a[i], b[i]) << x << "," << y;
                } else {
                    // Each channel on the right has to change. This shows that the mask is applied
                    // at all, without which the check on the left would prove nothing.
                    ASSERT_NE(a[i], b[i]) << x << "," << y;
                }
            }
}

// Tints are replaced, not blended: a second tint at alpha 0.5 over a full red one gives the same
// bits as the second tint alone.
TEST(Finish, TheLaterTintMaskWins) {
    const ds::DevelopSettings d;
    const Prepared base = prepared(RgbImage::filled(8, 8, Rgb{0.18f, 0.18f, 0.18f}));
    const auto red = [](ds::LocalAdjustments& a) {
        a.color_hue = 0;
        a.color_sat = 80;
    };
    const auto blue = [](ds::LocalAdjustments& a) {
        a.color_hue = 220;
        a.color_sat = 60;
    };
    Prepared both = base, later = base, none = base;
    both.masks.push_back(mask(filled(8, 8, 1.0f), red));
    both.masks.push_back(mask(filled(8, 8, 0.5f), blue));
    later.masks.push_back(mask(filled(8, 8, 0.5f), blue));
    EXPECT_EQ(floats(both, d), floats(later, d));
    // Guards the check above, which would also hold if tints had no effect.
    EXPECT_NE(floats(later, d), floats(none, d));
}

TEST(Finish, DehazeNeverDividesByLessThanTheFloor) {
    // Dark channel at the airlight: t = max(1 − 0.95, 0.12) = 0.12.
    struct Case {
        const char* name;
        double dehaze;
        float expected;  // the pixel after dehaze, 0.2 before
    };
    // In the first row t would be 0.05 and is raised to 0.12, so 0.2 becomes 0.112 / 0.12 ≈ 0.933.
    // In the second t = 1 − 0.475 = 0.525 and the result is about 0.290. In the third the pixel
    // moves 0.42 of the way to 0.09 and ends at 0.1538.
    const Case cases[] = {
        {"full_strength_hits_the_floor", 100, (0.2f - 0.1f * 0.88f) / 0.12f},
        {"half_strength", 50, (0.2f - 0.1f * 0.475f) / 0.525f},
        {"negative_lifts_towards_the_haze", -60, 0.2f + (0.09f - 0.2f) * 0.42f},
    };
    for (const Case& c : cases) {
        ds::DevelopSettings d;
        d.effects.dehaze = c.dehaze;
        Prepared hazy = prepared(RgbImage::filled(6, 4, Rgb{0.2f, 0.2f, 0.2f}));
        hazy.dark = shared(filled(6, 4, 0.1f));
        hazy.airlight = 0.1f;
        // The expected value is itself rendered with neutral settings and used as the reference.
        // Tone mapping and the output curve then act equally on both sides, and only the dehaze
        // formula is under test.
        const Prepared clear = prepared(RgbImage::filled(6, 4, Rgb{c.expected, c.expected, c.expected}));
        const auto a = floats(hazy, d), b = floats(clear, ds::DevelopSettings{});
        for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 2e-6f * std::max(1.0f, b[i])) << c.name;
    }
}

// Scale and airlight come from pr, so the kernel must later be made with the same pr as these
// parameters.
FinishParams params(const ds::DevelopSettings& d, const Prepared& pr, OutputSpace space = OutputSpace::Srgb) {
    const Plan plan = plan_for(d, static_cast<std::uint32_t>(pr.image->width()),
                               static_cast<std::uint32_t>(pr.image->height()));
    return FinishParams::make(d, plan, SourceInfo{}, pr.image->width(), pr.image->height(), space, pr.scale,
                              pr.airlight);
}

TEST(FinishOutput, Warnings) {
    const Prepared pr = prepared(RgbImage::filled(4, 4, Rgb{0.2f, 0.2f, 0.2f}));
    ds::DevelopSettings d;
    // Grain and a tone curve are on so that the exact codes expected below also show that neither
    // of them alters a warning colour.
    d.grain().amount = 80;
    d.curve.lights = 50;
    // Converted to sRGB its red is about 1.66 · 0.05 − 0.59 · 0.6 − 0.07 · 0.05 ≈ −0.27, clearly
    // outside.
    const Vec3 out_of_srgb{0.05f, 0.6f, 0.05f};  // a Rec. 2020 green sRGB cannot show
    const Vec3 in_srgb{0.3f, 0.25f, 0.2f};
    struct Case {
        const char* name;
        OutputSpace proof_space, out_space;
        bool dest, display;
        Vec3 colour;
        std::array<std::uint8_t, 3> expected;  // 0, 0, 0 for "no warning colour"
    };
    const Case cases[] = {
        {"destination_outside_the_proof", OutputSpace::Srgb, OutputSpace::Rec2020, true, false, out_of_srgb, {255, 0, 0}},
        {"destination_inside_the_proof", OutputSpace::Srgb, OutputSpace::Rec2020, true, false, in_srgb, {0, 0, 0}},
        {"display_outside_the_output", OutputSpace::Rec2020, OutputSpace::Srgb, false, true, out_of_srgb, {0, 64, 255}},
        {"both_flags_destination_first", OutputSpace::Srgb, OutputSpace::Srgb, true, true, out_of_srgb, {255, 0, 0}},
        {"no_flags", OutputSpace::Srgb, OutputSpace::Srgb, false, false, out_of_srgb, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        FinishParams p = params(d, pr, c.out_space);
        output::Proof proof;
        proof.space = c.proof_space;
        proof.dest_warning = c.dest;
        proof.display_warning = c.display;
        // The proof is prepared for a particular output space, which has to be the one p was made
        // for.
        p.proof = proof.params(c.out_space);
        const auto k = detail::kernel_for(p, pr, false);
        // The colour is handed to output directly as linear Rec. 2020, skipping scene, so the
        // picture in pr does not influence it.
        const Vec3 e = k.output(1, 2, c.colour);
        const std::array<std::uint8_t, 3> got{detail::write8(p, e[0]), detail::write8(p, e[1]), detail::write8(p, e[2])};
        // Rows without a warning have no fixed colour to expect, because grain and curve shape the
        // result. They only have to differ from both warning colours.
        if (c.expected == std::array<std::uint8_t, 3>{0, 0, 0}) {
            EXPECT_NE(got, (std::array<std::uint8_t, 3>{255, 0, 0})) << c.name;
            EXPECT_NE(got, (std::array<std::uint8_t, 3>{0, 64, 255})) << c.name;
        } else {
            EXPECT_EQ(got, c.expected) << c.name;
        }
    }
}

TEST(FinishOutput, VignetteStyles) {
    const Prepared pr = prepared(RgbImage::filled(100, 100, Rgb{0.2f, 0.2f, 0.2f}));
    ds::DevelopSettings d;
    d.vignette().amount = -100;
    // Midpoint and feather at 0 put the corner fully inside the vignette and leave the centre
    // outside, so the expected colours are plain black, white or unchanged.
    d.vignette().midpoint = 0;
    d.vignette().feather = 0;
    d.vignette().highlights = 100;
    d.vignette().style = ds::VignetteStyle::HighlightPriority;
    FinishParams p = params(d, pr);
    // The kernel is built anew for each call from the parameters given, so changed settings take
    // effect. The bytes are widened to int, which a failure message prints as numbers.
    const auto bytes = [&](const FinishParams& q, std::size_t x, std::size_t y, Vec3 d0) {
        const Vec3 e = detail::kernel_for(q, pr, false).output(x, y, d0);
        return std::array<int, 3>{detail::write8(q, e[0]), detail::write8(q, e[1]), detail::write8(q, e[2])};
    };
    using B = std::array<int, 3>;
    // At the corner the vignette is full: white is spared, a luminance of 0.3 goes black.
    EXPECT_EQ(bytes(p, 0, 0, {1, 1, 1}), (B{255, 255, 255}));
    EXPECT_EQ(bytes(p, 0, 0, {0.3f, 0.3f, 0.3f}), (B{0, 0, 0}));
    // At the centre it is off.
    EXPECT_EQ(bytes(p, 50, 50, {0.3f, 0.3f, 0.3f}), bytes(params(ds::DevelopSettings{}, pr), 50, 50, {0.3f, 0.3f, 0.3f}));
    // Highlights is still at 100, yet white goes black: the protection of bright colours seen
    // above does not apply in this style or in the next one.
    d.vignette().style = ds::VignetteStyle::ColorPriority;
    EXPECT_EQ(bytes(params(d, pr), 0, 0, {1, 1, 1}), (B{0, 0, 0}));
    d.vignette().style = ds::VignetteStyle::PaintOverlay;
    EXPECT_EQ(bytes(params(d, pr), 0, 0, {1, 1, 1}), (B{0, 0, 0}));

    // Lightening in HDR leaves channels above white alone.
    d.vignette().amount = 100;
    d.hdr().enabled = true;
    d.hdr().max_ev = 2;
    p = params(d, pr, OutputSpace::Rec2020);
    // The peak is 2 to the power of max_ev: 2² = 4 times white.
    ASSERT_EQ(p.peak, 4.0f);
    // An identity matrix lets the test colour reach the vignette with its channel values
    // unchanged, so the results can be worked out by hand. It must be set before the kernel is
    // made from p.
    p.out_m = color::Mat3::identity().to_f32();
    const auto hk = detail::kernel_for(p, pr, true);
    const Vec3 e = hk.output(0, 0, {2.0f, 0.5f, 0.5f});
    // The red channel at 2 is already above white and is left alone. The others move 0.85 of the
    // way to white: 0.5 + 0.85 · 0.5 = 0.925. write_hdr returns linear light, so the values
    // compare directly.
    EXPECT_NEAR(detail::write_hdr(e[0], p.peak), 2.0f, 1e-5f);
    EXPECT_NEAR(detail::write_hdr(e[1], p.peak), 0.5f + 0.85f * 0.5f, 1e-5f);
}

TEST(FinishOutput, AdobeRgbCurve) {
    const Prepared pr = prepared(RgbImage::filled(2, 2, Rgb{0.2f, 0.2f, 0.2f}));
    const FinishParams p = params(ds::DevelopSettings{}, pr, OutputSpace::AdobeRgb);
    // sRGB-curve 0.5 is about 0.214 linear, 0.214^(1/2.19921875) ≈ 0.496.
    EXPECT_NEAR(detail::write16(p, 0.5f) / 65535.0, 0.496, 0.0005);
    // The write functions take sRGB-curve values and convert them to the curve of the output
    // space. Here the exact value is about 126.506, which rounds to 127, only just above the step.
    EXPECT_EQ(detail::write8(p, 0.5f), static_cast<std::uint8_t>(std::floor(std::pow(0.21404114, 1 / 2.19921875) * 255 + 0.5)));
    const FinishParams srgb = params(ds::DevelopSettings{}, pr);
    // 0.5 · 255 = 127.5 rounds up to 128. The two checks after it show values above 1 and below 0
    // being held to the code range.
    EXPECT_EQ(detail::write8(srgb, 0.5f), 128);
    EXPECT_EQ(detail::write16(srgb, 1.5f), 65535);
    EXPECT_EQ(detail::write8(srgb, -0.5f), 0);
}

// The same photo of 600 × 400 is rendered at two sizes. The grain has to sit at the same place on
// the photo in both, not at the same output pixel.
TEST(Finish, GrainIsFixedToThePhoto) {
    ds::DevelopSettings d;
    d.grain().amount = 60;
    d.grain().size = 100;
    d.grain().roughness = 70;
    d.grain().seed = 9;
    // Cells of 0.9 and 2.7 output pixels: both above the 0.6-pixel minimum.
    const Prepared small = prepared(RgbImage::filled(300, 200, Rgb{0.18f, 0.18f, 0.18f}));
    const Prepared large = prepared(RgbImage::filled(900, 600, Rgb{0.18f, 0.18f, 0.18f}));
    const auto a = floats(small, d, OutputKind::DeepFloat, OutputSpace::Srgb, 600, 400);
    const auto b = floats(large, d, OutputKind::DeepFloat, OutputSpace::Srgb, 600, 400);
    std::size_t differs = 0;
    for (std::size_t y = 0; y < 200; y += 7)
        for (std::size_t x = 0; x < 300; x += 5) {
            // The centre of small pixel x lies at x + 0.5, which is 3x + 1.5 in the large picture,
            // the centre of pixel 3x + 1. The same holds for y.
            const float va = a[(y * 300 + x) * 3], vb = b[((3 * y + 1) * 900 + 3 * x + 1) * 3];
            ASSERT_NEAR(va, vb, 2e-5f) << x << "," << y;
            differs += std::fabs(va - a[0]) > 1e-4f;
        }
    // The picture is flat, so differences from the first pixel come from grain. The loop takes 29
    // · 60 = 1740 samples, and more than 50 have to differ; without this, two pictures without
    // grain would pass.
    EXPECT_GT(differs, 50u);  // there is a pattern
    d.grain().seed = 10;
    EXPECT_NE(floats(small, d, OutputKind::DeepFloat, OutputSpace::Srgb, 600, 400), a);
}

TEST(Finish, DeepKindsAndEmptyImages) {
    ds::DevelopSettings d;
    d.hdr().enabled = true;
    d.hdr().max_ev = 2;
    // Red reaches 0.05 · 15² = 11.25, far above both limits, so the upper ends of the ranges are
    // really tested.
    const Prepared bright = prepared(RgbImage::from_fn(16, 8, [](std::size_t x, std::size_t) {
        return Rgb{0.05f * static_cast<float>(x * x), 0.04f * static_cast<float>(x * x), 0.03f * static_cast<float>(x)};
    }));
    const auto f = floats(bright, d, OutputKind::DeepFloat);
    // DeepFloat stays within 0..1 even though HDR is enabled in the settings; only DeepHdr uses
    // the range up to the peak of 4.
    EXPECT_LE(*std::max_element(f.begin(), f.end()), 1.0f);
    const auto h = floats(bright, d, OutputKind::DeepHdr);
    EXPECT_LE(*std::max_element(h.begin(), h.end()), 4.0f);
    // Shows that the headroom is used and the HDR output is not simply held at white.
    EXPECT_GT(*std::max_element(h.begin(), h.end()), 1.5f);
    const Plan plan = plan_for(d, 16, 8);
    const auto deep16 = finish_deep(bright, d, plan, SourceInfo{}, OutputSpace::Srgb, OutputKind::Deep16, std::nullopt);
    EXPECT_EQ(std::get<output::SampleBuffer<std::uint16_t>>(deep16.samples).size(), 16u * 8 * 3);
    EXPECT_EQ(deep16.width, 16u);
    EXPECT_EQ(deep16.space, OutputSpace::Srgb);

    // A width of 0 with a height of 5 must give an empty result and no error. The plan is still
    // the one for 16 × 8, so emptiness has to be decided from the image.
    Prepared empty = prepared(RgbImage(0, 5, std::vector<Rgb>{}));
    const auto none = zorva::pipeline::finish::finish(empty, d, plan, SourceInfo{}, OutputSpace::Srgb, std::nullopt, std::nullopt);
    EXPECT_EQ(none.width(), 0u);
    EXPECT_TRUE(none.pixels().empty());
    const auto deep = finish_deep(empty, d, plan, SourceInfo{}, OutputSpace::Srgb, OutputKind::DeepFloat, std::nullopt);
    EXPECT_TRUE(std::get<output::SampleBuffer<float>>(deep.samples).empty());

    // An RGBA8 picture is opaque.
    const auto picture = rgba(bright, d);
    for (const Rgba8& px : picture.pixels()) ASSERT_EQ(px.a, 255);
}

// A render with every scene-referred step in use and random planes: colours over 16 stops,
// masks with every term (alphas partly at or below 0), and a width that leaves a tail of
// pixels past the last full block of lanes.
struct RandomRender {
    Prepared pr;
    ds::DevelopSettings d;
};

// The same seed gives the same render. The values are drawn one after another from one generator,
// so adding or removing a draw changes everything that follows it.
RandomRender random_render(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const auto around = [&](float a, float b) { return a + (b - a) * u(rng); };
    // 150 = 8 · 16 + 16 + 6. Rows of 4, 8 and 16 lanes leave tails of 2, 6 and 6 pixels, so each
    // width has to handle leftover pixels.
    constexpr std::size_t W = 150, H = 4;  // a full strip of 8 blocks of 16, one more, a tail
    RandomRender r;
    r.pr = prepared(RgbImage::from_fn(W, H, [&](std::size_t, std::size_t) {
        const float y = std::exp2(around(-13.0f, 3.0f));
        return Rgb{y * around(0.3f, 1.6f), y * around(0.3f, 1.6f), y * around(0.3f, 1.6f)};
    }));
    const Plane& l = *r.pr.log_l;
    // The local planes stay within a set distance of the log luminance, as blurred versions of it
    // would, so the detail steps work on differences of a plausible size.
    const auto near_log = [&](float spread) {
        return shared(Plane::from_fn(W, H, [&](std::size_t x, std::size_t y) { return l.at(x, y) + around(-spread, spread); }));
    };
    r.pr.base = near_log(0.8f);
    r.pr.clarity = near_log(1.5f);
    r.pr.texture = near_log(0.6f);
    r.pr.sharpen = near_log(0.3f);
    r.pr.dark = shared(Plane::from_fn(W, H, [&](std::size_t, std::size_t) { return around(0.0f, 0.3f); }));
    r.pr.chroma = shared(RgbImage::from_fn(W, H, [&](std::size_t, std::size_t) {
        return Rgb{around(0.5f, 1.5f), around(0.5f, 1.5f), around(0.5f, 1.5f)};
    }));
    r.pr.airlight = 0.2f;
    const auto slider = [&] { return static_cast<double>(around(-100.0f, 100.0f)); };
    for (int m = 0; m < 3; ++m) {
        Evaluated e;
        // About 0.3 / 1.3, or 23 %, of the alphas are at or below 0, so masked and unmasked pixels
        // fall side by side within one block of lanes.
        e.alpha = Plane::from_fn(W, H, [&](std::size_t, std::size_t) { return around(-0.3f, 1.0f); });
        auto& a = e.adjust;
        a.exposure = around(-2.0f, 2.0f);
        for (double* v : {&a.temp, &a.tint, &a.contrast, &a.highlights, &a.shadows, &a.whites, &a.blacks, &a.texture,
                          &a.clarity, &a.dehaze, &a.saturation, &a.sharpness, &a.noise, &a.moire, &a.defringe})
            *v = slider();
        a.hue = slider();
        a.color_hue = around(0.0f, 360.0f);
        // The middle mask has no tint while its neighbours normally do, so a mask without a tint
        // must not erase an earlier one or block a later one.
        a.color_sat = m == 1 ? 0.0 : around(0.0f, 100.0f);
        r.pr.masks.push_back(std::move(e));
    }
    auto& d = r.d;
    d.light.exposure = around(-1.0f, 1.0f);
    for (double* v : {&d.light.contrast, &d.light.highlights, &d.light.shadows, &d.light.whites, &d.light.blacks,
                      &d.effects.clarity, &d.effects.texture, &d.effects.dehaze, &d.color.vibrance, &d.color.saturation,
                      &d.calibration().shadows_tint})
        *v = slider();
    d.detail.sharpen_amount = around(0.0f, 150.0f);
    // The seed decides which optional steps run: odd seeds have no sharpen masking but a vignette,
    // and multiples of 3 have grain. Seeds 1 to 6 cover all combinations of the two conditions.
    d.detail.sharpen_masking = seed % 2 ? 0.0 : around(0.0f, 100.0f);
    d.grading().shadows = {around(0.0f, 360.0f), around(0.0f, 60.0f), 0};
    d.curve.lights = slider() / 4;
    d.vignette().amount = seed % 2 ? slider() : 0.0;
    d.grain().amount = seed % 3 ? 0.0 : 40.0;
    return r;
}

// The lanes give every pixel the bits the kernel gives it alone, and stay within a few
// millionths (on the sRGB curve) of the same kernel with the C library's log2, exp2 and exp,
// which the tone map, exposure and detail steps read.
TEST(FinishLanes, MatchOnePixelAtATimeAndStayNearTheLibraryMaths) {
    double worst = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        const RandomRender r = random_render(seed);
        const FinishParams p = params(r.d, r.pr);
        const auto k = detail::kernel_for(p, r.pr, false);
        const std::size_t w = p.width;
        std::vector<float> lanes(3 * w), reference(3 * w);
        for (std::size_t y = 0; y < p.height; ++y) {
            detail::finish_row(k, y, lanes.data(), detail::RowKind::Encoded);
            detail::reference_row(k, y, reference.data());
            for (std::size_t x = 0; x < w; ++x) {
                // The reference for one pixel: scene computes its linear colour from the planes,
                // then output encodes it. finish_row has to give the same for a whole row.
                const Vec3 one = k.output(x, y, k.scene(y * w + x));
                for (std::size_t c = 0; c < 3; ++c) {
                    // Comparing bit patterns is stricter than comparing floats: it tells −0 from
                    // +0 and lets a NaN match only the same NaN.
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(lanes[3 * x + c]), std::bit_cast<std::uint32_t>(one[c]))
                        << x << "," << y;
                    worst = std::max(worst, static_cast<double>(std::fabs(lanes[3 * x + c] - reference[3 * x + c])));
                }
            }
        }
    }
    // On a scale of 255 codes this is about 0.005 of a step.
    EXPECT_LT(worst, 2e-5);  // 1.2e-5 seen
}

// Deep output in lanes: the exact sRGB formula gives every pixel the bits it gets alone, and
// the 16-bit codes are its values quantised, lanes and the row's tail alike.
TEST(FinishLanes, DeepRowsMatchOnePixelAtATime) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        RandomRender r = random_render(seed);
        // The curve is cleared before the parameters are made, so no tone-curve tables come
        // between the exact formula and the output.
        r.d.curve = {};
        const FinishParams p = params(r.d, r.pr);
        // The last argument selects the exact sRGB formula in place of the interpolated table.
        const auto k = detail::kernel_for(p, r.pr, true);
        const std::size_t w = p.width;
        std::vector<float> encoded(3 * w);
        std::vector<std::uint16_t> codes(3 * w);
        for (std::size_t y = 0; y < p.height; ++y) {
            detail::finish_row(k, y, encoded.data(), detail::RowKind::Encoded);
            detail::finish_row(k, y, codes.data(), detail::RowKind::Deep16);
            for (std::size_t x = 0; x < w; ++x) {
                const Vec3 one = k.output(x, y, k.scene(y * w + x));
                for (std::size_t c = 0; c < 3; ++c) {
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(encoded[3 * x + c]), std::bit_cast<std::uint32_t>(one[c]))
                        << x << "," << y;
                    // Quantising the one-pixel result must give the code the row function writes
                    // itself, so the two row kinds have to agree on the value before rounding.
                    ASSERT_EQ(codes[3 * x + c], detail::write16(p, one[c])) << x << "," << y;
                }
            }
        }
    }
}

// Every width of lanes this processor runs (and the one-pixel tail of each) gives each row
// the bits of the 4-lane rows: curve values, display bytes straight from linear light and
// through the tone curves, and 16-bit codes of the exact curve.
TEST(FinishLanes, EveryWidthGivesTheSameBits) {
    std::vector<int> widths;
    for (const int lanes : {8, 16})
        if (zorva::base::simd_level() >= lanes) widths.push_back(lanes);
    if (widths.empty()) GTEST_SKIP() << "this processor runs 4 lanes only";
    struct Case {
        const char* name;
        detail::RowKind kind;
        bool exact, curves;
        OutputSpace space;
        // Three floats take 12 bytes, one RGBA pixel 4, three 16-bit codes 6.
        std::size_t bytes_per_pixel;
    };
    const Case cases[] = {
        {"curve values", detail::RowKind::Encoded, false, true, OutputSpace::Srgb, 12},
        {"direct bytes", detail::RowKind::Rgba8, false, false, OutputSpace::Srgb, 4},
        {"bytes through curves", detail::RowKind::Rgba8, false, true, OutputSpace::Srgb, 4},
        {"Adobe RGB bytes", detail::RowKind::Rgba8, false, false, OutputSpace::AdobeRgb, 4},
        {"16-bit codes", detail::RowKind::Deep16, true, false, OutputSpace::Srgb, 6},
    };
    for (const Case& c : cases)
        for (unsigned seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            RandomRender r = random_render(seed);
            // Curves and grain both have to be off for bytes to be written straight from linear
            // light; otherwise the case would test the route through curve values again.
            if (!c.curves) {
                r.d.curve = {};
                r.d.grain().amount = 0;
            }
            const FinishParams p = params(r.d, r.pr, c.space);
            const auto k = detail::kernel_for(p, r.pr, c.exact);
            const std::size_t n = p.width * c.bytes_per_pixel;
            // Rows are compared as raw bytes, so one loop serves all formats and any difference in
            // bits counts.
            std::vector<unsigned char> want(n), got(n);
            for (std::size_t y = 0; y < p.height; ++y) {
                detail::finish_row_lanes(4, k, y, want.data(), c.kind);
                for (const int lanes : widths) {
                    detail::finish_row_lanes(lanes, k, y, got.data(), c.kind);
                    // Gives the index of the first differing byte, or n when the rows are equal.
                    // Divided by the bytes per pixel it names the pixel.
                    const auto at = std::mismatch(want.begin(), want.end(), got.begin()).first - want.begin();
                    ASSERT_EQ(at, static_cast<std::ptrdiff_t>(n))
                        << lanes << " lanes differ at pixel " << static_cast<std::size_t>(at) / c.bytes_per_pixel << ", row " << y;
                }
            }
        }
}

// Display bytes read straight from linear light are the bytes of the sRGB table interpolated
// and rounded: for values out of range, and for every float of 0..1 wherever the byte steps
// (every float between two samples taken 4099 apart whose bytes differ).
TEST(FinishBytes, DirectBytesEqualTheTableAndRounding) {
    std::size_t wrong = 0, checked = 0;
    const auto check = [&](float g) {
        ++checked;
        if (detail::direct_byte(g) == detail::table_byte(g)) return;
        // Only the first difference is reported in detail; the rest are counted, so a broad
        // failure does not flood the log.
        if (wrong++ == 0) ADD_FAILURE() << "first difference at " << g << " (bits " << std::bit_cast<std::uint32_t>(g) << ")";
    };
    // Covers both zeros' neighbourhood, infinities, NaN and the smallest positive float, where a
    // conversion to an integer index could go wrong.
    for (const float g : {-1.0f, -0.0f, 2.0f, 1.0f + 1e-7f, INFINITY, -INFINITY, NAN, 1e-45f})
        check(g);
    // Floats from 0 to 1 are ordered like their bit patterns, so counting up the integer visits
    // each of them in order. There are over a billion, which is why the loop samples about 260,000
    // and looks closely only where needed.
    const std::uint32_t end = std::bit_cast<std::uint32_t>(1.0f);
    std::uint32_t before = 0;
    std::uint8_t byte_before = detail::table_byte(0.0f);
    for (std::uint32_t b = 0; before < end; before = b) {
        // Limiting b to end makes the last step land exactly on 1.0 and ends the loop.
        b = std::min(end, b + 4099);
        const float g = std::bit_cast<float>(b);
        check(g);
        const std::uint8_t byte = detail::table_byte(g);
        // Between two samples with equal bytes a rising table gives that same byte, so only the
        // intervals holding a step are walked in full. That is at most 255 · 4098 values, about a
        // million. Both ends are checked as samples already.
        if (byte != byte_before)
            for (std::uint32_t u = before + 1; u < b; ++u) check(std::bit_cast<float>(u));
        byte_before = byte;
    }
    EXPECT_EQ(wrong, 0u) << "of " << checked;
    EXPECT_EQ(detail::table_byte(1.0f), 255);
}

// A whole render written as display bytes straight from linear light gives the bytes of its
// sRGB-curve values rounded, pixel for pixel (lanes and the row's tail alike).
TEST(FinishBytes, DisplayRowsEqualTheirCurveValuesRounded) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        RandomRender r = random_render(seed);
        // Both the curve and the grain are removed, because the direct route from linear light to
        // bytes is available only without them.
        r.d.curve = {};
        r.d.grain().amount = 0;
        const FinishParams p = params(r.d, r.pr);
        const auto k = detail::kernel_for(p, r.pr, false);
        // Makes sure that the kernel really takes the direct route. Without it the test could pass
        // while comparing the route through curve values with itself.
        ASSERT_TRUE(k.bytes8);
        const std::size_t w = p.width;
        std::vector<float> encoded(3 * w);
        std::vector<Rgba8> bytes(w);
        for (std::size_t y = 0; y < p.height; ++y) {
            detail::finish_row(k, y, encoded.data(), detail::RowKind::Encoded);
            detail::finish_row(k, y, bytes.data(), detail::RowKind::Rgba8);
            for (std::size_t x = 0; x < w; ++x) {
                // The expected pixel takes the long way: the sRGB-curve values of the same row,
                // rounded one at a time, with an opaque alpha.
                const Rgba8 want{detail::write8(p, encoded[3 * x]), detail::write8(p, encoded[3 * x + 1]),
                                 detail::write8(p, encoded[3 * x + 2]), 255};
                ASSERT_EQ(bytes[x], want) << x << "," << y;
            }
        }
    }
}

// Steps 15 to 22 on in-gamut linear colours (no proof, no grain) against lcms2: from a
// linear Rec. 2020 profile into each named output profile, 16-bit codes within 2 (colours
// from a fifth of white up in every output channel).
TEST(FinishOutput, Deep16AgreesWithTransicc) {
    ASSERT_TRUE(test::have_tool("transicc")) << "transicc is missing: run scripts/install-deps (liblcms2-utils)";
    namespace space = zorva::codecs::space;
    test::TempDir dir;
    // The input profile has linear curves and Rec. 2020 primaries, the same space output expects,
    // so both sides start from identical numbers.
    const auto linear = zorva::codecs::icc::write_matrix_trc(color::REC2020, space::Trc::linear());
    ASSERT_TRUE(linear.has_value());
    test::write_file(dir / "linear.icc", *linear);
    // The picture is needed only to build the parameters and the kernel; the colours under test
    // are passed to output directly.
    const Prepared pr = prepared(RgbImage::filled(2, 2, Rgb{0.2f, 0.2f, 0.2f}));
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (std::size_t i = 0; i < space::ALL_NAMED.size(); ++i) {
        // One index serves both lists, so named profiles and output spaces must stay in the same
        // order.
        const OutputSpace out = output::ALL_OUTPUT_SPACES[i];
        SCOPED_TRACE(output::rgb_space(out).name);
        const auto named = zorva::codecs::icc::write_named(space::ALL_NAMED[i]);
        ASSERT_TRUE(named.has_value());
        test::write_file(dir / "out.icc", *named);
        const FinishParams p = params(ds::DevelopSettings{}, pr, out);
        const auto k = detail::kernel_for(p, pr, true);
        std::vector<std::array<std::uint16_t, 3>> ours;
        std::vector<std::array<double, 3>> colours;
        const color::Mat3 m = color::REC2020.to_space(output::rgb_space(out));
        // Draws colours until 150 have been accepted. Those outside the range checked below are
        // dropped, which also keeps out colours that would need gamut mapping.
        while (ours.size() < 150) {
            const std::array<double, 3> c{u(rng), u(rng), u(rng)};
            const auto t = m.apply(c);
            // The profiles hold their matrices in 16.16 fixed point: about 1e-5 in linear light,
            // which the steep start of the curves would turn into several codes.
            if (*std::min_element(t.begin(), t.end()) < 0.2 || *std::max_element(t.begin(), t.end()) > 0.999) continue;
            const Vec3 e = k.output(0, 0, {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])});
            ours.push_back({detail::write16(p, e[0]), detail::write16(p, e[1]), detail::write16(p, e[2])});
            colours.push_back(c);
        }
        // The profile out.icc is overwritten for each output space, so the tool has to run before
        // the next pass. Results are matched to the colours by position.
        const auto got = test::transicc(dir / "linear.icc", dir / "out.icc", colours);
        for (std::size_t n = 0; n < got.size(); ++n)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[n][c] * 65535, ours[n][c], 2.0) << "colour " << n << " channel " << c;
    }
}

}  // namespace
