/*
 * Covers the output side of the pipeline: recognising colour space names, luma weights, transfer
 * curves, display matrices and the reduction to 8 bits. Linear Rec. 2020 is the working space, so
 * conversions start from it and display matrices lead into it. Most expectations are worked out by
 * hand; the transfer curves and matrices are also compared with lcms2 through its transicc tool,
 * which must be installed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "shared_tools.h"
#include "transicc.h"
#include "zorva/codecs/icc_write.h"
#include "zorva/codecs/space.h"
#include "zorva/json/json.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"
#include "zorva/pipeline/output.h"
#include "zorva/pipeline/output_json.h"

namespace {

using namespace zorva::pipeline::output;
namespace color = zorva::color;
namespace json = zorva::json;
namespace test = zorva_test;
using zorva::raster::Rgba8;

TEST(OutputSpace, ParseIsLenient) {
    struct Case {
        std::string name;
        std::optional<OutputSpace> want;
    };
    // Case, spaces and punctuation do not matter, but the remaining text has to be a known form:
    // "p3" is accepted while "P3D65" is not.
    const std::vector<Case> cases{
        {"srgb", OutputSpace::Srgb},           {"sRGB", OutputSpace::Srgb},
        {"Display-P3!", OutputSpace::DisplayP3}, {"p3", OutputSpace::DisplayP3},
        {"displayp3", OutputSpace::DisplayP3}, {"ADOBE RGB (1998)", OutputSpace::AdobeRgb},
        {"Adobe RGB (1998) compatible", OutputSpace::AdobeRgb}, {"Wide Gamut RGB", OutputSpace::AdobeRgb},
        {"ProPhoto RGB", OutputSpace::ProPhoto}, {"ROMM RGB", OutputSpace::ProPhoto},
        {"Rec. 2020", OutputSpace::Rec2020},   {"Rec.2020", OutputSpace::Rec2020},
        {"BT.2020", OutputSpace::Rec2020},     {"ITU-R 2020", OutputSpace::Rec2020},
        {"P3D65", std::nullopt},               {"", std::nullopt},
        {"  ", std::nullopt},                  {"rec709", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_space(c.name), c.want) << c.name;
    // The full names of the spaces must parse back to the same space.
    for (OutputSpace s : ALL_OUTPUT_SPACES) EXPECT_EQ(parse_space(rgb_space(s).name), s);
}

TEST(OutputSpace, JsonNames) {
    const std::vector<std::pair<OutputSpace, std::string>> names{{OutputSpace::Srgb, "srgb"},
                                                                  {OutputSpace::DisplayP3, "displayP3"},
                                                                  {OutputSpace::AdobeRgb, "adobeRgb"},
                                                                  {OutputSpace::ProPhoto, "proPhoto"},
                                                                  {OutputSpace::Rec2020, "rec2020"}};
    for (const auto& [space, name] : names) {
        EXPECT_EQ(json::to_text(space), "\"" + name + "\"");
        EXPECT_EQ(json::from_text<OutputSpace>("\"" + name + "\"").value(), space);
        // A name may also arrive as the single key of an object with a null value. Unlike
        // parse_space, JSON input has to match the spelling exactly.
        EXPECT_EQ(json::from_text<OutputSpace>("{\"" + name + "\":null}").value(), space);
    }
    const std::string listed = "expected one of `srgb`, `displayP3`, `adobeRgb`, `proPhoto`, `rec2020`";
    const auto lower = json::from_value<OutputSpace>(nlohmann::json("displayp3"));
    ASSERT_FALSE(lower.has_value());
    EXPECT_EQ(lower.error().message(), "unknown variant `displayp3`, " + listed);
    EXPECT_FALSE(json::from_text<OutputSpace>("\"sRGB\"").has_value());
    EXPECT_FALSE(json::from_text<OutputSpace>("3").has_value());
}

TEST(OutputSpace, Luma) {
    EXPECT_EQ(luma(OutputSpace::Srgb), (std::array<float, 3>{0.2126f, 0.7152f, 0.0722f}));
    const auto y2020 = luma(OutputSpace::Rec2020);
    EXPECT_NEAR(y2020[0], 0.2627f, 1e-4f);
    EXPECT_NEAR(y2020[1], 0.6780f, 1e-4f);
    EXPECT_NEAR(y2020[2], 0.0593f, 1e-4f);
    for (OutputSpace s : ALL_OUTPUT_SPACES) {
        const auto y = luma(s);
        // Weights that sum to 1 give white a luma of 1.
        EXPECT_NEAR(y[0] + y[1] + y[2], 1.0f, 1e-4f);
    }
    // ProPhoto's with its own D50 white.
    EXPECT_NEAR(luma(OutputSpace::ProPhoto)[0], 0.2880f, 1e-3f);
}

TEST(OutputTrc, EncodeAndDecode) {
    const OutputTrc srgb = OutputTrc::srgb(), r709 = OutputTrc::rec709(), g18 = OutputTrc::gamma_of(1.8f);
    EXPECT_NEAR(srgb.encode(0.0031308f), 0.04045f, 1e-6f);
    EXPECT_NEAR(srgb.decode(0.04045f), 0.0031308f, 1e-7f);
    EXPECT_NEAR(r709.encode(0.018f), 1.099f * std::pow(0.018f, 0.45f) - 0.099f, 1e-7f);
    // At 0.018 the power branch already applies. It yields about 0.08125, while the linear one
    // would give 4.5 · 0.018 = 0.081, hence the wider tolerance.
    EXPECT_NEAR(r709.encode(0.018f), 0.081f, 5e-4f);
    EXPECT_NEAR(r709.decode(0.081f), std::pow((0.081f + 0.099f) / 1.099f, 1 / 0.45f), 1e-8f);
    EXPECT_NEAR(g18.encode(0.5f), std::pow(0.5f, 1 / 1.8f), 1e-7f);
    for (const OutputTrc& t : {srgb, r709, g18, OutputTrc::gamma_of(563.0f / 256)}) {
        // 1/64 is exact in binary, so the steps add up without error and the loop includes 1.0
        // itself.
        for (float x = 0; x <= 1.0f; x += 1.0f / 64) EXPECT_NEAR(t.encode(t.decode(x)), x, 2e-6f);
        EXPECT_EQ(t.encode(-1.0f), 0.0f);
        // NaN has to end as 0, since converting it to an integer sample later would be undefined.
        EXPECT_EQ(t.encode(NAN), 0.0f);
        EXPECT_NEAR(t.encode(7.0f), 1.0f, 1e-6f);
        EXPECT_NEAR(t.decode(2.0f), 1.0f, 1e-6f);
    }
    EXPECT_EQ(trc_of(OutputSpace::AdobeRgb), OutputTrc::gamma_of(2.19921875f));
    EXPECT_EQ(trc_of(OutputSpace::DisplayP3), OutputTrc::srgb());
    EXPECT_EQ(trc_of(OutputSpace::Rec2020), OutputTrc::rec709());
}

// lcms2 converts from a linear Rec. 2020 profile into each named profile as we do.
TEST(OutputTrc, AgreesWithTransiccIntoEveryNamedProfile) {
    ASSERT_TRUE(test::have_tool("transicc")) << "transicc is missing: run scripts/install-deps (liblcms2-utils)";
    namespace space = zorva::codecs::space;
    test::TempDir dir;
    const auto linear = zorva::codecs::icc::write_matrix_trc(color::REC2020, space::Trc::linear());
    ASSERT_TRUE(linear.has_value()) << linear.error().message();
    test::write_file(dir / "linear.icc", *linear);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> d(0.0, 1.0);
    for (std::size_t i = 0; i < space::ALL_NAMED.size(); ++i) {
        // Pairs the two lists by index, so both have to name the spaces in the same order.
        const auto out_space = ALL_OUTPUT_SPACES[i];
        SCOPED_TRACE(rgb_space(out_space).name);
        const auto named = zorva::codecs::icc::write_named(space::ALL_NAMED[i]);
        ASSERT_TRUE(named.has_value());
        test::write_file(dir / "out.icc", *named);
        const color::Mat3 m = color::REC2020.to_space(rgb_space(out_space));
        const OutputTrc trc = trc_of(out_space);
        std::vector<std::array<float, 3>> want;
        std::vector<std::array<double, 3>> colours;
        while (want.size() < 200) {
            const std::array<double, 3> c{d(rng), d(rng), d(rng)};
            const auto t = m.apply(c);
            // Colours outside the target space are redrawn: encode clips them, and the comparison
            // would then be about clipping instead of the conversion.
            if (*std::min_element(t.begin(), t.end()) < 0 || *std::max_element(t.begin(), t.end()) > 1) continue;
            want.push_back({trc.encode(static_cast<float>(t[0])), trc.encode(static_cast<float>(t[1])),
                            trc.encode(static_cast<float>(t[2]))});
            colours.push_back(c);
        }
        // The colours go through in one batch, and results are matched to them by position.
        const auto got = test::transicc(dir / "linear.icc", dir / "out.icc", colours);
        for (std::size_t n = 0; n < got.size(); ++n)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[n][c], want[n][c], 2e-4) << "colour " << n << " channel " << c;
    }
}

TEST(DisplaySpace, IdentityIsRec2020) {
    const auto d = DisplaySpace::make(color::Mat3::identity(), 42);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->hash, 42u);
    EXPECT_EQ(d->from_working, color::Mat3::identity().to_f32());
    EXPECT_EQ(d->to_working, color::Mat3::identity().to_f32());
    EXPECT_NEAR(d->luma[0], 0.2627f, 1e-4f);
    EXPECT_NEAR(d->luma[1], 0.6780f, 1e-4f);
    EXPECT_NEAR(d->luma[2], 0.0593f, 1e-4f);
    EXPECT_NEAR(d->luma[0] + d->luma[1] + d->luma[2], 1.0f, 1e-6f);
}

TEST(DisplaySpace, RefusesBadMatrices) {
    // The argument of make leads from the display to the working space; the opposite direction is
    // derived by inversion, which is why singular or non-finite matrices are refused.
    const color::Mat3 p3 = color::DISPLAY_P3.to_space(color::REC2020);
    const auto ok = DisplaySpace::make(p3, 1);
    ASSERT_TRUE(ok.has_value());
    EXPECT_NEAR(ok->luma[0] + ok->luma[1] + ok->luma[2], 1.0f, 1e-5f);
    const auto back = ok->from_working.apply(ok->to_working.apply({0.2f, 0.5f, 0.9f}));
    EXPECT_NEAR(back[0], 0.2f, 1e-5f);
    EXPECT_NEAR(back[2], 0.9f, 1e-5f);

    color::Mat3 zero_column = color::Mat3::identity();
    // Clearing one entry in each row empties a whole column, which leaves the matrix without an
    // inverse.
    zero_column.m[1] = zero_column.m[4] = zero_column.m[7] = 0;
    color::Mat3 nan = p3;
    nan.m[3] = NAN;
    color::Mat3 inf = p3;
    inf.m[0] = INFINITY;
    EXPECT_FALSE(DisplaySpace::make(zero_column, 1).has_value());
    EXPECT_FALSE(DisplaySpace::make(nan, 1).has_value());
    EXPECT_FALSE(DisplaySpace::make(inf, 1).has_value());
    // A white that does not map to luminance 1.
    EXPECT_FALSE(DisplaySpace::make(color::Mat3::diag(1.01, 1.01, 1.01), 1).has_value());
    // Scaling white by 1.0009 is still within tolerance, while 1.01 above is not.
    EXPECT_TRUE(DisplaySpace::make(color::Mat3::diag(1.0009, 1.0009, 1.0009), 1).has_value());
}

TEST(DeepImage, ToRgba8) {
    const auto px = [](const zorva::raster::Rgba8Image& img, std::size_t x, std::size_t y) { return img(x, y); };
    {
        // Float samples are linear and get the curve of the image's own space: 0.5^(1/1.8) · 255 ≈
        // 173.5 rounds to 174, where sRGB gives 188. Below zero and NaN become 0, above one
        // becomes 255.
        const DeepImage img{std::vector<float>{0.5f, 0.0f, 1.0f, -1.0f, NAN, 3.0f}, 2, 1, OutputSpace::ProPhoto};
        const auto out = img.to_rgba8();
        ASSERT_EQ(out.width(), 2u);
        EXPECT_EQ(px(out, 0, 0), (Rgba8{174, 0, 255, 255}));
        EXPECT_EQ(px(out, 1, 0), (Rgba8{0, 0, 255, 255}));
    }
    {
        const DeepImage img{std::vector<float>{0.0031308f, 0.18f, 0.5f}, 1, 1, OutputSpace::Srgb};
        EXPECT_EQ(px(img.to_rgba8(), 0, 0), (Rgba8{10, 118, 188, 255}));
    }
    {
        // Integer samples are already encoded, so they are only scaled by 1/257 and rounded: 128
        // gives 0, 32768 gives 128 and 65534 gives 255.
        const DeepImage img{std::vector<std::uint16_t>{65535, 128, 32768, 0, 257, 65534}, 2, 1, OutputSpace::Rec2020};
        const auto out = img.to_rgba8();
        EXPECT_EQ(px(out, 0, 0), (Rgba8{255, 0, 128, 255}));
        EXPECT_EQ(px(out, 1, 0), (Rgba8{0, 1, 255, 255}));
    }
    {
        // Samples for one pixel and a half: the rest stays transparent black.
        const DeepImage img{std::vector<float>{1, 1, 1, 1, 1}, 2, 2, OutputSpace::Srgb};
        const auto out = img.to_rgba8();
        EXPECT_EQ(px(out, 0, 0), (Rgba8{255, 255, 255, 255}));
        EXPECT_EQ(px(out, 1, 0), (Rgba8{0, 0, 0, 0}));
        EXPECT_EQ(px(out, 0, 1), (Rgba8{0, 0, 0, 0}));
        EXPECT_EQ(px(out, 1, 1), (Rgba8{0, 0, 0, 0}));
    }
    EXPECT_TRUE((DeepImage{std::vector<float>{}, 0, 0, OutputSpace::Srgb}).to_rgba8().empty());
}

}  // namespace
