/*
 * Checks how finish_block packs FinishParams, mask records and plane flags into a block of 32-bit
 * parameter words plus a float side table, aux. A hand-written table of names and offsets is the
 * reference: one test holds the field table to it, another the kernel sources, and the rest look
 * words up by name through finish_offset. Those value tests start from plain(), change a few
 * inputs, pack them, and read words back with u() for integers and f() for floats. Offsets such as
 * SRGB_OFF, CURVE_OFF and MASK_OFF are words that index into aux.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "zorva/gpu/kernels.h"
#include "zorva/gpu/params.h"
#include "zorva/pipeline/colorops.h"
#include "zorva/pipeline/finish/params.h"

namespace zorva::gpu::params {
namespace {

using pipeline::finish::FinishParams;
using pipeline::finish::MaskTerms;

// The layout written out by hand from the block's documentation: name, offset, words.
struct Row {
    const char* name;
    // Both count 32-bit words, not bytes.
    std::uint32_t offset, words;
};
// Rows are compared with FINISH_FIELDS by index, so the order matters as well as the numbers.
// Widening or inserting a field shifts the offset of the rows after it: PC starts at 55 and takes
// 80 words, which puts BW at 135.
constexpr Row LAYOUT[] = {
    {"W", 0, 1},           {"H", 1, 1},           {"NMASK", 2, 1},         {"MASK_OFF", 3, 1},
    {"SRGB_OFF", 4, 1},    {"CURVE_OFF", 5, 1},   {"CURVES", 6, 1},        {"GAIN", 7, 1},
    {"EV", 8, 1},          {"AIR", 9, 1},         {"AIR_PRE", 10, 1},      {"HL", 11, 1},
    {"SH", 12, 1},         {"CLAR", 13, 1},       {"TEX", 14, 1},          {"DEHAZE", 15, 1},
    {"SHARPEN", 16, 1},    {"SHARPEN_MASK", 17, 1}, {"SHARPEN_GAIN", 18, 1}, {"SHARPEN_LIM", 19, 1},
    {"HAS_SHARP", 20, 1},  {"SHARP_OFF", 21, 1},  {"HAS_CLAR", 22, 1},     {"HAS_TEX", 23, 1},
    {"HAS_DARK", 24, 1},   {"HAS_CHROMA", 25, 1}, {"OPS_IDENTITY", 26, 1}, {"VIBRANCE", 27, 1},
    {"SATURATION", 28, 1}, {"MIXER", 29, 1},      {"MIX_HUE", 30, 8},      {"MIX_SAT", 38, 8},
    {"MIX_LUM", 46, 8},    {"NPC", 54, 1},        {"PC", 55, 80},          {"BW", 135, 1},
    {"BW_MIX", 136, 8},    {"GRADING", 144, 1},   {"WHEELS", 145, 12},     {"BLENDING", 157, 1},
    {"BALANCE", 158, 1},   {"SKIN", 159, 1},      {"BANDH", 160, 8},       {"VIG", 168, 1},
    {"VIG_AMOUNT", 169, 1}, {"VIG_START", 170, 1}, {"VIG_WIDTH", 171, 1},  {"VIG_ASPECT_MIX", 172, 1},
    {"VIG_POWER", 173, 1}, {"VIG_HL", 174, 1},    {"VIG_STYLE", 175, 1},   {"VIG_VIEW", 176, 4},
    {"GRAIN", 180, 1},     {"GRAIN_AMT", 181, 1}, {"GRAIN_SC", 182, 1},    {"GRAIN_ROUGH", 183, 1},
    {"GRAIN_SEED", 184, 1}, {"GRAIN_AFF", 185, 6}, {"REFINE_SAT", 191, 1}, {"CALIB", 192, 1},
    {"CALIB_M", 193, 9},   {"SHADOW_TINT", 202, 1}, {"OUT_M", 203, 9},     {"OUT_Y", 212, 3},
    {"OUT_TRC", 215, 1},   {"OUT_GAMMA", 216, 1}, {"Y0", 217, 1},
};

TEST(FinishBlockTest, FieldTableMatchesTheWrittenLayout) {
    // Must stop the test on a mismatch, because the loop below indexes both tables with one
    // counter.
    ASSERT_EQ(FINISH_FIELDS.size(), std::size(LAYOUT));
    // Running sum of the widths seen so far. It shows that fields are packed without gaps,
    // independently of what finish_offset returns.
    std::uint32_t at = 0;
    for (std::size_t i = 0; i < FINISH_FIELDS.size(); ++i) {
        EXPECT_EQ(FINISH_FIELDS[i].name, LAYOUT[i].name);
        EXPECT_EQ(FINISH_FIELDS[i].width, LAYOUT[i].words) << LAYOUT[i].name;
        EXPECT_EQ(at, LAYOUT[i].offset) << LAYOUT[i].name;
        EXPECT_EQ(finish_offset(LAYOUT[i].name), LAYOUT[i].offset);
        at += FINISH_FIELDS[i].width;
    }
    // The last row, Y0, sits at 217 and takes one word, so the total is 218.
    EXPECT_EQ(at, FINISH_WORDS);
    // An unknown name yields the total word count, one past the last field, instead of an error.
    EXPECT_EQ(finish_offset("NOT_A_FIELD"), FINISH_WORDS);
}

// Searches the assembled source text for the exact declaration, for example "const uint F_PC =
// 55u;" and its newline. Spacing is part of the match, so reformatting the generated constants
// fails here even when the numbers are right.
TEST(FinishBlockTest, EveryModuleDeclaresEachFieldOffset) {
    for (const auto& m : kernels::render_modules()) {
        const auto text = kernels::module_source(m, kernels::shared_helpers(), kernels::finish_fields());
        for (const Row& r : LAYOUT)
            EXPECT_NE(text.find(fmt::format("const uint F_{} = {}u;\n", r.name, r.offset)), std::string::npos)
                << m.name << ": " << r.name;
    }
}

// The name must exist in the field table, since a misspelt one resolves to an index past the last
// field. k steps through fields wider than one word.
std::uint32_t u(const FinishBlock& b, const char* name, std::uint32_t k = 0) { return b.words[finish_offset(name) + k]; }
// Float fields are stored as their bit pattern in an unsigned word, so they must be reinterpreted.
// A numeric conversion would turn the word for 1.0f into 1065353216.0f.
float f(const FinishBlock& b, const char* name, std::uint32_t k = 0) { return std::bit_cast<float>(u(b, name, k)); }

// Smallest input the tests share: no masks, curves or point colours. The tone curve is filled with
// 0.25 so that it can be told apart from the 1.0 that follows it in aux.
FinishParams plain() {
    FinishParams p;
    p.width = 40;
    p.height = 30;
    p.tone.curve.fill(0.25f);
    p.out_m.m = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    p.out_y = {0.2126f, 0.7152f, 0.0722f};
    return p;
}

// Unwraps the result for tests that expect success; a refusal becomes an exception carrying the
// message, which fails the calling test. A test that expects a refusal calls finish_block
// directly.
FinishBlock block(const FinishParams& p, std::span<const MaskTerms> masks = {}, const FinishPlanes& planes = {}) {
    auto b = finish_block(p, masks, planes);
    if (!b) throw std::runtime_error(b.error().message);
    return std::move(*b);
}

TEST(FinishBlockTest, WithoutMasksOrCurvesTheTablesMeetAt8201) {
    const FinishBlock b = block(plain());
    EXPECT_EQ(u(b, "W"), 40u);
    EXPECT_EQ(u(b, "H"), 30u);
    EXPECT_EQ(u(b, "NMASK"), 0u);
    // The tone table takes 4096 words and the chroma curve the next 8, giving 4104. The sRGB table
    // fills the 4097 words up to 8201.
    EXPECT_EQ(u(b, "SRGB_OFF"), 4104u);
    EXPECT_EQ(u(b, "CURVE_OFF"), 8201u);
    // With no curves to store, the mask offset equals the curve offset, and both equal the size of
    // aux.
    EXPECT_EQ(u(b, "MASK_OFF"), 8201u);
    EXPECT_EQ(u(b, "CURVES"), 0u);
    EXPECT_EQ(b.aux.size(), 8201u);
    EXPECT_EQ(u(b, "Y0"), 0u);
    EXPECT_EQ(b.aux[4096], 1.0f);  // the neutral chroma curve follows the tone table
    const auto& srgb = pipeline::finish::srgb_lut();
    EXPECT_TRUE(std::equal(srgb.begin(), srgb.end(), b.aux.begin() + 4104));
}

TEST(FinishBlockTest, CurvesAndMaskRecordsFollowTheSrgbTable) {
    FinishParams p = plain();
    std::array<color::Lut1, 3> curves;
    // A different constant per channel, so a swapped or misplaced curve shows up in the checks.
    for (int c = 0; c < 3; ++c) curves[c].values.assign(1024, 0.1f * static_cast<float>(c + 1));
    p.curves = curves;
    MaskTerms t1{}, t2{};
    // Marks the first word of the first record and the last word of the second, which pins down
    // both ends of the mask area.
    t1[0] = 1.5f;
    t2[20] = 0.25f;
    const MaskTerms both[] = {t1, t2};
    const FinishBlock b = block(p, both);
    EXPECT_EQ(u(b, "CURVES"), 1u);
    EXPECT_EQ(u(b, "CURVE_OFF"), 8201u);
    // Three curves of 1024 values follow 8201: 8201 + 3072 = 11273.
    EXPECT_EQ(u(b, "MASK_OFF"), 11273u);
    EXPECT_EQ(u(b, "NMASK"), 2u);
    EXPECT_EQ(b.aux[8201], 0.1f);
    EXPECT_EQ(b.aux[8201 + 1024], 0.2f);
    EXPECT_EQ(b.aux[8201 + 2048 + 1023], 0.3f);
    EXPECT_EQ(b.aux[11273], 1.5f);
    // A mask record is 21 words, so the second starts at 11294 and its last word is 11314, the end
    // of aux.
    EXPECT_EQ(b.aux[11273 + 21 + 20], 0.25f);
    EXPECT_EQ(b.aux.size(), 11273u + 42u);
}

TEST(FinishBlockTest, ACurveOfAnotherLengthIsRefused) {
    FinishParams p = plain();
    std::array<color::Lut1, 3> curves;
    for (auto& c : curves) c.values.assign(1024, 0.5f);
    // Only the middle curve is short, so checking just the first one would not be enough. The
    // error has to quote the offending length.
    curves[1].values.resize(1023);
    p.curves = curves;
    const auto b = finish_block(p, {}, {});
    ASSERT_FALSE(b);
    EXPECT_NE(b.error().message.find("1023"), std::string::npos) << b.error();
}

TEST(FinishBlockTest, OnlyTheFirstEightPointColoursAreCopied) {
    FinishParams p = plain();
    // One point more than the 8 that PC can hold, at 10 words a point.
    for (int k = 0; k < 9; ++k) {
        pipeline::colorops::PointK q;
        q.lum = 0.1f * static_cast<float>(k);
        q.lum_width = 100.0f + static_cast<float>(k);
        p.ops.points.push_back(q);
    }
    const FinishBlock b = block(p);
    EXPECT_EQ(u(b, "NPC"), 8u);
    for (std::uint32_t k = 0; k < 8; ++k) {
        // lum is the first of a point's ten words and lum_width the tenth, so the two checks cover
        // both ends of the record.
        EXPECT_EQ(f(b, "PC", 10 * k), 0.1f * static_cast<float>(k));
        EXPECT_EQ(f(b, "PC", 10 * k + 9), 100.0f + static_cast<float>(k));
    }
    // The ninth would start at BW: nothing of it spills there.
    EXPECT_EQ(u(b, "BW"), 0u);
    EXPECT_EQ(u(b, "OPS_IDENTITY"), 0u);
}

TEST(FinishBlockTest, GradingAndBlackAndWhiteOffLeaveTheirWordsZero) {
    FinishParams p = plain();
    // Values are set while their switches stay off. The block must ignore them and still report
    // identity.
    p.ops.wheels[0] = {0.1f, 0.2f, 0.3f};
    p.ops.blending = 0.5f;
    p.ops.balance = -0.25f;
    p.ops.bw_mix.fill(0.7f);
    const FinishBlock off = block(p);
    for (const char* name : {"GRADING", "BLENDING", "BALANCE", "BW"}) EXPECT_EQ(u(off, name), 0u) << name;
    for (std::uint32_t k = 0; k < 12; ++k) EXPECT_EQ(u(off, "WHEELS", k), 0u);
    for (std::uint32_t k = 0; k < 8; ++k) EXPECT_EQ(u(off, "BW_MIX", k), 0u);
    EXPECT_EQ(u(off, "OPS_IDENTITY"), 1u);

    p.ops.grading = true;
    p.ops.bw = true;
    const FinishBlock on = block(p);
    EXPECT_EQ(u(on, "GRADING"), 1u);
    EXPECT_EQ(f(on, "WHEELS", 0), 0.1f);
    EXPECT_EQ(f(on, "WHEELS", 2), 0.3f);
    EXPECT_EQ(f(on, "BLENDING"), 0.5f);
    EXPECT_EQ(f(on, "BALANCE"), -0.25f);
    EXPECT_EQ(u(on, "BW"), 1u);
    EXPECT_EQ(f(on, "BW_MIX", 7), 0.7f);
    EXPECT_EQ(u(on, "OPS_IDENTITY"), 0u);
}

TEST(FinishBlockTest, ColourOperationsCountAsIdentityOnlyWhenNothingApplies) {
    struct Case {
        const char* what;
        // A plain function pointer suffices because the lambdas capture nothing.
        void (*change)(pipeline::colorops::ColorOps&);
        std::uint32_t identity;
    };
    // NaN has to count as a change, although comparisons such as x > 0 and x < 0 are both false
    // for it.
    const Case cases[] = {
        {"nothing", [](pipeline::colorops::ColorOps&) {}, 1},
        {"vibrance", [](pipeline::colorops::ColorOps& o) { o.vibrance = 0.2f; }, 0},
        {"vibrance NaN", [](pipeline::colorops::ColorOps& o) { o.vibrance = std::numeric_limits<float>::quiet_NaN(); }, 0},
        {"saturation NaN",
         [](pipeline::colorops::ColorOps& o) { o.saturation = std::numeric_limits<float>::quiet_NaN(); }, 0},
        {"saturation", [](pipeline::colorops::ColorOps& o) { o.saturation = -0.1f; }, 0},
        {"mixer", [](pipeline::colorops::ColorOps& o) { o.mixer = true; }, 0},
        {"grading", [](pipeline::colorops::ColorOps& o) { o.grading = true; }, 0},
        {"black and white", [](pipeline::colorops::ColorOps& o) { o.bw = true; }, 0},
        {"a point", [](pipeline::colorops::ColorOps& o) { o.points.emplace_back(); }, 0},
    };
    for (const Case& c : cases) {
        FinishParams p = plain();
        c.change(p.ops);
        EXPECT_EQ(u(block(p), "OPS_IDENTITY"), c.identity) << c.what;
    }
}

TEST(FinishBlockTest, VignetteStylesAreRenumberedForTheKernel) {
    struct Case {
        std::uint8_t style;
        std::uint32_t vig, kernel;
    };
    // Styles 0 and 1 swap numbers on the way to the kernel and 2 stays as it is. NO_VIGNETTE also
    // gives kernel style 0, so VIG has to be read to tell it from style 1.
    const Case cases[] = {{0, 1, 1}, {1, 1, 0}, {2, 1, 2}, {pipeline::finish::NO_VIGNETTE, 0, 0}};
    for (const Case& c : cases) {
        FinishParams p = plain();
        p.vig_style = c.style;
        p.vig_amount = -0.4f;
        p.vig_view = {10, 20, 400, 300};
        const FinishBlock b = block(p);
        // Cast to int because a uint8_t would print as a character.
        EXPECT_EQ(u(b, "VIG"), c.vig) << int(c.style);
        EXPECT_EQ(u(b, "VIG_STYLE"), c.kernel) << int(c.style);
        // With the vignette off, the amount and view rectangle stay zero even though the
        // parameters hold values.
        EXPECT_EQ(f(b, "VIG_AMOUNT"), c.vig ? -0.4f : 0.0f);
        EXPECT_EQ(f(b, "VIG_VIEW", 3), c.vig ? 300.0f : 0.0f);
    }
}

TEST(FinishBlockTest, GrainAffineIsInLongEdgeUnitsOfThePhoto) {
    FinishParams p = plain();
    p.grain = 1;
    p.grain_amt = 0.05f;
    p.grain_sc = 2.5f;
    p.scale = 3000;
    p.grain_rough = 0.5f;
    p.grain_seed = 77;
    p.source_w = 3000;
    p.source_h = 2000;
    p.grain_aff = {1.0 / 600, 0, 0, 1.0 / 400, 0.1, 0.2};
    const FinishBlock b = block(p);
    EXPECT_EQ(u(b, "GRAIN"), 1u);
    // scale divided by grain_sc: 3000 / 2.5 = 1200.
    EXPECT_EQ(f(b, "GRAIN_SC"), 1200.0f);
    EXPECT_EQ(u(b, "GRAIN_SEED"), 77u);
    // The photo is 3000 by 2000, so terms of the second output row (indices 1, 3 and 5) are scaled
    // by 2000 / 3000, while the first row is unchanged. The offset 0.2 becomes about 0.1333.
    const float want[] = {static_cast<float>(1.0 / 600), 0.0f, 0.0f, static_cast<float>(2.0 / 3 / 400),
                          0.1f, static_cast<float>(0.2 * 2.0 / 3)};
    for (std::uint32_t k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(f(b, "GRAIN_AFF", k), want[k]) << k;
}

TEST(FinishBlockTest, PlanesAndScalarsAreCopied) {
    FinishParams p = plain();
    p.ev = 1.5f;
    p.gain = std::exp2(1.5f);
    p.air = 0.3f;
    p.air_pre = 0.12f;
    p.sharpen = 0.4f;
    p.calib = color::Mat3f{{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    p.out_trc = 1;
    p.out_gamma = 2.2f;
    FinishPlanes planes;
    planes.has_sharp = true;
    planes.sharp_off = 1200;
    planes.texture = true;
    planes.chroma = true;
    const FinishBlock b = block(p, {}, planes);
    EXPECT_EQ(f(b, "EV"), 1.5f);
    EXPECT_EQ(f(b, "GAIN"), std::exp2(1.5f));
    EXPECT_EQ(f(b, "AIR"), 0.3f);
    EXPECT_EQ(f(b, "AIR_PRE"), 0.12f);
    EXPECT_EQ(f(b, "SHARPEN"), 0.4f);
    EXPECT_EQ(u(b, "HAS_SHARP"), 1u);
    EXPECT_EQ(u(b, "SHARP_OFF"), 1200u);
    EXPECT_EQ(u(b, "HAS_TEX"), 1u);
    EXPECT_EQ(u(b, "HAS_CLAR"), 0u);
    EXPECT_EQ(u(b, "HAS_DARK"), 0u);
    EXPECT_EQ(u(b, "HAS_CHROMA"), 1u);
    EXPECT_EQ(u(b, "CALIB"), 1u);
    EXPECT_EQ(f(b, "CALIB_M", 8), 9.0f);
    EXPECT_EQ(u(b, "OUT_TRC"), 1u);
    EXPECT_EQ(f(b, "OUT_GAMMA"), 2.2f);
    EXPECT_EQ(f(b, "OUT_Y", 1), 0.7152f);
    EXPECT_EQ(f(b, "OUT_M", 4), 1.0f);
    // The band hues come from colorops, not from FinishParams.
    const auto& hues = pipeline::colorops::band_hues();
    for (std::uint32_t k = 0; k < 8; ++k) EXPECT_EQ(f(b, "BANDH", k), hues[k]);

    // out_gamma is still 2.2 here, yet the block holds 1.0: with this out_trc the parameter is not
    // passed on.
    p.out_trc = 2;
    EXPECT_EQ(f(block(p), "OUT_GAMMA"), 1.0f);
}

}  // namespace
}  // namespace zorva::gpu::params
