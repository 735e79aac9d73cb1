/*
 * Checks the soft-proofing table: a 33 x 33 x 33 grid that maps working colours to how an output
 * device would show them, with a gamut distance as the fourth value. The helpers rebuild the same
 * grid and send it through lcms2, either by its own proofing transform or by two transforms with
 * 16-bit device values between them. The tests compare the table with those results, then cover
 * intent names, gamut distance, paper white and refused profiles. Grid order is shared by all of
 * them: red varies slowest and blue fastest.
 */
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <string>
#include <vector>

#include "display_profiles.h"
#include "zorva/codecs/icc_write.h"
#include "zorva/codecs/proof.h"

namespace zorva::codecs {
namespace {

using proof::ProofIntent;
using test::Bytes;

float grid_value(std::size_t k) {
    const float v = static_cast<float>(k) / 32.0f;
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// The inverse of grid_value()'s curve, for measuring distances in encoded values. Anything not
// finite counts as 0, and the rest is clamped to 0..1 before the power is taken.
float encode(float v) {
    v = std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f);
    return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

// Names match whole words without regard to case. Spaces are not trimmed and hyphens not accepted,
// so " perceptual" has no result.
TEST(ProofIntent, Parse) {
    const struct {
        std::string text;
        std::optional<ProofIntent::Kind> want;
    } cases[] = {
        {"Perceptual", ProofIntent::Perceptual},
        {"perceptual", ProofIntent::Perceptual},
        {"RELATIVE", ProofIntent::RelativeColorimetric},
        {"RelativeColorimetric", ProofIntent::RelativeColorimetric},
        {"relative colorimetric", std::nullopt},
        {"relative-colorimetric", std::nullopt},
        {"absolute", std::nullopt},
        {"", std::nullopt},
        {" perceptual", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = ProofIntent::parse(c.text);
        // Comparing presence first makes sure that the wanted value exists whenever a parsed one
        // is looked at.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
        if (got) EXPECT_EQ(got->kind, *c.want) << c.text;
    }
}

// The grid as 16-bit RGB in the table's order, so that sample 3 * i + c belongs to entry i of the
// table.
std::vector<std::uint16_t> grid16() {
    std::vector<std::uint16_t> grid;
    for (std::size_t i = 0; i < proof::PROOF_NODES; ++i) {
        // Splits the node number into its three axes: i = 1089 * r + 33 * g + b. Node 1056 is r 0,
        // g 32, b 0.
        for (std::size_t k : {i / 1089, (i / 33) % 33, i % 33}) {
            grid.push_back(static_cast<std::uint16_t>(std::lround(grid_value(k) * 65535.0f)));
        }
    }
    return grid;
}

// Runs one pixel per grid node through the transform and scales the result to 0..1. It deletes the
// transform, so callers must not use it again; `in` has to hold PROOF_NODES pixels in the
// transform's input format.
std::vector<float> run16(cmsHTRANSFORM xf, const std::vector<std::uint16_t>& in, std::size_t out_channels) {
    std::vector<std::uint16_t> out16(proof::PROOF_NODES * out_channels);
    cmsDoTransform(xf, in.data(), out16.data(), static_cast<cmsUInt32Number>(proof::PROOF_NODES));
    cmsDeleteTransform(xf);
    std::vector<float> out;
    for (auto v : out16) out.push_back(v / 65535.0f);
    return out;
}

// lcms2's own soft-proofing transform over the grid, in 16 bits: working -> device with
// `intent`, back with relative colorimetric. It keeps the device inside its range only where
// tables stand between (lcms2 evaluates matrix/curve pipelines unbounded).
std::vector<float> engine_proof(const Bytes& output, cmsUInt32Number intent) {
    cmsHPROFILE working = test::linear_rec2020();
    cmsHPROFILE device = cmsOpenProfileFromMem(output.data(), static_cast<cmsUInt32Number>(output.size()));
    cmsHTRANSFORM xf = cmsCreateProofingTransform(working, TYPE_RGB_16, working, TYPE_RGB_16, device, intent,
                                                  INTENT_RELATIVE_COLORIMETRIC,
                                                  cmsFLAGS_SOFTPROOFING | cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    // The transform stays usable after its profiles are closed.
    cmsCloseProfile(device);
    cmsCloseProfile(working);
    return run16(xf, grid16(), 3);
}

// The same as two lcms2 transforms with 16-bit device values between them: the device holds
// only what it can make.
std::vector<float> engine_round_trip(const Bytes& output, cmsUInt32Number intent) {
    cmsHPROFILE working = test::linear_rec2020();
    cmsHPROFILE device = cmsOpenProfileFromMem(output.data(), static_cast<cmsUInt32Number>(output.size()));
    // Asks for two bytes per channel in integer form and lets the profile decide the channel
    // count, so the same code serves grey, RGB and CMYK. Integer samples are also what clips the
    // device values to their range.
    const cmsUInt32Number format = cmsFormatterForColorspaceOfProfile(device, 2, FALSE);
    const std::size_t channels = T_CHANNELS(format);
    // Without optimisation lcms2 evaluates the full pipeline rather than a resampled shortcut,
    // which would bring in an error of its own.
    const cmsUInt32Number flags = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
    cmsHTRANSFORM to = cmsCreateTransform(working, TYPE_RGB_16, device, format, intent, flags);
    cmsHTRANSFORM back = cmsCreateTransform(device, format, working, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, flags);
    std::vector<std::uint16_t> ink(proof::PROOF_NODES * channels);
    const auto grid = grid16();
    cmsDoTransform(to, grid.data(), ink.data(), static_cast<cmsUInt32Number>(proof::PROOF_NODES));
    cmsDeleteTransform(to);
    cmsCloseProfile(device);
    cmsCloseProfile(working);
    // run16() deletes `back`, which is why only `to` is deleted above.
    return run16(back, ink, 3);
}

// Each profile is paired with the reference that keeps the device inside its range: the proofing
// transform where tables do so, the two transforms for the matrix and grey profiles. The CMYK
// printer is checked against both.
TEST(ProofTable, AgreesWithTheEngineProofingTransform) {
    using Engine = std::vector<float> (*)(const Bytes&, cmsUInt32Number);
    const struct {
        std::string name;
        Bytes bytes;
        Engine engine;
    } profiles[] = {
        {"CMYK printer", test::read_file(test::GS_CMYK), engine_proof},
        {"RGB tables", test::lut_display_profile(test::read_file(test::COLORD + "AdobeRGB1998.icc")), engine_proof},
        {"CMYK printer, two transforms", test::read_file(test::GS_CMYK), engine_round_trip},
        {"sRGB", test::read_file(test::COLORD + "sRGB.icc"), engine_round_trip},
        {"grey", test::read_file(test::FREE + "Gray.icc"), engine_round_trip},
    };
    for (const auto& p : profiles) {
        ASSERT_FALSE(p.bytes.empty()) << p.name << ": run scripts/install-deps";
        for (auto intent : {ProofIntent::Perceptual, ProofIntent::RelativeColorimetric}) {
            const auto table = proof::proof_table(p.bytes, ProofIntent{intent}, false);
            ASSERT_TRUE(table) << p.name << ": " << table.error().message();
            ASSERT_EQ(table->size, 33u);
            ASSERT_EQ(table->entries.size(), proof::PROOF_NODES);
            // The kind is passed on directly as lcms2's intent number.
            const std::vector<float> proofed = p.engine(p.bytes, intent);
            // The gamut distance is measured with the relative colorimetric round trip whatever
            // intent the colours use, so the perceptual table needs this second run.
            const std::vector<float> relative = p.engine(p.bytes, INTENT_RELATIVE_COLORIMETRIC);
            float worst = 0.0f;
            float worst_distance = 0.0f;
            for (std::size_t i = 0; i < proof::PROOF_NODES; ++i) {
                const auto& e = table->entries[i];
                float distance = 0.0f;
                for (std::size_t c = 0; c < 3; ++c) {
                    worst = std::max(worst, std::abs(e[c] - proofed[3 * i + c]));
                    const std::size_t k = c == 0 ? i / 1089 : c == 1 ? (i / 33) % 33 : i % 33;
                    // The distance is the largest change of any channel between the node and its
                    // round trip, taken in sRGB encoding. A channel going from 0.5 to 0.4 encoded
                    // counts as 0.1.
                    distance = std::max(distance, std::abs(encode(relative[3 * i + c]) - encode(grid_value(k))));
                }
                worst_distance = std::max(worst_distance, std::abs(e[3] - distance));
            }
            EXPECT_LT(worst, 2e-3f) << p.name << " intent " << int(intent);
            EXPECT_LT(worst_distance, 2e-3f) << p.name << " intent " << int(intent);
        }
    }
}

// A device with the working space's own primaries and a linear curve can show every node, so
// colours must come back unchanged with a distance near 0. sRGB then shows the opposite for a
// colour outside its range.
TEST(ProofTable, GamutDistance) {
    const auto linear = icc::write_matrix_trc(color::REC2020, space::Trc::linear());
    ASSERT_TRUE(linear);
    // Relative colorimetric is set explicitly here, while the sRGB table below uses the default
    // intent.
    const auto same = proof::proof_table(*linear, ProofIntent{ProofIntent::RelativeColorimetric}, false);
    ASSERT_TRUE(same);
    for (std::size_t i = 0; i < proof::PROOF_NODES; ++i) {
        const auto& e = same->entries[i];
        ASSERT_LT(e[3], 1e-3f) << i;
        ASSERT_NEAR(e[0], grid_value(i / 1089), 1e-3f) << i;
        ASSERT_NEAR(e[2], grid_value(i % 33), 1e-3f) << i;
    }
    EXPECT_EQ(same->description, "Rec.2020 (linear)");

    const auto srgb = proof::proof_table(test::read_file(test::COLORD + "sRGB.icc"), ProofIntent{}, false);
    ASSERT_TRUE(srgb);
    // Node 32 * 33 = 1056 has green at its maximum and red and blue at 0.
    EXPECT_GT(srgb->entries[32 * 33][3], 0.3f);  // saturated Rec. 2020 green
    EXPECT_LT(srgb->entries[proof::PROOF_NODES - 1][3], 1e-3f);  // white
    EXPECT_LT(srgb->entries[0][0], 1e-4f);  // node 0 is the proofed black
}

TEST(ProofTable, PaperWhite) {
    const Bytes srgb = test::read_file(test::COLORD + "sRGB.icc");
    // Takes linear Rec. 2020 to XYZ and adapts it from D65 to D50, the white that ICC profiles
    // refer to. The product applies to_xyz() first and the adaptation second.
    const color::Mat3 d50 = color::bradford(color::D65, color::D50).mul(color::REC2020.to_xyz());
    // Builds an sRGB profile whose media white is the given working colour, so that paper_white()
    // should return the same three numbers.
    const auto media = [&](double r, double g, double b) {
        const auto xyz = d50.apply({r, g, b});
        return test::with_media_white(srgb, {xyz[0], xyz[1], xyz[2]});
    };
    // A channel slightly above 1 is capped by itself, as 1.2 becomes 1.0 while 0.9 stays. A
    // channel as far off as 0.04 or 1.6 discards the whole tag: all three become 1, not just the
    // odd one. A missing tag also gives white.
    const struct {
        std::string name;
        Bytes bytes;
        std::array<float, 3> want;
    } cases[] = {
        {"D50", test::with_media_white(srgb, *cmsD50_XYZ()), {0.9999f, 1, 0.9998f}},
        {"tinted", media(0.9, 0.8, 0.7), {0.9f, 0.8f, 0.7f}},
        {"above 1 is capped", media(1.2, 0.9, 1.0), {1.0f, 0.9f, 1.0f}},
        {"0.04 gives white", media(0.04, 0.9, 0.9), {1, 1, 1}},
        {"1.6 gives white", media(1.6, 0.9, 0.9), {1, 1, 1}},
        {"no media white", test::with_tags(srgb, {{"wtpt", {}}}), {1, 1, 1}},
    };
    // The tolerance covers the rounding of the media white to the profile's 16-bit fractions.
    for (const auto& c : cases) {
        const auto w = proof::paper_white(c.bytes);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(w[k], c.want[k], 1e-4f) << c.name << " channel " << k;
    }
    const auto tinted = media(0.9, 0.8, 0.7);
    const auto plain = proof::proof_table(tinted, ProofIntent{}, false);
    const auto paper = proof::proof_table(tinted, ProofIntent{}, true);
    ASSERT_TRUE(plain && paper);
    const auto w = proof::paper_white(tinted);
    // The first node, one from inside the grid and the last.
    for (std::size_t i : {std::size_t{0}, std::size_t{500}, proof::PROOF_NODES - 1}) {
        // Paper white is a plain multiplication of the finished colours, hence the exact
        // comparison. The gamut distance must not change with it, or paper colour would be taken
        // for colours that can't be printed.
        for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(paper->entries[i][c], plain->entries[i][c] * w[c]) << i;
        EXPECT_EQ(paper->entries[i][3], plain->entries[i][3]);
    }
}

// Each bad profile must be refused with its exact text. The 40 MB block holds only zeros, so the
// size has to be judged before the content. A proof needs both directions, into the device and
// back, and the last two cases each remove one of them.
TEST(ProofTable, Refusals) {
    const Bytes srgb = test::read_file(test::COLORD + "sRGB.icc");
    const Bytes cmyk = test::read_file(test::GS_CMYK);
    ASSERT_FALSE(cmyk.empty()) << "run scripts/install-deps";
    Bytes huge(40'000'000, 0);
    const struct {
        std::string name;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"40 MB", huge, "the profile is too large"},
        {"truncated", Bytes(srgb.begin(), srgb.begin() + 100), "not a valid ICC profile"},
        {"Lab data", test::read_file(test::FREE + "ITULab.icc"), "only RGB, CMYK and grey output profiles can be proofed"},
        {"no way into the device", test::with_tags(srgb, {{"rXYZ", {}}}), "can't convert to this profile"},
        {"no way back from the device", test::with_tags(cmyk, {{"A2B0", {}}, {"A2B1", {}}, {"A2B2", {}}}),
         "can't convert from this profile"},
    };
    for (const auto& c : cases) {
        const auto t = proof::proof_table(c.bytes, ProofIntent{}, true);
        ASSERT_FALSE(t) << c.name;
        EXPECT_EQ(t.error().message(), c.message) << c.name;
    }
}

}  // namespace
}  // namespace zorva::codecs
