/*
 * Checks display profiles by comparing the library's 8-bit results with lcms2 run directly on the
 * same ICC data. DisplayProfile::from_icc picks one of three corrections: none, per-channel tables
 * or a full transform. The tests take each reference profile through that choice and through the
 * conversions from and to sRGB. A difference of one code per colour channel is allowed there,
 * while alpha must stay exact. Further tests cover the curve tables, white balance, refused
 * profiles, description, hash, chunked application and loading from a file.
 */
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "display_profiles.h"
#include "zorva/base/siphash.h"
#include "zorva/codecs/display.h"
#include "zorva/codecs/icc_write.h"

namespace zorva::codecs {
namespace {

using display::CorrectionKind;
using display::DisplayProfile;
using test::Bytes;

// Every 8-bit colour on a 16-step grid (and 255), with varied alpha.
raster::Rgba8Image grid_image() {
    std::vector<raster::Rgba8> px;
    // The loops run to 256 so that the last step, capped to 255, includes full white. That makes
    // 17 values per channel and 17 * 17 * 17 = 4913 pixels in a single row.
    for (int r = 0; r <= 256; r += 16) {
        for (int g = 0; g <= 256; g += 16) {
            for (int b = 0; b <= 256; b += 16) {
                const auto c = [](int v) { return static_cast<std::uint8_t>(std::min(v, 255)); };
                // Alpha is the pixel's index times 7, cut to 8 bits. As 7 is odd, all 256 values
                // occur.
                px.push_back({c(r), c(g), c(b), static_cast<std::uint8_t>(px.size() * 7)});
            }
        }
    }
    return raster::Rgba8Image(px.size(), 1, raster::PixelVec<raster::Rgba8>(px.begin(), px.end()));
}

// The sRGB curve from code to linear light: a straight part up to 0.04045 and a power above it.
// Code 128 gives about 0.21586.
float srgb_decode(std::uint8_t v) {
    const double a = v / 255.0;
    return static_cast<float>(a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4));
}

// `rgb` run by lcms2 in floats from `src` to `dst` and rounded to 8 bits.
std::vector<std::array<int, 3>> through_engine(const std::vector<std::array<float, 3>>& rgb, cmsHPROFILE src,
                                               cmsHPROFILE dst) {
    cmsHTRANSFORM xf = cmsCreateTransform(src, TYPE_RGB_FLT, dst, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, 0);
    std::vector<std::array<int, 3>> out;
    for (const auto& in : rgb) {
        float o[3];
        cmsDoTransform(xf, in.data(), o, 1);
        out.push_back({});
        // Float transforms can return values outside 0 to 1, so they are clamped before rounding
        // to 8 bits.
        for (int c = 0; c < 3; ++c) out.back()[c] = static_cast<int>(std::lround(std::clamp(o[c], 0.0f, 1.0f) * 255.0f));
    }
    cmsDeleteTransform(xf);
    return out;
}

// Render-encoded pixels on `dst`: taken through `to_rec2020` into linear Rec. 2020 first.
std::vector<std::array<int, 3>> render_encoded_on(const raster::Rgba8Image& img, const color::Mat3& to_rec2020,
                                                  cmsHPROFILE dst) {
    std::vector<std::array<float, 3>> rgb;
    for (const auto& p : img.pixels()) {
        // The matrix is applied to linear values, so the sRGB curve has to come off first.
        const auto lin = to_rec2020.apply({srgb_decode(p.r), srgb_decode(p.g), srgb_decode(p.b)});
        rgb.push_back({static_cast<float>(lin[0]), static_cast<float>(lin[1]), static_cast<float>(lin[2])});
    }
    cmsHPROFILE src = test::linear_rec2020();
    auto out = through_engine(rgb, src, dst);
    cmsCloseProfile(src);
    return out;
}

// Alpha has to match the input exactly, while colour may differ by one code because the two sides
// round at different points.
void expect_within_one(const raster::Rgba8Image& got, const std::vector<std::array<int, 3>>& want,
                       const raster::Rgba8Image& input, const std::string& what) {
    ASSERT_EQ(got.pixel_count(), want.size());
    int worst = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const auto& p = got.pixels()[i];
        // The bytes are promoted to int before the subtraction, so a negative difference does not
        // wrap.
        const int d = std::max({std::abs(p.r - want[i][0]), std::abs(p.g - want[i][1]), std::abs(p.b - want[i][2])});
        worst = std::max(worst, d);
        ASSERT_EQ(p.a, input.pixels()[i].a) << what << ": alpha changed at " << i;
    }
    // Reports the largest difference once for the image instead of failing pixel by pixel.
    EXPECT_LE(worst, 1) << what;
}

// A profile together with what from_icc should find in it.
struct ProfileCase {
    std::string name;
    Bytes bytes;
    CorrectionKind correction;
    bool lut_based;
    std::string description;
};

std::vector<ProfileCase> reference_profiles() {
    const Bytes srgb = test::read_file(test::COLORD + "sRGB.icc");
    // An sRGB profile that also carries an A2B0 table: reached through the engine.
    const Bytes srgb_with_table =
        test::with_tags(srgb, {{"A2B0", test::tag_data(test::lut_display_profile(srgb), "A2B0")}});
    return {
        {"colord sRGB", srgb, CorrectionKind::None, false, "sRGB"},
        {"sRGB v2", test::read_file(test::FREE + "sRGB.icc"), CorrectionKind::None, false, "sRGB"},
        {"Adobe RGB", test::read_file(test::COLORD + "AdobeRGB1998.icc"), CorrectionKind::Tables, false,
         "Compatible with Adobe RGB (1998)"},
        {"ProPhoto", test::read_file(test::COLORD + "ProPhotoRGB.icc"), CorrectionKind::Tables, false, "ProPhoto RGB"},
        {"Rec709 curve", test::read_file(test::COLORD + "Rec709.icc"), CorrectionKind::Tables, false, "Rec. 709"},
        {"L* curve", test::read_file(test::FREE + "LStar-RGB.icc"), CorrectionKind::Tables, false, "Lstar-RGB.icc"},
        {"tables only",
         test::lut_display_profile(test::read_file(test::COLORD + "AdobeRGB1998.icc")), CorrectionKind::Transform, true,
         "Table display"},
        {"sRGB with A2B0", srgb_with_table, CorrectionKind::Transform, true, "sRGB"},
    };
}

TEST(DisplayProfile, CorrectionChoiceAndKind) {
    for (const auto& c : reference_profiles()) {
        // Names the profile that has no data here, before it would turn up as a parse error.
        ASSERT_FALSE(c.bytes.empty()) << c.name;
        const auto p = DisplayProfile::from_icc(c.bytes);
        ASSERT_TRUE(p) << c.name << ": " << p.error().message();
        EXPECT_EQ(p->correction.kind, c.correction) << c.name;
        EXPECT_EQ(p->lut_based, c.lut_based) << c.name;
        EXPECT_EQ(p->description, c.description) << c.name;
        EXPECT_EQ(p->hash, display::hash(c.bytes)) << c.name;
        // The correction carries a transform exactly when its kind is Transform, so code that uses
        // it can go by the kind.
        EXPECT_EQ(p->correction.transform != nullptr, c.correction == CorrectionKind::Transform) << c.name;
        // The display's white is the working white.
        const auto white = p->to_rec2020.apply({1, 1, 1});
        for (double v : white) EXPECT_NEAR(v, 1.0, 1e-9) << c.name;
    }
}

// The render encoding built directly with lcms2: D50-relative colorants of the display's
// white-balanced primaries, the sRGB curve.
cmsHPROFILE render_encoding(const color::Mat3& to_rec2020) {
    // The right-hand matrix acts first, taking display RGB to Rec. 2020 and then to XYZ under D50.
    // Column k of the product is therefore the XYZ of primary k.
    const color::Mat3 m = display::rec2020_to_xyz_d50().mul(to_rec2020);
    cmsCIExyYTRIPLE primaries;
    cmsCIExyY* xyy[3] = {&primaries.Red, &primaries.Green, &primaries.Blue};
    for (int k = 0; k < 3; ++k) {
        const cmsCIEXYZ xyz{m.at(0, k), m.at(1, k), m.at(2, k)};
        cmsXYZ2xyY(xyy[k], &xyz);
    }
    // Type 4 in lcms2 is (a * x + b)^g from d upwards and c * x below it, with the parameters in
    // the order g, a, b, c, d.
    const double params[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, params);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    // lcms2 uses the chromaticities and works out the primaries' luminances from the white point.
    // That gives back the same matrix because to_rec2020 maps (1, 1, 1) to white. Passing D50 as
    // the white leaves nothing to adapt.
    cmsHPROFILE p = cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves);
    cmsFreeToneCurve(curve);
    return p;
}

// lcms2's 8-bit RGBA transform with the options every display transform uses.
std::vector<std::array<int, 3>> engine_8bit(const raster::Rgba8Image& img, cmsHPROFILE src, cmsHPROFILE dst) {
    // lcms2 leaves the extra channel alone unless told to copy it, so without the alpha flag the
    // output alpha would stay at its initial value.
    cmsHTRANSFORM xf = cmsCreateTransform(src, TYPE_RGBA_8, dst, TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC,
                                          cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA);
    std::vector<raster::Rgba8> out(img.pixel_count());
    cmsDoTransform(xf, img.pixels().data(), out.data(), static_cast<cmsUInt32Number>(out.size()));
    cmsDeleteTransform(xf);
    std::vector<std::array<int, 3>> rgb;
    // Alpha is left out of the reference, as expect_within_one compares it with the input instead.
    for (const auto& p : out) rgb.push_back({p.r, p.g, p.b});
    return rgb;
}

// sRGB, the render encoding and the display's device values, against lcms2 run directly on
// the same profile.
TEST(DisplayProfile, TransformsAgreeWithTheEngine) {
    const raster::Rgba8Image input = grid_image();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    for (const auto& c : reference_profiles()) {
        const auto p = DisplayProfile::from_icc(c.bytes);
        ASSERT_TRUE(p) << c.name;
        cmsHPROFILE device = cmsOpenProfileFromMem(c.bytes.data(), static_cast<cmsUInt32Number>(c.bytes.size()));
        // Stands for the encoding that rendered pixels have before they are sent to this display.
        cmsHPROFILE bridge = render_encoding(p->to_rec2020);

        // from_srgb changes the image in place, so it works on a copy and the input stays
        // available for the alpha check. to_srgb below returns a new image instead.
        raster::Rgba8Image fwd = input;
        ASSERT_TRUE(p->from_srgb(fwd)) << c.name;
        expect_within_one(fwd, engine_8bit(input, srgb, device), input, c.name + " forward");

        const auto back = p->to_srgb(input);
        ASSERT_TRUE(back) << c.name;
        expect_within_one(*back, engine_8bit(input, bridge, srgb), input, c.name + " reverse");
        // The render encoding means linear Rec. 2020 through to_rec2020.
        expect_within_one(*back, render_encoded_on(input, p->to_rec2020, srgb), input, c.name + " reverse, floats");

        // Just the profiles corrected by a transform are compared here; the table and no-change
        // corrections have tests of their own below.
        if (c.correction == CorrectionKind::Transform) {
            raster::Rgba8Image corrected = input;
            ASSERT_TRUE(p->correct(corrected)) << c.name;
            expect_within_one(corrected, engine_8bit(input, bridge, device), input, c.name + " correct");
        }
        cmsCloseProfile(bridge);
        cmsCloseProfile(device);
    }
    cmsCloseProfile(srgb);
}

TEST(DisplayProfile, SrgbLikeCurvesLeavePixelsAlone) {
    const auto p = DisplayProfile::from_icc(test::read_file(test::COLORD + "sRGB.icc"));
    ASSERT_TRUE(p);
    const raster::Rgba8Image input = grid_image();
    raster::Rgba8Image img = input;
    ASSERT_TRUE(p->correct(img));
    // With no correction chosen the pixels must be identical, not merely close.
    EXPECT_EQ(img, input);
}

TEST(DisplayProfile, GammaCurveTablesKeepEndsAndAlpha) {
    // The profile has sRGB primaries but a pure 2.2 power, so the curve alone differs from sRGB
    // and a table per channel is enough.
    const auto bytes = icc::write_matrix_trc(color::SRGB, space::Trc::gamma_of(2.2f));
    ASSERT_TRUE(bytes);
    const auto p = DisplayProfile::from_icc(*bytes);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->correction.kind, CorrectionKind::Tables);
    raster::Rgba8Image img(3, 1, raster::PixelVec<raster::Rgba8>{{0, 0, 0, 9}, {255, 255, 255, 0}, {128, 64, 32, 255}});
    ASSERT_TRUE(p->correct(img));
    // Black and white stay exact, and alpha passes through even where it is 0.
    EXPECT_EQ(img(0, 0), (raster::Rgba8{0, 0, 0, 9}));
    EXPECT_EQ(img(1, 0), (raster::Rgba8{255, 255, 255, 0}));
    EXPECT_EQ(img(2, 0).a, 255);
    // The gamma 2.2 code of the linear value of sRGB 128: 0.2158605^(1 / 2.2) * 255 = 127.1.
    EXPECT_EQ(img(2, 0).r, 127);
    // The two curves differ most in the darks: code 32 is about 0.0144 in linear light, which
    // gamma 2.2 encodes as about 37.
    EXPECT_NE(img(2, 0).b, 32);
}

TEST(DisplayProfile, CurveTablesInvertTheCurves) {
    // The result holds three tables of 256 entries one after another, in channel order. When the
    // display's curve is sRGB itself, each code maps to itself.
    const auto same = display::curve_tables({space::Trc::srgb(), space::Trc::srgb(), space::Trc::srgb()});
    for (int k = 0; k < 768; ++k) ASSERT_EQ(same[k], k % 256) << k;
    const auto lin = display::curve_tables({space::Trc::linear(), space::Trc::gamma_of(1.0f), space::Trc::linear()});
    for (int k = 0; k < 256; ++k) {
        // A linear display needs the linear value itself as its code, so 128 becomes 0.21586 * 255
        // = 55.
        const int want = static_cast<int>(srgb_decode(static_cast<std::uint8_t>(k)) * 255.0f + 0.5f);
        ASSERT_NEAR(lin[k], want, 1) << k;
        // A gamma of 1 and the linear curve have to give identical tables.
        ASSERT_EQ(lin[256 + k], lin[k]);
    }
}

// The columns are scaled so that (1, 1, 1) maps to (1, 1, 1). This needs a matrix that can be
// inverted and a positive scale for each primary.
TEST(DisplayProfile, WhiteBalance) {
    const auto id = display::white_balanced(color::Mat3::identity());
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, color::Mat3::identity());
    // Columns scaled by 1/2, 1/4, 1.
    const auto scaled = display::white_balanced(color::Mat3::diag(2, 4, 1));
    ASSERT_TRUE(scaled);
    EXPECT_EQ(*scaled, color::Mat3::identity());
    // White needs a negative share of the first primary.
    EXPECT_FALSE(display::white_balanced(color::Mat3{{1, 0, 2, 0, 1, 0, 0, 0, 1}}));
    // Two equal rows here and a zero column in the next case leave the matrix without an inverse.
    EXPECT_FALSE(display::white_balanced(color::Mat3{{1, 1, 0, 1, 1, 0, 0, 0, 1}}));
    EXPECT_FALSE(display::white_balanced(color::Mat3::diag(1, 0, 1)));
}

Bytes padded_to(Bytes b, std::size_t size) {
    b.resize(size, 0);
    // Bytes 0 to 3 of an ICC header hold the profile's size, highest byte first. They are updated
    // so that the padded data still agrees with its header: 32 MiB + 1 is written as 02 00 00 01.
    for (int k = 0; k < 4; ++k) b[k] = static_cast<std::uint8_t>(size >> (24 - 8 * k));
    return b;
}

TEST(DisplayProfile, Refusals) {
    const Bytes srgb = test::read_file(test::COLORD + "sRGB.icc");
    // Used to place the blue primary of the degenerate case at 2 * white + 0.1 * red. Solved for
    // white, that gives 0.5 * blue - 0.05 * red, hence a negative share.
    const color::Mat3 d50 = display::rec2020_to_xyz_d50();
    const auto white = d50.apply({1, 1, 1});
    const auto red = d50.apply({1, 0, 0});
    Bytes luv_pcs = srgb;
    // Bytes 20 to 23 of the header name the connection space, which has to be XYZ or Lab.
    std::copy_n("Luv ", 4, luv_pcs.begin() + 20);
    const struct {
        std::string name;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"one byte over 32 MiB", padded_to(srgb, display::MAX_PROFILE_BYTES + 1), "the profile is too large (32 MB)"},
        {"64 MiB", padded_to(srgb, 64 * 1048576 + 5), "the profile is too large (64 MB)"},
        {"truncated", Bytes(srgb.begin(), srgb.begin() + 100), "not a valid ICC profile"},
        {"empty", Bytes{}, "not a valid ICC profile"},
        {"grey", test::read_file(test::FREE + "Gray.icc"), "not an RGB profile (a display profile describes an RGB device)"},
        {"CMYK", test::cmyk_profile(), "not an RGB profile (a display profile describes an RGB device)"},
        {"Luv connection space", luv_pcs, "unsupported profile connection space"},
        // The blue primary lies beyond twice the white: white needs a negative share of red.
        {"degenerate primaries",
         test::with_colorant(srgb, cmsSigBlueColorantTag,
                             {2 * white[0] + 0.1 * red[0], 2 * white[1] + 0.1 * red[1], 2 * white[2] + 0.1 * red[2]}),
         "the profile's primaries are degenerate"},
        // Neither a full matrix nor tables: the engine cannot measure it.
        {"no red colorant", test::with_tags(srgb, {{"rXYZ", {}}}), "the profile's tables can't be applied"},
    };
    for (const auto& c : cases) {
        const auto p = DisplayProfile::from_icc(c.bytes);
        ASSERT_FALSE(p) << c.name;
        EXPECT_EQ(p.error().message(), c.message) << c.name;
    }
    // Exactly 32 MiB is read; so are RGB profiles of other classes.
    EXPECT_TRUE(DisplayProfile::from_icc(padded_to(srgb, display::MAX_PROFILE_BYTES)));
    Bytes input_class = srgb;
    // Bytes 12 to 15 hold the device class, and scnr marks an input device. The class does not
    // decide whether a profile is accepted here.
    std::copy_n("scnr", 4, input_class.begin() + 12);
    EXPECT_TRUE(DisplayProfile::from_icc(input_class));
}

// Byte order marks at the start and blanks at both ends are removed, including the wide space
// U+3000. If nothing is left, or the profile has no description, a fixed name is used.
TEST(DisplayProfile, Description) {
    const Bytes srgb = test::read_file(test::COLORD + "sRGB.icc");
    const struct {
        const wchar_t* text;
        std::string want;
    } cases[] = {
        {L"\uFEFF\uFEFF  My screen \u3000 ", "My screen"},
        {L"\uFEFF   ", "Display profile"},
        {L"  ", "Display profile"},
    };
    for (const auto& c : cases) {
        const auto p = DisplayProfile::from_icc(test::with_description(srgb, c.text));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->description, c.want);
    }
    const auto none = DisplayProfile::from_icc(test::with_tags(srgb, {{"desc", {}}}));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->description, "Display profile");
}

TEST(DisplayProfile, HashIsSipHashOfLengthAndBytes) {
    const Bytes srgb = test::read_file(test::COLORD + "sRGB.icc");
    for (const Bytes& b : {Bytes{}, Bytes{0}, srgb}) {
        Bytes message(8);
        // The length goes in front as 8 bytes, lowest byte first, so a size of 1 becomes 01
        // followed by seven zeros.
        for (int k = 0; k < 8; ++k) message[k] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(b.size()) >> (8 * k));
        message.insert(message.end(), b.begin(), b.end());
        const std::uint64_t h = display::hash(b);
        // Setting the lowest bit means that a hash is never 0.
        EXPECT_EQ(h, (base::siphash64<1, 3>(base::ZORVA_SIP_KEY, message) | 1));
        EXPECT_EQ(h & 1, 1u);
    }
    EXPECT_EQ(display::hash({}), display::hash(Bytes{}));
    EXPECT_NE(display::hash(Bytes{0}), display::hash(Bytes{0, 0}));
    // A fixed value catches a changed key, which the comparison above can't see because both sides
    // use the same constant.
    EXPECT_EQ(display::hash({}), 0x9be9138e09a6756fULL);
}

TEST(DisplayProfile, ApplyOnNothingAndInChunks) {
    const auto p = DisplayProfile::from_icc(test::read_file(test::COLORD + "AdobeRGB1998.icc"));
    ASSERT_TRUE(p);
    // Zero pixels count as success and not as an error.
    EXPECT_TRUE(display::apply(*p->forward, {}));
    // Many chunks give the same as one pixel at a time.
    const std::size_t n = 3 * display::CHUNK_PIXELS + 5;
    raster::PixelVec<raster::Rgba8> px(n);
    // The low and high byte of the index go into red and green, so neighbouring pixels differ and
    // one written to the wrong place is noticed.
    for (std::size_t i = 0; i < n; ++i) px[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 7, 1};
    raster::Rgba8Image img(n, 1, px);
    ASSERT_TRUE(p->from_srgb(img));
    // The first pixel, both sides of the first chunk border and the last pixel are the places
    // where a chunking mistake would show.
    for (std::size_t i : {std::size_t{0}, display::CHUNK_PIXELS - 1, display::CHUNK_PIXELS, n - 1}) {
        raster::Rgba8 one = px[i];
        ASSERT_TRUE(display::apply(*p->forward, std::span(&one, 1)));
        EXPECT_EQ(img.pixels()[i], one) << i;
    }
}

TEST(DisplayProfile, LoadFromFile) {
    const auto loaded = display::load_display_profile(test::COLORD + "ProPhotoRGB.icc");
    ASSERT_TRUE(loaded);
    // The hash shows that the loaded profile was made from exactly the bytes in the file.
    EXPECT_EQ((*loaded)->hash, display::hash(test::read_file(test::COLORD + "ProPhotoRGB.icc")));
    test::TempDir dir;
    // The folder exists but the file does not, and the error has to name the full path.
    const auto missing = display::load_display_profile((dir / "none.icc").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "can't read the display profile " + (dir / "none.icc").string());
}

}  // namespace
}  // namespace zorva::codecs
