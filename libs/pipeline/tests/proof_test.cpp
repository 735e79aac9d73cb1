/*
 * Checks soft proofing from the lookup table up to the stored settings. ProofLut::make validates a
 * cube of four-value entries and sample reads it. register_proof_profile puts a table into a
 * registry under a 64-bit key, and Proof::params uses the profile key to fetch it, next to the
 * matrices into and out of the proof space. The registry is shared by the whole process and keeps
 * a limited number of tables, so each test registers its own keys just before reading them. The
 * JSON test covers the stored form of a Proof.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "shared_tools.h"
#include "zorva/codecs/proof.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"
#include "zorva/pipeline/output_json.h"
#include "zorva/pipeline/proof.h"

namespace {

using namespace zorva::pipeline::output;
namespace color = zorva::color;
namespace json = zorva::json;

// Ghostscript's CMYK printer profile (libgs10-common).
const std::filesystem::path GS_CMYK = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// Entry i holds (i, 2i, 3i, 4i).
ProofLut counting(std::size_t size) {
    // The values are small whole numbers that a float holds exactly, so a sampled value tells
    // which node, or which blend of nodes, was read.
    std::vector<ProofLut::Entry> e(size * size * size);
    for (std::size_t i = 0; i < e.size(); ++i) {
        const auto v = static_cast<float>(i);
        e[i] = {v, 2 * v, 3 * v, 4 * v};
    }
    // The result is dereferenced unchecked, so size must be one that make accepts; the limits
    // tested below are 2 and 129.
    return *ProofLut::make(size, std::move(e));
}

void expect_identity(const color::Mat3f& m) {
    const auto id = color::Mat3::identity().to_f32();
    // The tolerance leaves room for rounding when a matrix is multiplied by its own inverse.
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], id.m[i], 1e-6f) << i;
}

TEST(ProofLut, MakeChecksSizeCountAndValues) {
    const auto entries = [](std::size_t n) { return std::vector<ProofLut::Entry>(n, ProofLut::Entry{0.5f, 0.5f, 0.5f, 0}); };
    // The entry count is right for the size here and in the 130 case, so only the size can be the
    // reason for refusal.
    EXPECT_FALSE(ProofLut::make(1, entries(1)).has_value());
    EXPECT_FALSE(ProofLut::make(130, entries(130 * 130 * 130)).has_value());
    EXPECT_FALSE(ProofLut::make(2, entries(7)).has_value());
    EXPECT_FALSE(ProofLut::make(2, entries(9)).has_value());
    auto bad = entries(8);
    // The fourth value of an entry is checked for being finite, like the first three. make gets a
    // copy of bad, which can then be altered and used again.
    bad[5][3] = NAN;
    EXPECT_FALSE(ProofLut::make(2, bad).has_value());
    bad[5][3] = INFINITY;
    EXPECT_FALSE(ProofLut::make(2, bad).has_value());
    EXPECT_TRUE(ProofLut::make(2, entries(8)).has_value());
    EXPECT_TRUE(ProofLut::make(129, entries(129 * 129 * 129)).has_value());
}

TEST(ProofLut, SampleCornersAndOrder) {
    const ProofLut lut = counting(5);
    const std::size_t last = 5 * 5 * 5 - 1;
    EXPECT_EQ(lut.sample({0, 0, 0}), (ProofLut::Entry{0, 0, 0, 0}));
    // 1 encodes to 1 within a float's rounding.
    EXPECT_NEAR(lut.sample({1, 1, 1})[0], static_cast<float>(last), 1e-4f);
    EXPECT_NEAR(lut.sample({1, 1, 1})[3], static_cast<float>(4 * last), 4e-4f);
    // Blue varies fastest.
    EXPECT_NEAR(lut.sample({0, 0, 1})[0], 4.0f, 1e-5f);
    // With five nodes per axis, one full step along green is 4 * 5 = 20 entries and along red 4 *
    // 25 = 100.
    EXPECT_NEAR(lut.sample({0, 1, 0})[0], 20.0f, 1e-4f);
    EXPECT_NEAR(lut.sample({1, 0, 0})[0], 100.0f, 1e-4f);
    // Clamped outside 0..1, NaN as 0.
    EXPECT_NEAR(lut.sample({-3, 7, NAN})[0], 20.0f, 1e-4f);
    // Positions follow the sRGB encoding of the colour: half-way between nodes 1 and 2 of blue.
    const float enc = 1.5f / 4;
    // This decodes the encoded position 0.375 to linear light, the form sample takes. Index 1.5
    // times 4 then gives the 6 expected in the fourth value.
    const float lin = std::pow((enc + 0.055f) / 1.055f, 2.4f);
    EXPECT_NEAR(lut.sample({0, 0, lin})[3], 6.0f, 1e-4f);
}

TEST(ProofRegistry, KeyZeroIsStoredAsOne) {
    // The return value is the key really used, and callers must store that one, since a profile of
    // 0 finds no table.
    EXPECT_EQ(register_proof_profile(0, counting(2)), 1u);
    Proof p;
    p.profile = 1;
    const auto params = p.params(OutputSpace::Srgb);
    ASSERT_TRUE(params.lut);
    EXPECT_EQ(params.lut->size, 2u);
    p.profile = 0;
    EXPECT_FALSE(p.params(OutputSpace::Srgb).lut);
}

TEST(ProofRegistry, SameKeyKeepsTheNewerTableAndOldOnesAreDropped) {
    const std::uint64_t base = 0x51ab0000;
    EXPECT_EQ(register_proof_profile(base, counting(2)), base);
    Proof p;
    p.profile = base;
    // This handle shares ownership of the table, so it outlives both the replacement and the
    // removal from the registry.
    const SharedProofLut held = p.params(OutputSpace::Srgb).lut;
    EXPECT_EQ(register_proof_profile(base, counting(3)), base);
    EXPECT_EQ(p.params(OutputSpace::Srgb).lut->size, 3u);
    EXPECT_EQ(held->size, 2u);  // a render that holds the old table keeps it
    // Eight newer registrations push it out; a ninth key of them is still there.
    for (std::uint64_t k = 1; k <= 8; ++k) register_proof_profile(base + k, counting(2));
    EXPECT_FALSE(p.params(OutputSpace::Srgb).lut);
    p.profile = base + 1;
    EXPECT_TRUE(p.params(OutputSpace::Srgb).lut);
    // base + 1 was read just before, yet it is the one that goes. Age counts from registration,
    // and a lookup does not renew it.
    register_proof_profile(base + 9, counting(2));
    EXPECT_FALSE(p.params(OutputSpace::Srgb).lut);
    p.profile = base + 9;
    EXPECT_TRUE(p.params(OutputSpace::Srgb).lut);
}

TEST(Proof, Params) {
    Proof p;
    p.space = OutputSpace::Rec2020;
    p.dest_warning = true;
    const ProofParams same = p.params(OutputSpace::Rec2020);
    // Colours come in as linear Rec. 2020, so with that space as both proof and output neither
    // matrix has anything to do.
    expect_identity(same.to_proof);
    expect_identity(same.from_proof);
    EXPECT_TRUE(same.dest_warning);
    EXPECT_FALSE(same.display_warning);
    EXPECT_EQ(same.proof_luma, luma(OutputSpace::Rec2020));
    EXPECT_FALSE(same.lut);

    p.space = OutputSpace::AdobeRgb;
    const ProofParams to_srgb = p.params(OutputSpace::Srgb);
    // The first matrix leads from Rec. 2020 to the proof space, the second from the proof space to
    // the output. Exact equality holds because both sides do the same calculation.
    EXPECT_EQ(to_srgb.to_proof, color::REC2020.to_space(color::ADOBE_RGB).to_f32());
    EXPECT_EQ(to_srgb.from_proof, color::ADOBE_RGB.to_space(color::SRGB).to_f32());
    EXPECT_EQ(to_srgb.proof_luma, luma(OutputSpace::AdobeRgb));

    // On the screen the proofed colour lands in display RGB.
    const auto display = DisplaySpace::make(color::DISPLAY_P3.to_space(color::REC2020), 9);
    ASSERT_TRUE(display.has_value());
    const ProofParams screen = p.params_display(*display);
    // The proof space is still Adobe RGB. Passing through it and on to the screen must equal the
    // direct conversion to Display P3, as no clipping happens between the two matrices.
    const auto rgb = screen.from_proof.apply(screen.to_proof.apply({0.3f, 0.6f, 0.1f}));
    const auto want = color::REC2020.to_space(color::DISPLAY_P3).apply_f32({0.3f, 0.6f, 0.1f});
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgb[c], want[c], 1e-5f);
    p.space = OutputSpace::Rec2020;
    expect_identity(p.params_display(*DisplaySpace::make(color::Mat3::identity(), 1)).from_proof);
}

TEST(ProofJson, ReadsAndWrites) {
    // An empty error means the text must parse to want; otherwise want is ignored and error is the
    // start of the expected message.
    struct Case {
        std::string name;
        std::string text;
        Proof want;
        std::string error;
    };
    // A record can be an object or an array in the order space, destWarning, displayWarning and an
    // optional profile. Absent object keys take their defaults and unknown ones such as "x" are
    // skipped, but a repeated key or a fifth array element is an error.
    const std::vector<Case> cases{
        {"empty_object", "{}", Proof{}, ""},
        {"full_object", R"({"space":"adobeRgb","destWarning":true,"displayWarning":true,"profile":77,"x":[1]})",
         Proof{OutputSpace::AdobeRgb, true, true, 77}, ""},
        {"array", R"(["proPhoto",false,true])", Proof{OutputSpace::ProPhoto, false, true, std::nullopt}, ""},
        {"array_with_profile", R"(["srgb",true,false,5])", Proof{OutputSpace::Srgb, true, false, 5}, ""},
        {"array_too_long", R"(["srgb",true,false,5,1])", {}, "trailing characters"},
        {"repeated_key", R"({"space":"srgb","space":"rec2020"})", {}, "duplicate field `space`"},
        {"wrong_type", R"({"destWarning":1})", {}, "invalid type: integer `1`, expected a boolean"},
        {"unknown_space", R"({"space":"cmyk"})", {},
         "unknown variant `cmyk`, expected one of `srgb`, `displayP3`, `adobeRgb`, `proPhoto`, `rec2020`"},
        {"not_a_record", "null", {}, "invalid type: null, expected struct Proof"},
        {"a_string", "\"srgb\"", {}, "invalid type: string \"srgb\", expected struct Proof"},
    };
    for (const Case& c : cases) {
        const auto r = json::from_text<Proof>(c.text);
        if (c.error.empty()) {
            // The streamed message is evaluated only on failure, so error() is not called on a
            // good result.
            ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message();
            EXPECT_EQ(*r, c.want) << c.name;
        } else {
            ASSERT_FALSE(r.has_value()) << c.name;
            // The reader's text, then where in the text it was found.
            EXPECT_TRUE(r.error().message().starts_with(c.error + " at line 1 column ")) << c.name << ": " << r.error().message();
        }
    }
    EXPECT_EQ(json::to_text(Proof{}), R"({"space":"srgb","destWarning":false,"displayWarning":false})");
    // A profile of 0 is left out of the text just like an unset one.
    EXPECT_EQ(json::to_text(Proof{OutputSpace::DisplayP3, true, false, 0}),
              R"({"space":"displayP3","destWarning":true,"displayWarning":false})");
    // This key is above the largest signed 64-bit integer and has more digits than a double can
    // hold, so the round trip works only with unsigned 64-bit handling.
    const Proof set{OutputSpace::Rec2020, false, true, 12345678901234567890u};
    EXPECT_EQ(json::to_text(set),
              R"({"space":"rec2020","destWarning":false,"displayWarning":true,"profile":12345678901234567890})");
    EXPECT_EQ(json::from_text<Proof>(json::to_text(set)).value(), set);
}

// A table made by the colour-management code from a real CMYK printer profile registers
// and gives back its nodes.
TEST(ProofRegistry, PrinterProfileTableSamplesItsNodes) {
    // A missing profile fails the test instead of skipping it.
    ASSERT_TRUE(std::filesystem::exists(GS_CMYK)) << GS_CMYK << " is missing: run scripts/install-deps (libgs10-common)";
    namespace proof = zorva::codecs::proof;
    const auto table = proof::proof_table(zorva_test::read_file(GS_CMYK),
                                          proof::ProofIntent{proof::ProofIntent::RelativeColorimetric}, false);
    ASSERT_TRUE(table.has_value()) << table.error().message();
    // The entries must not be moved out of table, because they are the reference values in the
    // final loop.
    auto lut = ProofLut::make(table->size, table->entries);
    ASSERT_TRUE(lut.has_value());
    Proof p;
    p.profile = register_proof_profile(0x6d5c0000, std::move(*lut));
    const SharedProofLut shared = p.params(OutputSpace::Srgb).lut;
    ASSERT_TRUE(shared);
    const std::size_t n = table->size;
    // Turns an entry index back into the colour that sits exactly on that node. With n = 5, index
    // 37 = 1 * 25 + 2 * 5 + 2 gives encoded red 0.25, green 0.5 and blue 0.5. Decoding to linear
    // light undoes the encoding that sample applies.
    const auto node = [&](std::size_t i) {
        // The linear branch matters for nodes close to black, where the power formula alone would
        // land beside the node.
        const auto lin = [](double e) { return static_cast<float>(e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4)); };
        return std::array<float, 3>{lin(double(i / (n * n)) / double(n - 1)), lin(double(i / n % n) / double(n - 1)),
                                    lin(double(i % n) / double(n - 1))};
    };
    std::mt19937 rng(4);
    std::uniform_int_distribution<std::size_t> pick(0, n * n * n - 1);
    // The corners come first: black, full blue, full green with blue, and white. The last entry is
    // an inner node with different red, green and blue positions, which would expose swapped axes.
    std::vector<std::size_t> nodes{0, n - 1, n * n - 1, n * n * n - 1, n * n * 16 + n * 5 + 30};
    for (int i = 0; i < 300; ++i) nodes.push_back(pick(rng));
    for (std::size_t i : nodes) {
        const auto got = shared->sample(node(i));
        // On a node no neighbour should contribute, so the table's own values must return, apart
        // from float rounding in the position.
        for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(got[k], table->entries[i][k], 2e-5f) << "node " << i << " value " << k;
    }
}

}  // namespace
