// The text encoder beside numpy (tests/py/clip_reference.py, float64, seeded weights of a
// scaled encoder with the full token table), its causal bias, and what padding may change.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <variant>

#include "reference_files.h"
#include "zorva/segment/clip.h"

namespace {

using namespace zorva::segment;
using segment_test::relative_error;

// A relative error, so one bound serves outputs of different magnitude. It leaves room for
// single-precision rounding beside float64.
constexpr double TOLERANCE = 1e-5;
// These sizes must agree with the weights the reference script writes. The width of 16 is also
// written out below, in the expected shape and in the slice over real positions, so a new width
// has to change there too.
const clip::Config SCALED{.width = 16, .heads = 2, .mlp = 24, .layers = 2};

class TextEncoder : public segment_test::ReferenceModel<TextEncoder> {
protected:
    static void SetUpTestSuite() { make("clip_reference.py"); }

    static clip::TextEncoder encoder() {
        auto e = clip::TextEncoder::create(view("text"), SCALED);
        EXPECT_TRUE(e) << e.error().text();
        return std::move(*e);
    }

    // The file holds 32 ids of four bytes each in the machine's own byte order, then 32 mask
    // bytes, 160 in all. The mask of position k is therefore byte 128 + k, and any nonzero byte
    // marks a real token.
    static std::pair<std::vector<std::uint32_t>, std::vector<bool>> prompt() {
        const auto raw = segment_test::read_values<std::uint8_t>(file("clip.ids"));
        std::vector<std::uint32_t> ids(32);
        std::memcpy(ids.data(), raw.data(), 32 * 4);
        std::vector<bool> mask(32);
        for (std::size_t k = 0; k < 32; ++k) mask[k] = raw[32 * 4 + k] != 0;
        return {ids, mask};
    }
};

TEST_F(TextEncoder, MatchesTheReference) {
    const auto [ids, mask] = prompt();
    auto out = encoder().forward(ids, mask);
    ASSERT_TRUE(out) << out.error().text();
    EXPECT_EQ(out->shape(), (zorva::tensor::Shape{1, 32, 16}));
    const double err = relative_error(out->to_vec(), ref("clip"));
    RecordProperty("max_relative_error", segment_test::figure(err));
    EXPECT_LT(err, TOLERANCE);
}

TEST_F(TextEncoder, PaddedIdsDoNotReachRealPositions) {
    const clip::TextEncoder e = encoder();
    auto [ids, mask] = prompt();
    auto before = e.forward(ids, mask);
    // Only positions the mask hides get a new id. The mask itself stays as it was, so a difference
    // in the real rows could come only from a padded id.
    for (std::size_t k = 0; k < ids.size(); ++k)
        if (!mask[k]) ids[k] = std::uint32_t(1000 + 37 * k);
    auto after = e.forward(ids, mask);
    ASSERT_TRUE(before && after);
    const std::vector<float> a = before->to_vec(), b = after->to_vec();
    // The count serves as the length of a prefix, which holds because the real tokens precede the
    // padding. The two prefixes are compared exactly, with no tolerance.
    const std::size_t real = std::size_t(std::count(mask.begin(), mask.end(), true));
    EXPECT_EQ(std::vector<float>(a.begin(), a.begin() + real * 16), std::vector<float>(b.begin(), b.begin() + real * 16));
    EXPECT_NE(a, b);  // the padded positions themselves do change
}

TEST_F(TextEncoder, RefusesOtherLengths) {
    const clip::TextEncoder e = encoder();
    auto [ids, mask] = prompt();
    // Both vectors lose an element, so the 31 ids still match their mask and it is the length
    // itself that is refused. The last case below has 32 ids beside 31 mask entries.
    ids.pop_back();
    mask.pop_back();
    auto short_text = e.forward(ids, mask);
    ASSERT_FALSE(short_text);
    EXPECT_TRUE(std::holds_alternative<Error::Tensor>(short_text.error().kind())) << short_text.error().text();
    EXPECT_FALSE(e.forward({}, {}));
    EXPECT_FALSE(e.forward(std::vector<std::uint32_t>(32, 1), std::vector<bool>(31, true)));
}

TEST_F(TextEncoder, ConstructionNamesTheMissingWeight) {
    // The weights hold two layers, numbered 0 and 1. Asking for three makes layer 2 the first that
    // cannot be found.
    auto e = clip::TextEncoder::create(view("text"), clip::Config{.width = 16, .heads = 2, .mlp = 24, .layers = 3});
    ASSERT_FALSE(e);
    EXPECT_NE(e.error().text().find("text.encoder.layers.2.layer_norm1.weight"), std::string::npos) << e.error().text();
}

TEST(TextEncoderBias, HidesLaterAndPaddedKeys) {
    // The most negative finite float; min() would be the smallest positive normal value.
    const float hidden = std::numeric_limits<float>::lowest();
    const std::vector<bool> empty_text = [] {
        std::vector<bool> m(32, false);
        m[0] = m[1] = true;
        return m;
    }();
    const std::vector<float> bias = clip::causal_bias(empty_text);
    ASSERT_EQ(bias.size(), 32u * 32u);
    // Row i is the position that looks, column j the one looked at. Row 0 sees only key 0, while
    // row 5 sees keys 0 and 1, since the rest of its past is padding.
    for (std::size_t i = 0; i < 32; ++i)
        for (std::size_t j = 0; j < 32; ++j)
            EXPECT_EQ(bias[i * 32 + j], (j <= std::min<std::size_t>(i, 1)) ? 0.0f : hidden) << i << "," << j;

    // The side follows the mask's length, here 3. Key 1 is padded and hidden even from its own
    // row, so row 1 sees key 0 alone.
    EXPECT_EQ(clip::causal_bias({true, false, true}),
              (std::vector<float>{0, hidden, hidden, 0, hidden, hidden, 0, hidden, 0}));
}

}  // namespace
