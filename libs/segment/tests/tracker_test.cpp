// The click tracker beside numpy (tests/py/tracker_reference.py, float64, seeded weights of a
// scaled tracker) stage by stage, the click and position encodings at hand-worked places, the
// feature levels it needs, and the choice among the candidate masks.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "reference_files.h"
#include "zorva/segment/tracker.h"

namespace {

using namespace zorva::segment;
using segment_test::input;
using zorva::tensor::Shape;
using zorva::tensor::Tensor;

// Checks a small tracker against stored reference values and hand-worked cases. The fixture builds
// the tracker from the reference weights and loads three feature levels. The stage test follows
// the path of a prediction: levels become features, clicks become sparse tokens, both are decoded
// to candidate masks with scores, and predict must agree with that decode. The other tests take
// single parts, namely the two-way blocks, the encodings, the number of levels and the choice of a
// mask. Results that come from the same arithmetic are compared exactly, the others within a
// tolerance.
constexpr double TOLERANCE = 1e-5;

// The grid must equal the side of the last feature level, 6 × 6 here. The input side is 14 times
// the grid (84 = 6 · 14), the same ratio as 1008 to 72 in the encoding test.
tracker::Config scaled_tracker() { return tracker::Config{.width = 32, .heads = 8, .mlp = 48, .grid = 6, .input = 84}; }

// Takes one token from a {1, tokens, width} tensor. If the index does not fit, it records a
// failure and returns an empty vector, so the caller's comparison fails too instead of reading a
// missing result.
std::vector<float> row(const Tensor& t, std::size_t index) {
    auto r = t.narrow(1, index, 1);
    EXPECT_TRUE(r);
    return r ? r->to_vec() : std::vector<float>{};
}

class Tracker : public segment_test::ReferenceModel<Tracker> {
protected:
    // Runs once before the first test of the suite, so the tests share one set of reference files.
    static void SetUpTestSuite() { make("tracker_reference.py"); }

    static tracker::Tracker tracker(const tracker::Config& c = scaled_tracker()) {
        auto t = tracker::Tracker::create(view("tracker_model"), c);
        EXPECT_TRUE(t) << t.error().text();
        return std::move(*t);
    }
    static std::vector<Tensor> levels() {
        // Finest level first, each side half of the one before. features() tells the levels apart
        // by their place in this list.
        return {input(file("level_0.f32"), {1, 32, 24, 24}), input(file("level_1.f32"), {1, 32, 12, 12}),
                input(file("level_2.f32"), {1, 32, 6, 6})};
    }
    static void expect_close(const std::string& name, const std::vector<float>& got) {
        ReferenceModel::expect_close(name, got, name, TOLERANCE);
    }
};

TEST_F(Tracker, MatchesTheReferenceStageByStage) {
    const tracker::Tracker t = tracker();
    expect_close("image_pe", t.image_pe().to_vec());
    const std::vector<Tensor> l = levels();
    auto f = t.features(l);
    ASSERT_TRUE(f) << f.error().text();
    // The finer levels come out with fewer channels: 32 / 8 = 4 at 24 × 24 and 32 / 4 = 8 at 12 ×
    // 12. The coarsest keeps all 32.
    EXPECT_EQ(f->finest.shape(), (Shape{1, 4, 24, 24}));
    EXPECT_EQ(f->middle.shape(), (Shape{1, 8, 12, 12}));
    expect_close("finest", f->finest.to_vec());
    expect_close("middle", f->middle.to_vec());
    // Equal base pointers mean that the embedding shares the storage of the last level and is not
    // a copy of it.
    EXPECT_EQ(f->embedding.base(), l[2].base());

    const std::vector<std::pair<std::string, std::vector<tracker::Click>>> sets = {
        {"one", {{0.3f, 0.6f, true}}},
        {"two", {{0.3f, 0.6f, true}, {0.8f, 0.1f, false}}},
    };
    for (const auto& [name, clicks] : sets) {
        SCOPED_TRACE(name);
        auto sparse = t.encode_clicks(clicks);
        ASSERT_TRUE(sparse) << sparse.error().text();
        // One row for each click and one closing row: one click gives 2 rows, two clicks give 3.
        EXPECT_EQ(sparse->shape(), (Shape{1, clicks.size() + 1, 32}));
        expect_close(name + "_sparse", sparse->to_vec());

        const std::vector<double> score = ref(name + "_score");
        auto decoded = t.decode(*f, *sparse);
        ASSERT_TRUE(decoded) << decoded.error().text();
        expect_close(name + "_masks", decoded->masks.to_vec());
        expect_close(name + "_iou", decoded->iou);
        expect_close(name + "_score", {decoded->object_score});

        // The last argument is true for the one-click set and false for the two-click set, so the
        // two sets cover both ways of choosing a mask.
        auto p = t.predict(*f, clicks, clicks.size() == 1);
        ASSERT_TRUE(p) << p.error().text();
        const std::size_t chosen = std::size_t(ref(name + "_chosen")[0]);
        // Exact equality holds because predict has to reach the same floats as the separate decode
        // above. Only the comparison with numpy needs a tolerance.
        EXPECT_EQ(p->iou, decoded->iou[chosen]);
        EXPECT_EQ(p->object_score, decoded->object_score);
        expect_close(name + "_logits", p->logits);
        RecordProperty("chosen_" + name, int(chosen));
    }
}

// The blocks' own outputs: the first replaces the queries by its self-attention, the second
// adds it to them with the tokens' positions.
TEST_F(Tracker, TwoWayBlocksMatchTheReference) {
    const tracker::Tracker t = tracker();
    const std::vector<Tensor> l = levels();
    auto f = t.features(l);
    ASSERT_TRUE(f);
    const std::vector<tracker::Click> clicks{{0.3f, 0.6f, true}, {0.8f, 0.1f, false}};
    auto sparse = t.encode_clicks(clicks);
    ASSERT_TRUE(sparse);
    // The decoder's first steps, as the decoder takes them.
    std::vector<float> tokens;
    // The order of the names is the order of the rows in the queries. The stored tokens give 6
    // rows and the two clicks 3 more, which makes the 9 rows of 32 below.
    for (const char* n : {"obj_score_token.weight", "iou_token.weight", "mask_tokens.weight"}) {
        auto w = view("tracker_model").push("mask_decoder").get_unchecked(n);
        ASSERT_TRUE(w);
        const auto v = w->to_vec();
        tokens.insert(tokens.end(), v.begin(), v.end());
    }
    const auto s = sparse->to_vec();
    tokens.insert(tokens.end(), s.begin(), s.end());
    auto queries = Tensor::from_vec(tokens, {1, 9, 32});
    auto no_mask = view("tracker_model").push("prompt_encoder").get({1, 32}, "no_mask_embed.weight");
    ASSERT_TRUE(queries && no_mask);
    // The {1, 32, 1, 1} shape adds one value per channel to all 36 cells of the embedding.
    auto src = zorva::tensor::add(f->embedding, *no_mask->reshape({1, 32, 1, 1}));
    ASSERT_TRUE(src);
    // Turns {1, 32, 6, 6} into {1, 36, 32}, one row per grid cell, so that the keys line up with
    // the rows of image_pe.
    Tensor keys = src->reshape({1, 32, 36})->transpose(1, 2)->contiguous();
    Tensor q = *queries;
    for (std::size_t i = 0; i < 2; ++i) {
        // q and keys move on from block to block, but the third argument stays the first queries,
        // since they serve as the tokens' positions. A fault in block 0 therefore shows in the
        // results of block 1 as well.
        auto out = t.blocks()[i].forward(q, keys, *queries, t.image_pe());
        ASSERT_TRUE(out) << out.error().text();
        expect_close("two_block" + std::to_string(i) + "_q", out->queries.to_vec());
        expect_close("two_block" + std::to_string(i) + "_k", out->keys.to_vec());
        q = out->queries;
        keys = out->keys;
    }
}

// At the model's grid and input side (the weights depend only on the width).
TEST_F(Tracker, ClickAndPositionEncodings) {
    tracker::Config full = scaled_tracker();
    full.grid = 72;
    full.input = 1008;
    const tracker::Tracker t = tracker(full);
    const tracker::Fourier& fourier = t.prompt_fourier();

    struct Case {
        float at, u;
    };
    // A click is scaled to pixels, moved by half a pixel and divided by the side again. At 1 this
    // gives 1008.5 / 1008, slightly above 1, so the encoding must not clamp.
    for (const Case c : {Case{0.0f, 0.5f / 1008.0f}, Case{1.0f, 1008.5f / 1008.0f}}) {
        SCOPED_TRACE(c.at);
        const tracker::Click click{c.at, c.at, false};
        auto s = t.encode_clicks({&click, 1});
        ASSERT_TRUE(s);
        std::vector<float> expected = fourier.encode(c.u, c.u);
        auto point = view("tracker_model").push("prompt_encoder").get({4, 32}, "point_embed.weight");
        ASSERT_TRUE(point);
        const std::vector<float> rows = point->to_vec();
        // Row 0 of the point embedding belongs to clicks with false, row 1 to those with true.
        for (std::size_t k = 0; k < 32; ++k) expected[k] += rows[k];
        EXPECT_EQ(row(*s, 0), expected);
    }

    const std::vector<tracker::Click> pair{{0.25f, 0.75f, true}, {0.25f, 0.75f, false}};
    auto s = t.encode_clicks(pair);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->shape(), (Shape{1, 3, 32}));
    auto not_a_point = view("tracker_model").push("prompt_encoder").get({1, 32}, "not_a_point_embed.weight");
    auto point = view("tracker_model").push("prompt_encoder").get({4, 32}, "point_embed.weight");
    ASSERT_TRUE(not_a_point && point);
    // The closing row is the stored vector alone, with no position added to it.
    EXPECT_EQ(row(*s, 2), not_a_point->to_vec());
    // Both clicks lie at the same place, so their position parts cancel and row 1 minus row 0 of
    // the embedding is left, up to float rounding.
    const std::vector<float> include = row(*s, 0), exclude = row(*s, 1), rows = point->to_vec();
    for (std::size_t k = 0; k < 32; ++k)
        EXPECT_NEAR(include[k] - exclude[k], rows[32 + k] - rows[k], 1e-6f) << k;

    EXPECT_EQ(t.image_pe().shape(), (Shape{1, 5184, 32}));
    auto matrix = tracker::read_vec(view("tracker_model"), "shared_image_embedding.positional_embedding", 32);
    ASSERT_TRUE(matrix) << matrix.error().text();
    // Token 73 is row 1, column 1 of the 72-wide grid (1 · 72 + 1), and its centre lies at 1.5 /
    // 72 on both axes.
    EXPECT_EQ(row(t.image_pe(), 73), (tracker::Fourier{*matrix}.encode(1.5f / 72.0f, 1.5f / 72.0f)));
}

TEST_F(Tracker, NeedsThreeFeatureLevels) {
    const tracker::Tracker t = tracker();
    std::vector<Tensor> l = levels();
    auto three = t.features(l);
    // A fourth level must change nothing: the embedding still comes from the third level, not from
    // the last one in the list.
    l.push_back(Tensor::zeros({1, 32, 3, 3}));
    auto four = t.features(l);
    ASSERT_TRUE(three && four);
    EXPECT_EQ(four->finest.to_vec(), three->finest.to_vec());
    EXPECT_EQ(four->embedding.base(), three->embedding.base());
    l.resize(2);
    auto two = t.features(l);
    ASSERT_FALSE(two);
    EXPECT_EQ(two.error().text(), "SAM 3 model: tracker needs three feature levels");

    // The weights are 32 wide, so creation has to fail on a tensor's shape. Only the tensor's name
    // is looked for, which leaves the rest of the message free.
    auto wrong = tracker::Tracker::create(view("tracker_model"), tracker::Config{.width = 64});
    ASSERT_FALSE(wrong);
    EXPECT_NE(wrong.error().text().find("shared_image_embedding.positional_embedding"), std::string::npos)
        << wrong.error().text();
}

// With multimask, candidate 0 is out of the running even when its score is the highest, as in the
// first case. Without it, candidate 0 is kept while its mask is stable, and otherwise the best of
// the rest is taken. A NaN score never wins: with NaN at 1, the choice falls to 3 with 0.3.
TEST(TrackerChoice, PicksAmongTheCandidates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> above(1000, 0.5f), below(1000, -0.5f);
    std::vector<float> unstable(1000, 0.0f);
    // 900 values are clearly positive and 100 stay at 0, close to the edge of the mask. That is
    // enough to count as unstable, so the last case turns to candidate 2 with 0.7.
    std::fill(unstable.begin(), unstable.begin() + 900, 0.5f);
    struct Case {
        std::vector<float> iou;
        const std::vector<float>* mask0;
        bool multimask;
        std::size_t chosen;
    };
    const Case cases[] = {
        {{0.9f, 0.5f, 0.7f, 0.7f}, &above, true, 3},   // 2 beats 1, 3 ties with 2: the later wins
        {{0.1f, 0.8f, 0.8f, 0.6f}, &above, true, 2},   // 1 and 2 tie
        {{0.1f, 0.9f, 0.2f, 0.3f}, &above, true, 1},
        {{0.1f, nan, 0.2f, 0.3f}, &above, true, 3},
        {{0.9f, 0.5f, 0.7f, 0.6f}, &above, false, 0},  // stable
        {{0.9f, 0.5f, 0.7f, 0.6f}, &below, false, 0},  // nothing above −0.05
        {{0.9f, 0.5f, 0.7f, 0.6f}, &unstable, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.iou) + (c.multimask ? " multimask" : " single"));
        EXPECT_EQ(tracker::choose(c.iou, *c.mask0, c.multimask), c.chosen);
    }
}

}  // namespace
