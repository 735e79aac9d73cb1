/*
 * Checks the print transform that turns pages of 16-bit RGB codes into device values for an RGB,
 * CMYK or grey printer profile. The tone curve is tested first on single values, then as the
 * 65,536-entry table that a transform carries. The later tests build transforms from profile bytes
 * or a named space and push pages through apply(). Expected results come from hand-worked numbers,
 * from lcms2 called directly and from the tificc tool. A shared page generator with a fixed seed
 * feeds the block and tificc comparisons.
 */
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display_profiles.h"
#include "zorva/codecs/icc_write.h"
#include "zorva/codecs/print.h"

namespace zorva::codecs {
namespace {

using print::PrintIntent;
using print::PrintOptions;
using print::PrintTransform;
using test::Bytes;

// Wraps the bytes in a shared pointer to const, the form in which a target carries a profile; a
// target can also be a named space, as the cases in DeviceSides show.
print::PrintTarget icc_target(Bytes b) { return std::make_shared<const Bytes>(std::move(b)); }

PrintTransform make(const print::PrintTarget& target, const PrintOptions& options = {}) {
    auto t = PrintTransform::create(target, options);
    if (!t) ADD_FAILURE() << t.error().message();
    return std::move(*t);
}

// Values worked out by hand (in double precision) from the brightness power and the contrast
// sine: encoded e, brightness and contrast in percent, the result.
TEST(PrintCurve, BrightnessAndContrast) {
    // The inputs are linear; the curve works on the sRGB-encoded value e and decodes the result.
    // Brightness comes first, as e^(2^(-b/200)), then contrast, as e - 0.6 * c/100 / 2pi * sin(2pi
    // * e). The fifth row has e 0.5: brightness -100 gives 0.5^1.4142 = 0.3752, contrast 50 takes
    // off 0.0337, and 0.3415 decodes to 0.0955. Swapping the two steps would change the rows that
    // set both.
    const struct {
        double x;
        float brightness, contrast;
        double want;
    } cases[] = {
        {0.05087608817155679, 100, 0, 0.11615490159163351},   // e 0.25 -> 0.25^(2^-0.5)
        {0.05087608817155679, 200, 0, 0.11615490159163351},   // clamped to 100 %
        {0.05087608817155679, 0, 100, 0.020657166888313285},  // e 0.25 - 0.6 / 2pi
        {0.5225215539683921, 0, -50, 0.45120428427454773},    // e 0.75 - 0.3 / 2pi
        {0.21404114048223255, -100, 50, 0.09549311928343726},
        {0.21404114048223255, 0, 100, 0.21404114048223255},  // the middle stays
        {0.7874122893956174, 40, -20, 0.7921016650266133},
        {0.3, NAN, 0, 0.3},  // not a number: no adjustment at all
        {0.3, 0, INFINITY, 0.3},
        {1.5, 0, 0, 1.0},
        {-0.5, 30, 0, 0.0},
    };
    // The tolerance leaves room for single precision, since the wanted values were computed in
    // double.
    for (const auto& c : cases) {
        const PrintOptions o{c.brightness, c.contrast};
        EXPECT_NEAR(print::print_value(static_cast<float>(c.x), o, 0.0f), c.want, 2e-6)
            << c.x << " " << c.brightness << " " << c.contrast;
    }
    // The black level lifts 0 and keeps 1.
    EXPECT_FLOAT_EQ(print::print_value(0.0f, {}, 0.25f), 0.25f);
    EXPECT_FLOAT_EQ(print::print_value(1.0f, {}, 0.25f), 1.0f);
    // The lift is a straight line from the black level to 1: 0.25 + 0.5 * (1 - 0.25) = 0.625.
    EXPECT_FLOAT_EQ(print::print_value(0.5f, {}, 0.25f), 0.625f);
    // The black level is applied after brightness: the already brightened 0.11615 is what gets
    // squeezed into the range from 0.5 to 1.
    EXPECT_NEAR(print::print_value(0.05087608817155679f, {100, 0}, 0.5f), 0.5 + 0.5 * 0.11615490159163351, 2e-6);
}

// The curve is indexed by a page code and yields linear light. With no adjustment and no black
// level it must equal the Rec. 709 decoding table exactly, entry for entry.
TEST(PrintCurve, CurveOfPageCodes) {
    const auto srgb = icc_target(test::read_file(test::COLORD + "sRGB.icc"));
    const PrintTransform plain = make(srgb);
    ASSERT_EQ(plain.curve().size(), 65536u);
    EXPECT_EQ(plain.curve()[0], 0.0f);
    EXPECT_EQ(plain.curve()[65535], 1.0f);
    EXPECT_EQ(plain.curve(), space::Trc::rec709().lut16());
    // A brightness that isn't a number leaves the curve as if no adjustment was asked for, instead
    // of spreading NaN through the table.
    EXPECT_EQ(make(srgb, {NAN, 0}).curve(), plain.curve());
    const PrintTransform brighter = make(srgb, {50, 0});
    // Brightness bends the curve between its ends, so codes in the middle must rise while full
    // white stays at 1.
    for (std::size_t code : {1000u, 20000u, 40000u}) EXPECT_GT(brighter.curve()[code], plain.curve()[code]);
    EXPECT_EQ(brighter.curve()[65535], 1.0f);
}

// A grey profile whose curve is a straight ramp from `black` to 1, so device value 0 still
// reflects that much light. For 0.6 the first entry is 39321. The compensation test uses it to
// reach the upper limit of the black level, where 0.6 is held at 0.5.
Bytes grey_with_black(double black) {
    const cmsUInt16Number table[2] = {static_cast<cmsUInt16Number>(black * 65535 + 0.5), 65535};
    cmsToneCurve* c = cmsBuildTabulatedToneCurve16(nullptr, 2, table);
    // saved() closes the profile it is given, so only the curve is left to free here.
    Bytes out = test::saved(cmsCreateGrayProfile(cmsD50_xyY(), c));
    cmsFreeToneCurve(c);
    return out;
}

// The printer's black measured with lcms2 directly: working black to the device and back.
float engine_black(const Bytes& printer) {
    // The working profile is linear, so the numbers that come back from the device are linear
    // light and can be weighted directly into a luminance.
    const auto working = icc::write_matrix_trc(color::REC2020, space::Trc::linear());
    cmsHPROFILE w = cmsOpenProfileFromMem(working->data(), static_cast<cmsUInt32Number>(working->size()));
    cmsHPROFILE p = cmsOpenProfileFromMem(printer.data(), static_cast<cmsUInt32Number>(printer.size()));
    // Both directions use the relative colorimetric intent and no black point flag; with
    // compensation switched on, the engine would hide the very black that is being measured.
    cmsHTRANSFORM to = cmsCreateTransform(w, TYPE_RGB_DBL, p, TYPE_CMYK_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM back = cmsCreateTransform(p, TYPE_CMYK_DBL, w, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    const double zero[3] = {0, 0, 0};
    double ink[4];
    double rgb[3];
    cmsDoTransform(to, zero, ink, 1);
    cmsDoTransform(back, ink, rgb, 1);
    cmsDeleteTransform(to);
    cmsDeleteTransform(back);
    cmsCloseProfile(w);
    cmsCloseProfile(p);
    // The Rec. 2020 luminance weights add up to 1, so the result is a fraction of white and
    // comparable to black().
    return static_cast<float>(0.2627 * rgb[0] + 0.6780 * rgb[1] + 0.0593 * rgb[2]);
}

// Compares the black level the transform finds for itself with the one measured through lcms2,
// then checks that the curve was lifted by it.
TEST(PrintTransform, BlackPointCompensation) {
    const Bytes cmyk = test::read_file(test::GS_CMYK);
    ASSERT_FALSE(cmyk.empty()) << "run scripts/install-deps";
    const PrintTransform relative = make(icc_target(cmyk), {0, 0, PrintIntent::RelativeColorimetric, true});
    const float black = engine_black(cmyk);
    // A printer black of practically zero would let the comparisons below pass without any
    // compensation taking place.
    ASSERT_GT(black, 0.001f);
    EXPECT_NEAR(relative.black(), black, 1e-4f);
    EXPECT_FLOAT_EQ(relative.curve()[0], relative.black());
    EXPECT_FLOAT_EQ(relative.curve()[65535], 1.0f);
    // Page code 30000 decoded with the plain Rec. 709 curve; the lifted curve must place it at
    // black + x * (1 - black).
    const float x = space::Trc::rec709().to_linear(30000.0f / 65535.0f);
    EXPECT_NEAR(relative.curve()[30000], relative.black() + x * (1 - relative.black()), 1e-6f);

    // Only with the relative colorimetric intent, and only when asked for.
    EXPECT_EQ(make(icc_target(cmyk), {0, 0, PrintIntent::Perceptual, true}).black(), 0.0f);
    EXPECT_EQ(make(icc_target(cmyk), {0, 0, PrintIntent::RelativeColorimetric, false}).black(), 0.0f);
    // A printer whose black is above half of white.
    EXPECT_EQ(make(icc_target(grey_with_black(0.6)), {0, 0, PrintIntent::RelativeColorimetric, true}).black(), 0.5f);
}

// Each kind of device must report its own channel count and layout, and apply() must write that
// many samples for each RGB pixel.
TEST(PrintTransform, DeviceSides) {
    const struct {
        std::string name;
        print::PrintTarget target;
        std::size_t channels;
        print::DeviceLayout layout;
    } cases[] = {
        {"CMYK", icc_target(test::read_file(test::GS_CMYK)), 4, print::DeviceLayout::Cmyk},
        {"grey", icc_target(test::read_file(test::FREE + "Gray.icc")), 1, print::DeviceLayout::Grey},
        {"RGB", icc_target(test::read_file(test::COLORD + "AdobeRGB1998.icc")), 3, print::DeviceLayout::Rgb},
        {"named sRGB", space::NamedSpace::Srgb, 3, print::DeviceLayout::Rgb},
    };
    // Three pixels: black, white and a colour. The CMYK case therefore has to return 12 samples
    // and the grey one 3.
    const std::vector<std::uint16_t> page = {0, 0, 0, 65535, 65535, 65535, 30000, 1000, 52000};
    for (const auto& c : cases) {
        const PrintTransform t = make(c.target);
        EXPECT_EQ(t.channels(), c.channels) << c.name;
        EXPECT_EQ(t.layout(), c.layout) << c.name;
        const auto out = t.apply(page);
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(out->size(), 3 * c.channels) << c.name;
    }
    const PrintTransform named = make(space::NamedSpace::Srgb);
    // A named space is turned into a real profile, byte for byte the one icc::write_named()
    // produces.
    EXPECT_EQ(*named.profile(), *icc::write_named(space::NamedSpace::Srgb));
    EXPECT_EQ(named.description(), "sRGB");
    const Bytes adobe = test::read_file(test::COLORD + "AdobeRGB1998.icc");
    // Holds the pointer here so that its address can be compared with the one the transform hands
    // out.
    const auto shared = std::make_shared<const Bytes>(adobe);
    EXPECT_EQ(make(shared).profile().get(), shared.get());  // embedded as given, not copied
}

// Each case must fail in create() with its exact message. The oversized input is nothing but
// zeros, so getting the size message shows that the size is checked before the content is parsed.
// The last case asks for black point compensation, which needs the way back from the device that
// removing the A2B tables takes away.
TEST(PrintTransform, Refusals) {
    const Bytes srgb = test::read_file(test::COLORD + "sRGB.icc");
    const Bytes cmyk = test::read_file(test::GS_CMYK);
    const struct {
        std::string name;
        Bytes bytes;
        PrintOptions options;
        std::string message;
    } cases[] = {
        {"too large", Bytes(print::MAX_PRINT_PROFILE_BYTES + 1, 0), {}, "the profile is too large"},
        {"truncated", Bytes(srgb.begin(), srgb.begin() + 100), {}, "not a valid ICC profile"},
        {"Lab", test::read_file(test::FREE + "ITULab.icc"), {}, "only RGB, CMYK and grey printer profiles can be printed to"},
        {"XYZ", test::read_file(test::FREE + "LCMSXYZI.ICM"), {}, "only RGB, CMYK and grey printer profiles can be printed to"},
        {"no way into the device", test::with_tags(srgb, {{"rXYZ", {}}}), {}, "can't convert to this profile"},
        {"no way back for the black point", test::with_tags(cmyk, {{"A2B0", {}}, {"A2B1", {}}, {"A2B2", {}}}),
         {0, 0, PrintIntent::RelativeColorimetric, true}, "can't convert from this profile"},
    };
    for (const auto& c : cases) {
        const auto t = PrintTransform::create(icc_target(c.bytes), c.options);
        ASSERT_FALSE(t) << c.name;
        EXPECT_EQ(t.error().message(), c.message) << c.name;
    }
    const PrintTransform t = make(icc_target(srgb));
    // Four samples are one RGB pixel and a third of another.
    EXPECT_EQ(t.apply(std::vector<std::uint16_t>(4)).error().message(), "the page isn't whole RGB pixels");
    // An empty page is no error: it has zero whole pixels and gives zero samples.
    const auto empty = t.apply({});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

// Pseudo-random samples from a linear congruential generator. The seed is fixed, so each run sees
// the same page; the first sample is 1337.
std::vector<std::uint16_t> test_page(std::size_t pixels) {
    std::vector<std::uint16_t> page(pixels * 3);
    std::uint32_t s = 12345;
    for (auto& v : page) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
        s = s * 1664525u + 1013904223u;
        // Takes the upper half because the low bits of such a generator repeat after short
        // periods.
        v = static_cast<std::uint16_t>(s >> 16);
    }
    return page;
}

// Splitting a page into blocks must not show in the output, whether a pixel is converted within a
// large page or by itself.
TEST(PrintTransform, BlocksGiveTheSameAsWhole) {
    const PrintTransform t = make(icc_target(test::read_file(test::GS_CMYK)));
    // One pixel more than a block, so the last pixel ends up alone after a full block.
    const std::size_t n = print::PRINT_BLOCK_PIXELS + 1;
    const auto page = test_page(n);
    const auto whole = t.apply(page);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->size(), 4 * n);
    const auto last = t.apply(std::span(page).subspan(3 * (n - 1)));
    ASSERT_TRUE(last);
    EXPECT_EQ(std::vector<std::uint16_t>(whole->end() - 4, whole->end()), *last);
    // 1000 pixels are 3000 samples going in and 4000 CMYK samples coming out.
    const auto first = t.apply(std::span(page).first(3 * 1000));
    EXPECT_EQ(std::vector<std::uint16_t>(whole->begin(), whole->begin() + 4000), *first);
}

// Joins byte pairs with the high byte first, so 0x12, 0x34 becomes 0x1234; an odd last byte is
// dropped by the division.
std::vector<std::uint16_t> read_be16(const Bytes& b) {
    std::vector<std::uint16_t> out(b.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint16_t>((b[2 * i] << 8) | b[2 * i + 1]);
    return out;
}

// The page as tificc sees it: a 16-bit TIFF in the Rec. 2020 profile with the Rec. 709 curve,
// converted into the CMYK printer profile without precalculated tables.
TEST(PrintTransform, AgreesWithTificc) {
    test::require_tool("tificc");
    test::require_tool("convert");
    const test::TempDir dir;
    const std::size_t w = 64, h = 64;
    auto page = test_page(w * h);
    // Bit c of k switches channel c fully on, so k = 5 gives red and blue at 65535 with green at
    // 0. The random page is unlikely to hit these extremes by itself.
    for (std::size_t k = 0; k < 8; ++k) {  // the cube's corners
        for (std::size_t c = 0; c < 3; ++c) page[3 * k + c] = (k >> c) & 1 ? 65535 : 0;
    }
    // High byte first, to match the -endian MSB given to convert; the native order would swap the
    // bytes on a little-endian machine.
    Bytes raw;
    for (std::uint16_t v : page) {
        raw.push_back(static_cast<std::uint8_t>(v >> 8));
        raw.push_back(static_cast<std::uint8_t>(v));
    }
    test::write_file(dir / "page.raw", raw);
    test::write_file(dir / "rec2020.icc", *icc::write_named(space::NamedSpace::Rec2020));
    const std::string d = dir.path().string() + "/";
    auto r = test::run("convert -size 64x64 -depth 16 -endian MSB rgb:" + d + "page.raw -compress none " + d + "page.tif");
    ASSERT_EQ(r.status, 0) << r.output;

    for (auto intent : {PrintIntent::Perceptual, PrintIntent::RelativeColorimetric}) {
        // tificc takes the intent as a number: 0 is perceptual, 1 is relative colorimetric.
        const std::string t = intent == PrintIntent::Perceptual ? "0" : "1";
        r = test::run("tificc -n -w16 -c0 -t" + t + " -i" + d + "rec2020.icc -o" + test::GS_CMYK + " " + d + "page.tif " + d +
                      "out.tif");
        ASSERT_EQ(r.status, 0) << r.output;
        r = test::run("convert " + d + "out.tif -depth 16 -endian MSB cmyk:" + d + "out.raw");
        ASSERT_EQ(r.status, 0) << r.output;
        const auto want = read_be16(test::read_file(dir / "out.raw"));
        // Black point compensation is off here because the tificc command doesn't ask for it
        // either.
        const auto got = make(icc_target(test::read_file(test::GS_CMYK)), {0, 0, intent, false}).apply(page);
        ASSERT_TRUE(got);
        // The sizes must match before the loop indexes both buffers: 64 * 64 pixels of four inks
        // are 16384 samples.
        ASSERT_EQ(got->size(), want.size());
        int worst = 0;
        for (std::size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(int((*got)[i]) - int(want[i])));
        // tificc runs the engine's 16-bit pipeline: a few codes in 65,535 apart.
        EXPECT_LE(worst, 48) << "intent " << t;
    }
}

}  // namespace
}  // namespace zorva::codecs
