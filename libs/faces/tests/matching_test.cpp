// Face matching: the dot product to the bit against numpy, ranking by person and the
// suggestion's threshold and margin.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "kernel_files.h"
#include "zorva/faces/matching/matching.h"

namespace {

using namespace zorva_faces_test;
namespace mt = zorva::faces::matching;
using mt::Ranked;
using mt::Reference;

// Holds the three matching functions to exact results, each with inputs of its own. cosine is
// compared bit for bit with values worked out by a Python script, whose rows give a length, an
// offset into one shared file of floats and the expected bits. rank gets embeddings built to have
// a chosen score. suggest gets ranked lists written by hand, so its cases do not depend on rank.
TEST(Matching, CosineIsTheSequentialSumToTheBit) {
    static const ScriptCases cases("../py/cosine_ref.py");
    const auto values = floats_file((cases.dir().path() / "pairs.f32").string());
    for (const auto& row : cases.rows()) {
        SCOPED_TRACE(row.dump());
        const std::size_t n = row["n"], at = row["offset"];
        // The two vectors lie back to back: with n = 128 and an offset of 1000, a covers 1000 to
        // 1127 and b covers 1128 to 1255.
        const std::span<const float> a(values.data() + at, n), b(values.data() + at + n, n);
        const auto got = mt::cosine(a, b);
        // Null bits mean that the pair has no score, and cosine must then return an empty result
        // instead of a number.
        if (row["bits"].is_null()) {
            EXPECT_FALSE(got.has_value());
        } else {
            ASSERT_TRUE(got.has_value());
            // Comparing bits also tells -0.0 from 0.0 and shows a change in the last digit, as
            // summing in another order can cause.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(*got), row["bits"].get<std::uint32_t>()) << *got;
        }
    }
}

TEST(Matching, CosineEdges) {
    const std::vector<float> a128(128, 0.1f), a512(512, 0.1f), zeros(128, 0.0f), unit{0.6f, 0.8f}, big{3e38f, 3e38f};
    EXPECT_FALSE(mt::cosine(a128, a512));
    EXPECT_FALSE(mt::cosine({}, {}));
    EXPECT_NEAR(*mt::cosine(unit, unit), 1.0f, 1e-6f);
    EXPECT_EQ(*mt::cosine(zeros, a128), 0.0f);
    // 3e38 squared is beyond the range of a float, so the sum is not finite and no score is
    // returned.
    EXPECT_FALSE(mt::cosine(big, big));
    const std::vector<float> nan{NAN, 1};
    EXPECT_FALSE(mt::cosine(nan, unit));
}

TEST(Matching, RanksPeople) {
    const std::vector<float> q{1, 0, 0};
    // An embedding whose dot product with q is s.
    std::vector<std::vector<float>> keep;
    // The 0.5 meets a zero in q and adds nothing: e(0.8f) scores 0.8 * 1 + 0.5 * 0 + 0 * 0 = 0.8.
    // The spans point into vectors owned by keep, which must therefore outlive the cases.
    auto e = [&](float s) -> std::span<const float> { return keep.emplace_back(std::vector<float>{s, 0.5f, 0}); };
    keep.reserve(64);
    const std::vector<float> wrong_length{1, 0};
    const std::vector<float> not_finite{NAN, 0, 0};
    const struct {
        const char* what;
        std::vector<Reference> refs;
        // Name, number of references that scored, and the mean of the two best scores: 0.9, 0.5
        // and 0.7 give a count of 3 and (0.9 + 0.7) / 2 = 0.8. Ties go by bytes, so "Bob" precedes
        // "anna".
        std::vector<Ranked> want;
    } cases[] = {
        {"one reference scores itself", {{"Anna", e(0.8f)}}, {{"Anna", 1, 0.8f}}},
        {"the two best of three", {{"Bo", e(0.9f)}, {"Bo", e(0.5f)}, {"Bo", e(0.7f)}}, {{"Bo", 3, (0.9f + 0.7f) / 2.0f}}},
        {"one person whatever the case, spelled as first met",
         {{"Anna", e(0.3f)}, {"ANNA", e(0.5f)}, {"anna", e(0.4f)}},
         {{"Anna", 3, (0.5f + 0.4f) / 2.0f}}},
        {"full lower-casing", {{"Élodie", e(0.6f)}, {"ÉLODIE", e(0.2f)}, {"élodie", e(0.4f)}}, {{"Élodie", 3, 0.5f}}},
        {"equal scores by name bytes", {{"anna", e(0.5f)}, {"Bob", e(0.5f)}, {"Cy", e(0.7f)}},
         {{"Cy", 1, 0.7f}, {"Bob", 1, 0.5f}, {"anna", 1, 0.5f}}},
        {"a prefix first", {{"Annabel", e(0.5f)}, {"Anna", e(0.5f)}}, {{"Anna", 1, 0.5f}, {"Annabel", 1, 0.5f}}},
        {"other lengths and non-finite scores left out",
         {{"Di", wrong_length}, {"Ed", not_finite}, {"Di", e(0.2f)}, {"Ed", e(-0.4f)}},
         {{"Di", 1, 0.2f}, {"Ed", 1, -0.4f}}},
        {"all left out", {{"Di", wrong_length}, {"Ed", not_finite}}, {}},
        {"the group starts at its first scoring reference", {{"fay", not_finite}, {"Fay", e(0.1f)}}, {{"Fay", 1, 0.1f}}},
        {"no references", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(mt::rank(q, c.refs), c.want) << c.what;
    const std::vector<Reference> some{{"Anna", e(0.8f)}};
    // An empty query matches the length of no reference here, so nobody is ranked.
    EXPECT_TRUE(mt::rank({}, some).empty());
}

TEST(Matching, SuggestsOnlyConfidentNames) {
    using mt::Suggestion;
    const struct {
        const char* what;
        std::vector<Ranked> ranked;
        // The threshold may be met exactly, and the margin is the least gap to the second entry:
        // 0.70 - 0.64 is enough for 0.06, 0.70 - 0.65 is not. NaN fails even at a threshold of -1.
        float threshold, margin;
        // Holds the name, the runner-up if there is one, and the score.
        std::optional<Suggestion> want;
    } cases[] = {
        {"empty", {}, -1.0f, 0.0f, std::nullopt},
        {"one entry at the threshold", {{"Anna", 1, 0.45f}}, 0.45f, 0.06f, Suggestion{"Anna", std::nullopt, 0.45f}},
        {"one entry below", {{"Anna", 1, 0.449f}}, 0.45f, 0.06f, std::nullopt},
        {"one entry NaN", {{"Anna", 1, NAN}}, -1.0f, 0.06f, std::nullopt},
        {"gap 0.05 misses the margin", {{"Anna", 1, 0.70f}, {"Bob", 1, 0.65f}}, 0.45f, 0.06f, std::nullopt},
        {"gap 0.06 meets it", {{"Anna", 1, 0.70f}, {"Bob", 1, 0.64f}}, 0.45f, 0.06f,
         Suggestion{"Anna", std::pair<std::string, float>{"Bob", 0.64f}, 0.70f}},
        {"first below the threshold", {{"Anna", 1, 0.40f}, {"Bob", 1, 0.1f}}, 0.45f, 0.06f, std::nullopt},
        {"the third plays no part", {{"Anna", 2, 0.9f}, {"Bob", 1, 0.5f}, {"Cy", 1, 0.89f}}, 0.45f, 0.06f,
         Suggestion{"Anna", std::pair<std::string, float>{"Bob", 0.5f}, 0.9f}},
    };
    for (const auto& c : cases) EXPECT_EQ(mt::suggest(c.ranked, c.threshold, c.margin), c.want) << c.what;
}

}  // namespace
