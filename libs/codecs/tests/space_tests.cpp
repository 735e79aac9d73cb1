/*
 * Checks the transfer curves and colour spaces that describe a source image: a curve turns an
 * encoded sample into linear light, and a SourceSpace joins optional per-channel curves with a
 * matrix to XYZ at D50. The first two tests evaluate curves value by value, then as lookup tables
 * and under comparison. The others build spaces from CICP code pairs, match matrices to named
 * spaces and convert to another RGB space. Exact comparisons mark results that must come from a
 * shortcut or from the same formula; EXPECT_NEAR marks those that carry rounding.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "zorva/codecs/space.h"
#include "zorva/codecs/trc.h"

namespace zorva::codecs {
namespace {

using space::NamedSpace;
using space::SourceSpace;
using space::SpaceOrigin;
using space::Trc;

TEST(Trc, Values) {
    struct Case {
        const char* what;
        Trc curve;
        float x;
        float expected;
    };
    // The sRGB curve at 0.5, about 0.21404. The odd-extension row expects its negative and the
    // five-parameter row expects it as it is.
    const float srgb_half = std::pow((0.5f + 0.055f) / 1.055f, 2.4f);
    // A one-entry table holds a gamma in steps of 1/256, so 563 gives 563 / 256 = 2.19921875.
    // Parametric values come in the order g, a, b, c, d, e, f: with all seven, x = 0.25 is below d
    // = 0.5 and gives 2 * 0.25 + 0.05 = 0.55, while x = 0.75 gives 0.75 + 0.1 = 0.85.
    const std::vector<Case> cases = {
        {"sRGB odd extension", Trc::srgb(), -0.5f, -srgb_half},
        {"sRGB linear branch at 0.04045", Trc::srgb(), 0.04045f, 0.04045f / 12.92f},
        {"sRGB negative linear branch", Trc::srgb(), -0.04045f, -0.04045f / 12.92f},
        {"Rec709 0.081 takes the power", Trc::rec709(), 0.081f, std::pow((0.081f + 0.099f) / 1.099f, 2.2222223f)},
        {"Rec709 -0.081 takes the power", Trc::rec709(), -0.081f, -std::pow((0.081f + 0.099f) / 1.099f, 2.2222223f)},
        {"Rec709 below 0.081", Trc::rec709(), 0.05f, 0.05f / 4.5f},
        {"two-entry table at 0.5", Trc::sampled({0, 65535}), 0.5f, 0.5f},
        {"two-entry table extrapolates", Trc::sampled({0, 65535}), 2.0f, 2.0f},
        {"one-entry table is a gamma", Trc::sampled({563}), 0.5f, std::pow(0.5f, 2.19921875f)},
        {"empty table is the identity", Trc::sampled({}), 0.37f, 0.37f},
        {"two parameters return the input", Trc::parametric({2.0f, 1.0f}), 0.3f, 0.3f},
        {"six parameters return the input", Trc::parametric({2.0f, 1.0f, 0, 0, 0, 0}), 0.3f, 0.3f},
        {"three parameters with a = 0", Trc::parametric({2.0f, 0.0f, 0.5f}), 0.7f, 0.0f},
        {"four parameters with a = 0", Trc::parametric({2.0f, 0.0f, 0.5f, 0.25f}), 0.7f, 0.25f},
        {"one parameter", Trc::parametric({2.0f}), 0.5f, 0.25f},
        {"five parameters: sRGB as parametric", Trc::parametric({2.4f, 1 / 1.055f, 0.055f / 1.055f, 1 / 12.92f, 0.04045f}),
         0.5f, srgb_half},
        {"seven parameters, lower branch", Trc::parametric({1.0f, 1.0f, 0.0f, 2.0f, 0.5f, 0.1f, 0.05f}), 0.25f, 0.55f},
        {"seven parameters, upper branch", Trc::parametric({1.0f, 1.0f, 0.0f, 2.0f, 0.5f, 0.1f, 0.05f}), 0.75f, 0.85f},
        {"gamma above 1 input", Trc::gamma_of(2.0f), 3.0f, 9.0f},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.curve.to_linear(c.x), c.expected, 1e-6f) << c.what;
}

TEST(Trc, TablesAndIdentities) {
    // Gamma 1.00005 counts as an identity: the exact ramp; 1.0002 is evaluated.
    const auto ramp = Trc::gamma_of(1.00005f).lut16();
    for (std::size_t i : {0u, 1u, 32768u, 65535u}) EXPECT_EQ(ramp[i], static_cast<float>(i) / 65535.0f);
    const auto evaluated = Trc::gamma_of(1.0002f).lut16();
    EXPECT_EQ(evaluated[32768], std::pow(32768.0f / 65535.0f, 1.0002f));

    const auto l8 = Trc::srgb().lut8();
    EXPECT_EQ(l8[255], 1.0f);
    // Entry 128 stands for 128 / 255 = 0.50196, so it lies a little above the curve's value at
    // 0.5.
    EXPECT_NEAR(l8[128], 0.2158605f, 1e-6f);

    EXPECT_TRUE(Trc::linear().is_identity());
    EXPECT_TRUE(Trc::parametric({1.00009f}).is_identity());
    // These three values also return a non-negative input unchanged, but this form is not counted
    // as an identity.
    EXPECT_FALSE(Trc::parametric({1.0f, 1.0f, 0.0f}).is_identity());
    EXPECT_FALSE(Trc::srgb().is_identity());
    EXPECT_FALSE(Trc::rec709().is_identity());

    EXPECT_TRUE(Trc::srgb().approx_eq(Trc::parametric({2.4f, 1 / 1.055f, 0.055f / 1.055f, 1 / 12.92f, 0.04045f}), 1e-6f));
    EXPECT_FALSE(Trc::srgb().approx_eq(Trc::gamma_of(2.2f), 0.001f));
    // NaN differs from itself, so even a tolerance as wide as the whole range must not make the
    // curves match.
    EXPECT_FALSE(Trc::gamma_of(NAN).approx_eq(Trc::gamma_of(NAN), 1.0f));

    // Equality has no tolerance: the neighbouring float is already another curve. It also compares
    // the form, as the last check here shows for two curves with the same values.
    EXPECT_NE(Trc::gamma_of(2.2f), Trc::gamma_of(std::nextafter(2.2f, 3.0f)));
    EXPECT_EQ(Trc::parametric({1.0f}), Trc::parametric({1.0f}));
    EXPECT_NE(Trc::parametric({1.0f}), Trc::gamma_of(1.0f));
}

TEST(SourceSpace, Cicp) {
    struct Case {
        std::uint16_t primaries, transfer;
        std::optional<NamedSpace> space;
        std::optional<Trc> curve;
    };
    // The primaries pick the named space and the transfer picks the curve, independently: 1/1 is
    // the sRGB space with the Rec. 709 curve. A pair with code 2, which means unspecified, on
    // either side gives no space.
    const std::vector<Case> cases = {
        {1, 13, NamedSpace::Srgb, Trc::srgb()},
        {1, 1, NamedSpace::Srgb, Trc::rec709()},
        {9, 14, NamedSpace::Rec2020, Trc::rec709()},
        {9, 15, NamedSpace::Rec2020, Trc::rec709()},
        {9, 6, NamedSpace::Rec2020, Trc::rec709()},
        {12, 4, NamedSpace::DisplayP3, Trc::gamma_of(2.2f)},
        {12, 8, NamedSpace::DisplayP3, Trc::linear()},
        {9, 16, std::nullopt, std::nullopt},  // PQ
        {9, 18, std::nullopt, std::nullopt},  // HLG
        {9, 2, std::nullopt, std::nullopt},
        {2, 13, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto s = SourceSpace::from_cicp(c.primaries, c.transfer);
        // Must stop the test on a mismatch, since the checks below dereference c.space and
        // c.curve.
        ASSERT_EQ(s.has_value(), c.space.has_value()) << c.primaries << "/" << c.transfer;
        if (!s) continue;
        EXPECT_EQ(s->named, c.space);
        EXPECT_EQ(s->origin, SpaceOrigin::Declared);
        EXPECT_EQ(s->to_xyz_d50, space::rgb_to_xyz_d50(space::rgb_space(*c.space)));
        ASSERT_TRUE(s->trc);
        for (const Trc& t : *s->trc) EXPECT_EQ(t, *c.curve);
    }
    EXPECT_EQ(SourceSpace::from_cicp(1, 13), SourceSpace::named_space(NamedSpace::Srgb, SpaceOrigin::Declared));
}

TEST(NamedSpace, RecognizeTolerance) {
    for (NamedSpace s : space::ALL_NAMED) EXPECT_EQ(space::recognize(space::rgb_to_xyz_d50(space::rgb_space(s))), s);
    color::Mat3 m = space::rgb_to_xyz_d50(color::SRGB);
    m.m[4] += 0.0039;
    EXPECT_EQ(space::recognize(m), NamedSpace::Srgb);
    // The offsets add up to 0.0041, so the tolerance for one matrix element lies between 0.0039
    // and 0.0041.
    m.m[4] += 0.0002;
    EXPECT_EQ(space::recognize(m), std::nullopt);
    // ProPhoto's D50 white: the matrix is its RGB-to-XYZ matrix unadapted.
    EXPECT_EQ(space::rgb_to_xyz_d50(color::PROPHOTO_RGB), color::PROPHOTO_RGB.to_xyz());
}

TEST(SourceSpace, ToSpace) {
    const SourceSpace rec = SourceSpace::named_space(NamedSpace::Rec2020, SpaceOrigin::Assumed);
    EXPECT_EQ(rec.to_space(color::REC2020), color::Mat3::identity());
    // The same primaries under another name miss the exact-identity shortcut, so the matrix is
    // computed and differs from the identity by rounding alone.
    color::RgbSpace renamed = color::REC2020;
    renamed.name = "Rec.2020 copy";
    const color::Mat3 computed = rec.to_space(renamed);
    EXPECT_NE(computed, color::Mat3::identity());
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(computed.m[i], color::Mat3::identity().m[i], 1e-12);

    // sRGB to Rec. 2020 is the matrix of ITU-R BT.2087.
    const color::Mat3 bt2087{{0.6274, 0.3293, 0.0433, 0.0691, 0.9195, 0.0114, 0.0164, 0.0880, 0.8956}};
    const color::Mat3 m = SourceSpace::named_space(NamedSpace::Srgb, SpaceOrigin::Assumed).to_space(color::REC2020);
    // The reference has four decimals, which limits how close the comparison can be.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], bt2087.m[i], 1e-4) << i;

    // Without a name the D50 matrix is used: the same result within rounding.
    SourceSpace unnamed = SourceSpace::named_space(NamedSpace::Srgb, SpaceOrigin::Icc);
    // Clearing the name leaves to_xyz_d50 as the description of the primaries.
    unnamed.named.reset();
    const color::Mat3 via_d50 = unnamed.to_space(color::REC2020);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(via_d50.m[i], m.m[i], 1e-9) << i;
}

}  // namespace
}  // namespace zorva::codecs
