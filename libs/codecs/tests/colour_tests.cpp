/*
 * Tests the way from raw samples to a Decoded image and on to the working space and 8-bit sRGB.
 * Most cases build a one-pixel Raw with make(), pass it with its colour information through
 * finished(), and check the chosen space, its origin, its curves and the linear values. The later
 * tests then change alpha or the space name on the Decoded result, so that one step of the output
 * conversion is exercised by itself.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "profiles.h"
#include "tools.h"
#include "zorva/codecs/convert.h"
#include "zorva/codecs/icc_write.h"

namespace zorva::codecs {
namespace {

using convert::Raw;
using convert::SampleLayout;
using convert::SourceInfo;
using space::NamedSpace;
using space::SourceSpace;
using space::SpaceOrigin;
using space::Trc;
using test::Bytes;

// The buffer's element type (bytes, 16-bit or float) decides how samples are read, so callers
// choose it through the vector they pass. Its length has to match the layout and size.
Raw make(SampleLayout layout, convert::Buf buf, std::size_t w = 1, std::size_t h = 1) {
    Raw r;
    r.buf = std::move(buf);
    r.width = w;
    r.height = h;
    r.layout = layout;
    return r;
}

// Builds three linked directories: the first refers to the second, which holds the colour space
// and refers to the third, whose tag 1 holds the index string.
Bytes adobe_exif(std::uint32_t color_space, std::string index) {
    return test::tiff_stream(true, {{test::ifd_refs(34665, {1})},
                                    {test::shorts(40961, {color_space}), test::ifd_refs(40965, {2})},
                                    {test::ascii(1, std::move(index))}});
}

// A failure is recorded but does not stop the test, since EXPECT is not fatal; an empty Decoded
// then takes the result's place.
Decoded finished(Raw raw, SourceInfo info) {
    auto d = convert::finish(Format::Png, std::move(raw), std::move(info), 1, 1, {});
    EXPECT_TRUE(d);
    return d ? std::move(*d) : Decoded{};
}

TEST(ColourResolution, Rules) {
    const Bytes srgb_icc = *icc::write_named(NamedSpace::Srgb);
    const Bytes p3_icc = *icc::write_named(NamedSpace::DisplayP3);
    const Bytes grey_icc = test::grey_profile(2.0);
    const Bytes cmyk_icc = test::cmyk_profile();
    // Unusable for us (a plane of colorants), convertible by the engine.
    const Bytes flat_icc = test::with_tags(srgb_icc, {{"gXYZ", test::tag_data(srgb_icc, "rXYZ")}});
    SourceSpace declared_p3 = SourceSpace::named_space(NamedSpace::DisplayP3, SpaceOrigin::Declared);
    // The same space with its curves removed, to tell apart a space that is merely declared from
    // samples the decoder has already made linear.
    SourceSpace no_curves = declared_p3;
    no_curves.trc.reset();

    struct Case {
        const char* what;
        Raw raw;
        SourceInfo info;
        // Expected result: where the space came from, its name, and whether curves are kept. NAN
        // in first means that the value is not compared.
        SpaceOrigin origin;
        std::optional<NamedSpace> named;
        bool has_trc;
        float first;  // the first linear value
    };
    // About 0.2159, the linear value of code 128 under the sRGB curve. Many cases expect it,
    // because rejected profiles fall back to sRGB.
    const float srgb128 = Trc::srgb().to_linear(128.0f / 255.0f);
    // The number in a name is the rule it exercises. Without curves, code 128 stays 128 / 255 when
    // given as linear, but takes the sRGB curve when given as declared. Zero CMYK is no ink, hence
    // white. Adobe RGB needs both colour space 65535 and index R03; with colour space 1 the same
    // index is ignored. Profiles converted by the engine end in Rec. 2020 without curves, while a
    // profile that does not suit the samples gives IccUnusable and sRGB.
    const std::vector<Case> cases = {
        {"1. linear from the decoder", make(SampleLayout::Rgb, std::vector<std::uint8_t>{128, 0, 0}),
         {.linear = no_curves}, SpaceOrigin::Declared, NamedSpace::DisplayP3, false, 128.0f / 255.0f},
        {"2. CMYK without a profile", make(SampleLayout::Cmyk, std::vector<std::uint8_t>{0, 0, 0, 0}), {},
         SpaceOrigin::CmykUntagged, NamedSpace::Srgb, true, 1.0f},
        {"2. CMYK with a CMYK profile", make(SampleLayout::Cmyk, std::vector<std::uint8_t>{0, 0, 0, 0}),
         {.icc = cmyk_icc}, SpaceOrigin::IccConverted, NamedSpace::Rec2020, false, NAN},
        {"2. CMYK with an RGB profile", make(SampleLayout::Cmyk, std::vector<std::uint8_t>{0, 0, 0, 0}),
         {.icc = srgb_icc}, SpaceOrigin::IccUnusable, NamedSpace::Srgb, true, 1.0f},
        {"3. declared space", make(SampleLayout::Rgb, std::vector<std::uint8_t>{128, 0, 0}),
         {.declared = declared_p3}, SpaceOrigin::Declared, NamedSpace::DisplayP3, true, srgb128},
        {"3. declared space without curves", make(SampleLayout::Rgb, std::vector<std::uint8_t>{128, 0, 0}),
         {.declared = no_curves}, SpaceOrigin::Declared, NamedSpace::DisplayP3, false, srgb128},
        {"3. untagged 8-bit", make(SampleLayout::Rgb, std::vector<std::uint8_t>{128, 0, 255}), {},
         SpaceOrigin::Assumed, NamedSpace::Srgb, true, 0.2158605f},
        {"3. EXIF Adobe RGB", make(SampleLayout::Rgb, std::vector<std::uint8_t>{128, 0, 0}),
         {.exif = adobe_exif(65535, std::string("R03\0", 4))}, SpaceOrigin::Declared, NamedSpace::AdobeRgb, true,
         std::pow(128.0f / 255.0f, 563.0f / 256.0f)},
        {"3. EXIF sRGB colour space", make(SampleLayout::Rgb, std::vector<std::uint8_t>{128, 0, 0}),
         {.exif = adobe_exif(1, std::string("R03\0", 4))}, SpaceOrigin::Assumed, NamedSpace::Srgb, true, srgb128},
        {"3. untagged floats stay as they are", make(SampleLayout::Rgb, std::vector<float>{NAN, INFINITY, 1.7f}), {},
         SpaceOrigin::Assumed, NamedSpace::Srgb, true, 0.0f},
        {"4. bytes that are no profile", make(SampleLayout::Rgb, std::vector<std::uint8_t>{128, 0, 0}),
         {.icc = Bytes{1, 2, 3}}, SpaceOrigin::IccUnusable, NamedSpace::Srgb, true, srgb128},
        {"5. matrix profile", make(SampleLayout::Rgb, std::vector<std::uint8_t>{128, 0, 0}), {.icc = p3_icc},
         SpaceOrigin::Icc, NamedSpace::DisplayP3, true, NAN},
        {"5. grey samples, matrix profile", make(SampleLayout::Grey, std::vector<std::uint8_t>{128}), {.icc = p3_icc},
         SpaceOrigin::Icc, NamedSpace::DisplayP3, true, NAN},
        {"6. grey profile", make(SampleLayout::Grey, std::vector<std::uint8_t>{128}), {.icc = grey_icc},
         SpaceOrigin::Icc, NamedSpace::Srgb, true, NAN},
        {"6. RGB samples, grey profile", make(SampleLayout::Rgb, std::vector<std::uint8_t>{128, 0, 0}),
         {.icc = grey_icc}, SpaceOrigin::IccUnusable, NamedSpace::Srgb, true, srgb128},
        {"7. unusable RGB profile through the engine", make(SampleLayout::Rgb, std::vector<std::uint8_t>{128, 0, 0}),
         {.icc = flat_icc}, SpaceOrigin::IccConverted, NamedSpace::Rec2020, false, NAN},
        {"7. CMYK profile for RGB samples", make(SampleLayout::Rgb, std::vector<std::uint8_t>{128, 0, 0}),
         {.icc = cmyk_icc}, SpaceOrigin::IccUnusable, NamedSpace::Srgb, true, srgb128},
    };
    for (const auto& c : cases) {
        // The raw samples and the information are copied, because finished() consumes its
        // arguments and the table is const.
        const Decoded d = finished(c.raw, c.info);
        EXPECT_EQ(d.space.origin, c.origin) << c.what;
        EXPECT_EQ(d.space.named, c.named) << c.what;
        EXPECT_EQ(d.space.trc.has_value(), c.has_trc) << c.what;
        // The NaN test must come first: a comparison with NaN would fail for any result.
        if (!std::isnan(c.first)) EXPECT_NEAR(d.rgb.pixels()[0].r, c.first, 1e-6f) << c.what;
    }
}

TEST(ColourResolution, Details) {
    // Float samples without a description: values kept, curves linear.
    const Decoded f = finished(make(SampleLayout::Rgb, std::vector<float>{NAN, INFINITY, -0.5f}), {});
    // NaN becomes 0 and infinity becomes 1, while the finite -0.5 is kept although it lies outside
    // 0..1.
    EXPECT_EQ(f.rgb.pixels()[0], (raster::Rgb{0, 1, -0.5f}));
    for (const Trc& t : *f.space.trc) EXPECT_EQ(t, Trc::linear());

    // Untagged 8-bit: 255 -> 1, 0 -> 0.
    const Decoded u = finished(make(SampleLayout::Rgb, std::vector<std::uint8_t>{255, 0, 128}), {});
    EXPECT_EQ(u.rgb.pixels()[0].r, 1.0f);
    EXPECT_EQ(u.rgb.pixels()[0].g, 0.0f);

    // A grey image with an RGB matrix profile takes the profile's green curve.
    const Bytes mixed = test::with_tags(*icc::write_named(NamedSpace::Srgb),
                                        {{"gTRC", test::tag_data(*icc::write_named(NamedSpace::AdobeRgb), "gTRC")}});
    const Decoded g = finished(make(SampleLayout::Grey, std::vector<std::uint8_t>{128}), {.icc = mixed});
    // The profile's red and blue curves stay sRGB, so the green one is identifiable: code 128
    // gives about 0.2196 with it and 0.2159 with sRGB, far more apart than the tolerance.
    EXPECT_NEAR(g.rgb.pixels()[0].r, std::pow(128.0f / 255.0f, 2.19921875f), 1e-5f);
    EXPECT_EQ(g.rgb.pixels()[0].r, g.rgb.pixels()[0].b);
    // The name survives the changed curve, so it does not depend on the green curve being sRGB's
    // own.
    EXPECT_EQ(g.space.named, NamedSpace::Srgb);

    // 16-bit samples: one curve per channel when they differ.
    Raw r = make(SampleLayout::Rgb, std::vector<std::uint16_t>{32768, 32768, 32768});
    // Blue alone differs, so applying the first curve to every channel would fail the check of b
    // below.
    const auto curves = std::array<Trc, 3>{Trc::gamma_of(2.2f), Trc::gamma_of(2.2f), Trc::gamma_of(1.8f)};
    const auto img = convert::linearize(r, 3, curves);
    EXPECT_EQ(img.pixels()[0].r, Trc::gamma_of(2.2f).to_linear(32768.0f / 65535.0f));
    EXPECT_EQ(img.pixels()[0].b, Trc::gamma_of(1.8f).to_linear(32768.0f / 65535.0f));
    // The passthrough scales by 65535 and applies no curve.
    EXPECT_EQ(convert::to_rgb_passthrough(r, 3).pixels()[0].g, 32768.0f / 65535.0f);

    // CMYK through the engine: no ink is about white in Rec. 2020.
    const Decoded c = finished(make(SampleLayout::Cmyk, std::vector<std::uint8_t>{0, 0, 0, 0}), {.icc = test::cmyk_profile()});
    // The tolerance is wide because the value comes from the engine's conversion of a profile, not
    // from an exact formula.
    EXPECT_NEAR(c.rgb.pixels()[0].r, 1.0f, 0.02f);
    EXPECT_NEAR(c.rgb.pixels()[0].b, 1.0f, 0.02f);
}

TEST(ToWorking, MatrixAndWhiteComposite) {
    // Rec. 2020 sources are copied bit for bit.
    Decoded rec = finished(make(SampleLayout::Rgb, std::vector<float>{0.1f, 0.7f, 0.3f}),
                           {.linear = SourceSpace::named_space(NamedSpace::Rec2020, SpaceOrigin::Declared)});
    // Exact equality is right here: with the Rec. 2020 name and no alpha, to_working returns its
    // copy untouched.
    EXPECT_EQ(rec.to_working(), rec.rgb);

    // sRGB pure red becomes the first column of the sRGB-to-Rec. 2020 matrix.
    const Decoded red = finished(make(SampleLayout::Rgb, std::vector<std::uint8_t>{255, 0, 0}), {});
    const auto w = red.to_working();
    const color::Mat3f m = color::SRGB.to_space(color::REC2020).to_f32();
    // Multiplying by (1, 0, 0) picks the first column, which lies at 0, 3 and 6 because the matrix
    // is stored row by row.
    EXPECT_EQ(w.pixels()[0], (raster::Rgb{m.m[0], m.m[3], m.m[6]}));
    EXPECT_NEAR(w.pixels()[0].r, 0.6274f, 1e-4f);
    EXPECT_NEAR(w.pixels()[0].g, 0.0691f, 1e-4f);
    EXPECT_NEAR(w.pixels()[0].b, 0.0164f, 1e-4f);

    // An unnamed matrix profile goes through its D50 matrix.
    Decoded p3 = finished(make(SampleLayout::Rgb, std::vector<float>{1, 0, 0}),
                          {.linear = SourceSpace::named_space(NamedSpace::DisplayP3, SpaceOrigin::Icc)});
    const auto named_result = p3.to_working().pixels()[0];
    // Without the name the conversion has to rely on the matrix held in the space, and both ways
    // should agree.
    p3.space.named.reset();
    const auto unnamed_result = p3.to_working().pixels()[0];
    EXPECT_NEAR(named_result.r, unnamed_result.r, 1e-6f);
    EXPECT_NEAR(named_result.g, unnamed_result.g, 1e-6f);

    // Alpha composites over white in linear light; out-of-range alpha counts as 0 or 1.
    struct Case {
        float colour, alpha, expected;
    };
    // Expected is colour * alpha + (1 - alpha): black at 0 gives 1, black at 0.5 gives 0.5, and
    // 0.2 at 1 stays 0.2. Alpha 1.5 is clamped to 1 and so gives 0.2 as well.
    const std::vector<Case> cases = {{0.0f, 0.0f, 1.0f}, {0.0f, 0.5f, 0.5f}, {0.2f, 1.0f, 0.2f}, {0.2f, 1.5f, 0.2f}};
    for (const auto& c : cases) {
        Decoded d = finished(make(SampleLayout::Grey, std::vector<float>{c.colour}),
                             {.linear = SourceSpace::named_space(NamedSpace::Rec2020, SpaceOrigin::Declared)});
        // Alpha is attached after finished(), so the blend with white is tested apart from the
        // reading of alpha samples.
        d.alpha = raster::Image<float>(1, 1, raster::PixelVec<float>{c.alpha});
        const auto p = d.to_working().pixels()[0];
        EXPECT_FLOAT_EQ(p.r, c.expected) << c.colour << " " << c.alpha;
        EXPECT_FLOAT_EQ(p.b, c.expected);
    }
    // An alpha of another size is ignored.
    Decoded d = finished(make(SampleLayout::Grey, std::vector<float>{0.0f}),
                         {.linear = SourceSpace::named_space(NamedSpace::Rec2020, SpaceOrigin::Declared)});
    d.alpha = raster::Image<float>(2, 1, raster::PixelVec<float>{0.0f, 0.0f});
    // Had the zero alpha been used, the pixel would be white, 1; staying 0 shows that it was
    // ignored.
    EXPECT_EQ(d.to_working().pixels()[0].r, 0.0f);
}

TEST(ToSrgb8, Encoding) {
    struct Case {
        float v;
        std::uint8_t code;
    };
    // Linear 0.5 encodes to about 0.7354, and times 255 that is 187.5, which rounds to 188. Values
    // outside 0..1 clip to 0 or 255, and NaN ends as 0.
    const std::vector<Case> cases = {{0.5f, 188}, {-0.25f, 0}, {1.5f, 255}, {NAN, 0}, {0.0f, 0}, {1.0f, 255}};
    for (const auto& c : cases) {
        Decoded d = finished(make(SampleLayout::Grey, std::vector<float>{c.v}), {});
        const auto px = d.to_srgb8().pixels()[0];
        EXPECT_EQ(px, (raster::Rgba8{c.code, c.code, c.code, 255})) << c.v;
    }
    Decoded a = finished(make(SampleLayout::Grey, std::vector<float>{0.5f}), {});
    a.alpha = raster::Image<float>(1, 1, raster::PixelVec<float>{0.5f});
    // Colour stays 188 as in the opaque case, so it is neither premultiplied nor blended; alpha
    // 0.5 becomes 128.
    EXPECT_EQ(a.to_srgb8().pixels()[0], (raster::Rgba8{188, 188, 188, 128}));

    // Rec. 2020 green is outside sRGB: the matrix runs and the result clips.
    const Decoded g = finished(make(SampleLayout::Rgb, std::vector<float>{0, 1, 0}),
                               {.linear = SourceSpace::named_space(NamedSpace::Rec2020, SpaceOrigin::Declared)});
    // In linear sRGB this green is about (-0.59, 1.13, -0.10), so red and blue clip to 0 and green
    // to 255.
    EXPECT_EQ(g.to_srgb8().pixels()[0], (raster::Rgba8{0, 255, 0, 255}));
}

}  // namespace
}  // namespace zorva::codecs
