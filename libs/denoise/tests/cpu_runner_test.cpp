// The processor runner of an installed model: loading and its refusals, the working memory of
// a tile, the synthetic tiles pinned value for value, and the self-test on networks of set
// weights whose answers are known.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../src/cpu/texts.h"
#include "cpu_nets.h"
#include "zorva/denoise/cpu/cpu_runner.h"

namespace cpu_runner_test {

using namespace zorva::denoise;
namespace manifest = zorva::denoise_core::manifest;
namespace fs = std::filesystem;
using cpu::CpuRunner;
using cpu_nets::generated;

// A description that passes validation, so a test can spoil one field and know which one is
// refused. The default gain is empty, which leaves the scale check out of the self-test.
manifest::DenoiserManifest description(manifest::Gain gain = {}) {
    manifest::DenoiserManifest m;
    m.id = "test-model";
    m.name = "Test model";
    m.version = "1";
    m.tile = 64;
    m.overlap = 16;
    m.gain = gain;
    return m;
}

CpuRunner loaded(const std::string& file, manifest::Gain gain = {}) {
    auto r = CpuRunner::load(generated() / file, description(gain));
    if (!r) ADD_FAILURE() << file << ": " << r.error().message();
    return std::move(*r);
}

// Each refused case has one thing wrong, and the last case shows that the same description and
// network load when nothing is.
TEST(CpuRunner, LoadRefusesWithTheFirstFailingStepsReason) {
    zorva_test::TempDir dir;
    zorva_test::write_text(dir / "junk.onnx", "\x08\x07 not a model");
    manifest::DenoiserManifest small_tile = description();
    // 40 is below 64 and no multiple of 16. It is paired with a network that loads, so the refusal
    // can come only from the description.
    small_tile.tile = 40;
    const std::string L = "the model could not be loaded: ";
    struct Case {
        const char* what;
        fs::path file;
        manifest::DenoiserManifest m;
        std::string outcome;
    };
    const Case cases[] = {
        {"a description whose tile is too small", generated() / "average.onnx", small_tile,
         L + "`tile` is not valid: must be a multiple of 16 from 64 to 2048"},
        {"no file", dir / "missing.onnx", description(), L + "not a valid network: "},
        {"not a model", dir / "junk.onnx", description(), L + "not a valid network: "},
        {"outside the tile contract", generated() / "flat.onnx", description(),
         L + "not a valid network: the tile or Bayer-to-RGB contract does not fit the network"},
        {"a model that fits", generated() / "average.onnx", description(), "loaded"},
    };
    for (const Case& c : cases) {
        auto r = CpuRunner::load(c.file, c.m);
        const std::string outcome = r ? "loaded" : r.error().message();
        // Compared as a beginning, because for a missing or unreadable file the reader's own
        // reason follows the fixed words.
        EXPECT_TRUE(outcome.starts_with(c.outcome)) << c.what << ": " << outcome;
        if (!r) EXPECT_EQ(r.error().variant(), zorva::denoise_core::run::Error::Variant::Load) << c.what;
    }
}

TEST(CpuRunner, RunsAsItsNetworkRunnerAndCountsTheWorkingMemoryOfATile) {
    const CpuRunner runner = loaded("average.onnx");
    EXPECT_GE(runner.load_ms(), 0.0);
    // 4 × 64² in, 12 × 64² out, then 3 × 128² into the input's buffer; im2col 4 × 9 × 256,
    // product 12 × 256.
    EXPECT_EQ(runner.runner().plan().buffers, (std::vector<std::size_t>{49152, 49152}));
    // Four bytes per float: 110592 floats make 442368 bytes. The first buffer starts with the
    // tile's 16384 floats but is sized for the 49152 of the final image.
    EXPECT_EQ(runner.bytes_per_tile(), 4u * (49152 + 49152 + 9216 + 3072));

    const std::vector<float> tile = cpu::check_tile(64);
    // Exact equality, since both calls go through the same network and the wrapper must not change
    // a value.
    EXPECT_EQ(runner.run(tile), runner.runner().run(tile));
    auto refused = runner.run(std::span(tile).first(100));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "the tile has the wrong size or non-finite values");
}

// Pins a few samples as exact floats, so a change in how the tiles are made shows up here even if
// it is too small to alter a self-test verdict.
TEST(SyntheticTiles, AreTheSameOnEveryCallWithTheirValuesPinned) {
    struct Case {
        std::size_t n;
        // The offset into the check tile where four samples are compared. The noisy samples are
        // compared from the start of their tile, and an empty list skips them. Offset 4168 for
        // side 64 is plane 1, row 1, column 8.
        std::size_t at;
        std::vector<float> check, noisy;
    };
    const Case cases[] = {
        {1, 0, {0, 0, 0, 0}, {0.110960789f, 0.147843063f, 0.0978880301f, 0.131474108f}},
        // The first column past the dark corner, and the second row of the second plane.
        {64, 8, {0.109566435f, 0.0576991439f, 0.0348072313f, 0.166699365f}, {}},
        {64, 64 * 64 + 64 + 8, {0.0595111996f, 0.045647122f, 0.07062383f, 0.0979356095f}, {}},
        {64, 0, {0, 0, 0, 0}, {0.110960789f, 0.150186822f, 0.102575533f, 0.138505355f}},
        {2048, 256, {0.0464650057f, 0.0450667888f, 0.0512225293f, 0.0856068879f},
         {0.110960789f, 0.147916302f, 0.098034516f, 0.131693825f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("side " + std::to_string(c.n) + " at " + std::to_string(c.at));
        const std::vector<float> check = cpu::check_tile(c.n);
        ASSERT_EQ(check.size(), 4 * c.n * c.n);
        EXPECT_EQ(std::vector<float>(check.begin() + c.at, check.begin() + c.at + 4), c.check);
        // The last sample is the far corner of the fourth plane. With side 1 it is also the first
        // sample, which lies in the dark corner, hence 0.
        EXPECT_EQ(check.back(), c.n == 1 ? 0.0f : 1.0f) << "the clipped corner";
        const cpu::TestTile test = cpu::test_tile(c.n);
        ASSERT_EQ(test.noisy.size(), 4 * c.n * c.n);
        // The clean tile has one value per position, the noisy one four planes.
        ASSERT_EQ(test.clean.size(), c.n * c.n);
        EXPECT_EQ(test.clean[0], 0.12f);
        if (!c.noisy.empty()) EXPECT_EQ(std::vector<float>(test.noisy.begin(), test.noisy.begin() + 4), c.noisy);
        if (c.n < 2048) {  // a tile of 2048 takes a good part of a second
            EXPECT_EQ(cpu::check_tile(c.n), check);
            EXPECT_EQ(cpu::test_tile(c.n).noisy, test.noisy);
        }
    }
    EXPECT_FLOAT_EQ(cpu::test_tile(64).clean[1], 0.122343749f);
    // The sizes just outside 1 to 2048 give empty vectors, not an error.
    for (const std::size_t n : {0u, 2049u}) {
        EXPECT_TRUE(cpu::check_tile(n).empty()) << n;
        EXPECT_TRUE(cpu::test_tile(n).noisy.empty()) << n;
        EXPECT_TRUE(cpu::test_tile(n).clean.empty()) << n;
    }
}

// Joins a check's name and verdict into one text, so a single comparison covers both and a
// mismatch prints readably.
std::vector<std::string> names(const cpu::SelfTest& t) {
    std::vector<std::string> out;
    for (const auto& [name, passed] : t.checks) out.push_back(name + (passed ? " | passed" : " | failed"));
    return out;
}

// Runs the self-test on networks whose scale and noise behaviour are known. A gain in the
// description adds the scale check before the noise check, so a finished run lists three checks
// without one and four with it. The runaway network stops at a single failed check.
TEST(CpuRunner, SelfTestMeasuresKnownNetworks) {
    const manifest::Gain none;
    const manifest::Gain tight = manifest::MatchMean{1.0f, 0.02f};
    // 49152 is 12 × 64², the same count as three colours at 128 × 128.
    const std::string RUNS = "gives 49152 finite numbers per tile | passed";
    const std::string SAME = "gives the same answer for the same tile | passed";
    // The measured figures vary in their last digits, so these two are regular expressions: the
    // fixed words are escaped and the digits left open.
    const std::string NOISE = R"(takes noise down \(from 0\.\d{4} to 0\.\d{4}\) \| )";
    const std::string SCALE = R"(its scale is the 1\.000e0 the description says \(found )";
    struct Case {
        const char* file;
        manifest::Gain gain;
        double scale;  // within 0.01
        std::vector<std::string> checks;  // the first two as they are, the rest patterns
        bool ok;
    };
    const Case cases[] = {
        // Every colour copied from its own sites: the level is kept, the noise too.
        {"nearest.onnx", none, 1.0, {RUNS, SAME, NOISE + "failed"}, false},
        {"average.onnx", none, 0.98, {RUNS, SAME, NOISE + "passed"}, true},
        {"average.onnx", tight, 0.98, {RUNS, SAME, SCALE + R"(9\.8\d\de-1\) \| passed)", NOISE + "passed"}, true},
        // nominal 1 with deviation 0.02 allows 0.8 to 1.2
        {"scaled-0.79.onnx", tight, 0.79, {RUNS, SAME, SCALE + R"(7\.9\d\de-1\) \| failed)", NOISE + "passed"}, false},
        {"scaled-0.81.onnx", tight, 0.81, {RUNS, SAME, SCALE + R"(8\.1\d\de-1\) \| passed)", NOISE + "passed"}, true},
        {"scaled-1.19.onnx", tight, 1.19, {RUNS, SAME, SCALE + R"(1\.19\de0\) \| passed)", NOISE + "passed"}, true},
        {"scaled-1.21.onnx", tight, 1.21, {RUNS, SAME, SCALE + R"(1\.21\de0\) \| failed)", NOISE + "passed"}, false},
        {"runaway.onnx", tight, 0.0,
         {"runs: the model could not run: not a valid network: the model produced non-finite values | failed"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + std::string(c.gain ? " with a matched mean" : ""));
        const CpuRunner runner = loaded(c.file, c.gain);
        const cpu::SelfTest t = runner.self_test();
        const std::vector<std::string> got = names(t);
        ASSERT_EQ(got.size(), c.checks.size()) << testing::PrintToString(got);
        for (std::size_t k = 0; k < got.size(); ++k) {
            // The first two checks carry no measured number and are compared as plain text. So is
            // the lone failure of the runaway network, whose text is not written as a pattern.
            if (k < 2 || got.size() == 1) {
                EXPECT_EQ(got[k], c.checks[k]);
            } else {
                EXPECT_TRUE(std::regex_match(got[k], std::regex(c.checks[k]))) << got[k];
            }
        }
        // The measured scale is reported even without a gain to compare it with, as the first two
        // cases show.
        EXPECT_NEAR(t.scale, c.scale, 0.01);
        EXPECT_EQ(t.ok, c.ok);
        EXPECT_EQ(t.load_ms, runner.load_ms());
        EXPECT_GT(t.tile_ms, 0.0) << "both runs are timed, failed or not";
        // The output of a 64 tile is 128 × 128 = 16384 pixels, or 0.016384 million.
        EXPECT_DOUBLE_EQ(t.tile_megapixels, 0.016384);
    }
}

TEST(CpuRunner, SelfTestValueHasItsSixKeys) {
    // The numbers all differ, so two fields swapped in the conversion would change the text.
    const cpu::SelfTest t{false, 12.5, 3.25, 0.016384, 0.5, {{"runs: broken", false}}};
    const nlohmann::json v = cpu::to_value(t);
    // nlohmann's default object sorts its keys, so the whole text can be compared whatever order
    // they were added in.
    EXPECT_EQ(v.dump(), R"({"checks":[["runs: broken",false]],"loadMs":12.5,"ok":false,"scale":0.5,)"
                        R"("tileMegapixels":0.016384,"tileMs":3.25})");
}

// The exponent has no plus sign and no padding, unlike printf's e+00. 12345 lies exactly between
// 1.234e4 and 1.235e4 and goes to the even digit. 9.9996 rounds up to 10.000, so the carry must
// reach the exponent and give 1.000e1.
TEST(CpuRunner, ExponentTextsHaveThreeDecimalsAndABareExponent) {
    const std::pair<double, const char*> cases[] = {
        {1.0, "1.000e0"}, {0.98765, "9.877e-1"}, {0.9876, "9.876e-1"}, {0.0, "0.000e0"},
        {12345.0, "1.234e4"}, {1.5e-12, "1.500e-12"}, {-2.0, "-2.000e0"}, {9.9996, "1.000e1"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(cpu::exponent3(value), text) << value;
}

}  // namespace cpu_runner_test
