// The network blocks and the neck beside numpy (tests/py/blocks_reference.py, float64, seeded
// weights in a weights file it writes), and which weight names each block asks for.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "python_session.h"
#include "reference_files.h"
#include "shared_tools.h"
#include "zorva/segment/neck.h"
#include "zorva/segment/nn.h"
#include "zorva/segment/weights.h"

namespace {

using namespace zorva::segment;
using zorva::tensor::Shape;
using zorva::tensor::Tensor;
using segment_test::input;
using segment_test::read_values;
using segment_test::relative_error;

// Compares the attention, MLP, normalisation, neck and position code with reference values, and
// pins the weight names and shapes the builders ask for. The Blocks suite runs its script once;
// its cases then read inputs through file, build blocks through view and measure relative_error
// against ref. The BlockNames cases need no script: NamesSource answers with zeros and records the
// requests, so only the loading is under test. Helpers checks small functions on values worked out
// by hand.
constexpr double TOLERANCE = 1e-5;

class Blocks : public segment_test::ReferenceModel<Blocks> {
protected:
    // gtest calls this once before the first case. The base is a template on the suite, so its
    // static folder and weight source belong to Blocks alone, and its TearDownTestSuite frees
    // them.
    static void SetUpTestSuite() { make("blocks_reference.py"); }
};

// The rows of (b, h, n, d) listed in `rows` along dimension 2.
std::vector<float> rows_of(const Tensor& t, const std::vector<std::uint32_t>& rows) {
    // The flat copy is indexed as (o · n + r) · d, with o counting heads across the batch. With n
    // = 5184 and d = 2, row 3 of the second head starts at (5184 + 3) · 2 = 10374. Each listed row
    // must be below n, as nothing here checks it, and the output keeps the order of `rows` within
    // each head.
    const std::vector<float> all = t.to_vec();
    const std::size_t outer = t.dim(0) * t.dim(1), n = t.dim(2), d = t.dim(3);
    std::vector<float> out;
    for (std::size_t o = 0; o < outer; ++o)
        for (const std::uint32_t r : rows) out.insert(out.end(), all.begin() + (o * n + r) * d, all.begin() + (o * n + r + 1) * d);
    return out;
}

// At the backbone's sizes: 5,184 tokens of one image go two heads at a time (8 chunks), nine
// windows of 576 all 16 heads in one chunk; both match numpy.
TEST_F(Blocks, SdpaAtTheBackbonesSizes) {
    // One head makes b · queries · keys scores: 5184 · 5184 = 26,873,856 here, so a chunk of two
    // holds 53,747,712. The nine windows make 9 · 576 · 576 = 2,985,984 per head, and all 16 heads
    // together 47,775,744, which still fits.
    EXPECT_EQ(nn::heads_per_chunk(1, 5184, 5184, 16), 2u);
    EXPECT_EQ(nn::heads_per_chunk(9, 576, 576, 16), 16u);
    EXPECT_EQ(nn::heads_per_chunk(1, 16384, 16384, 16), 1u);  // one head already beyond the bound
    // An empty batch has no scores at all, so there is nothing to divide the bound by; all the
    // heads go in one chunk.
    EXPECT_EQ(nn::heads_per_chunk(0, 5, 5, 3), 3u);
    struct Case {
        const char* name;
        std::size_t b, n;
    };
    for (const Case& c : {Case{"sdpa_global", 1, 5184}, Case{"sdpa_windows", 9, 576}}) {
        SCOPED_TRACE(c.name);
        const std::string n = c.name;
        // Batch, heads, tokens, head size. The scale passed below, 2 to the power −0.5, is 1/√2
        // for this head size of 2.
        const Shape shape{c.b, 16, c.n, 2};
        auto o = nn::sdpa(input(file(n + "_q.f32"), shape), input(file(n + "_k.f32"), shape),
                          input(file(n + "_v.f32"), shape), std::nullopt, std::pow(2.0, -0.5));
        ASSERT_TRUE(o) << o.error().text();
        ASSERT_EQ(o->shape(), shape);
        // The reference holds only the rows listed in the .rows file, so the same rows are cut
        // from the result first; comparing the full result would give infinity for the differing
        // count.
        const double err = relative_error(rows_of(*o, read_values<std::uint32_t>(file(n + ".rows"))), ref(n));
        EXPECT_LE(err, TOLERANCE);
        RecordProperty(n, segment_test::figure(err));
    }
}

// Per-head masks are cut with each chunk's heads, shared ones added whole; a bound of 130
// scores makes chunks of 2 of the 4 heads here, and any bound gives the same result.
TEST_F(Blocks, SdpaMasksOverChunks) {
    const Tensor q = input(file("small_q.f32"), {2, 4, 5, 3});
    const Tensor k = input(file("small_k.f32"), {2, 4, 6, 3});
    const Tensor v = input(file("small_v.f32"), {2, 4, 6, 3});
    const Tensor heads = input(file("small_mask_heads.f32"), {2, 4, 5, 6});
    const Tensor shared = input(file("small_mask_shared.f32"), {2, 1, 1, 6});
    // One head makes 2 · 5 · 6 = 60 scores, and 130 has room for two such heads but not three.
    EXPECT_EQ(nn::heads_per_chunk(2, 5, 6, 4, 130), 2u);
    // The bound of 130 cuts the four heads into two chunks and 60 into four, so a mask cut at the
    // wrong head shows up as a difference from the one reference all bounds share.
    for (const std::uint64_t limit : {std::uint64_t{130}, std::uint64_t{60}, nn::SCORE_LIMIT})
        for (const auto& [name, mask] : {std::pair{"small_heads", heads}, std::pair{"small_shared", shared}}) {
            SCOPED_TRACE(std::string(name) + " limit " + std::to_string(limit));
            auto o = nn::sdpa(q, k, v, mask, 0.3, limit);
            ASSERT_TRUE(o) << o.error().text();
            EXPECT_LE(relative_error(o->to_vec(), ref(name)), TOLERANCE);
        }
}

TEST_F(Blocks, AttentionAndMlpsMatchNumpy) {
    // Width 8 outside, 6 inside, split over 2 heads, hence the head size of 3. The string is the
    // weight name of the output projection, which differs between models.
    auto attn = nn::Attention::named(8, 6, 2, "o_proj", view("attn"));
    ASSERT_TRUE(attn) << attn.error().text();
    EXPECT_EQ(attn->head_dim(), 3u);
    // One flag per key: the last two of the seven keys are padding and must not contribute. The
    // same flags serve both items of the batch.
    std::vector<bool> real{true, true, true, true, true, false, false};
    auto o = attn->forward(input(file("attn_q.f32"), {2, 5, 8}), input(file("attn_k.f32"), {2, 7, 8}),
                           input(file("attn_v.f32"), {2, 7, 8}), *nn::padding_bias(real, {}));
    ASSERT_TRUE(o) << o.error().text();
    EXPECT_EQ(o->shape(), (Shape{2, 5, 8}));
    EXPECT_LE(relative_error(o->to_vec(), ref("attn")), TOLERANCE);

    const Tensor x = input(file("mlp_x.f32"), {3, 4, 6});
    // Both activations load the same weights, so the two references differ only through the
    // activation.
    for (const bool gelu : {true, false}) {
        auto mlp = nn::Mlp::create(6, 10, gelu, view("mlp"));
        ASSERT_TRUE(mlp) << mlp.error().text();
        auto y = mlp->forward(x);
        ASSERT_TRUE(y);
        EXPECT_LE(relative_error(y->to_vec(), ref(gelu ? "mlp_gelu" : "mlp_relu")), TOLERANCE) << gelu;
    }
    auto ff = nn::FeedForward::create(6, 5, 3, 3, true, view("ff"));
    ASSERT_TRUE(ff) << ff.error().text();
    EXPECT_LE(relative_error(ff->forward(x)->to_vec(), ref("ff")), TOLERANCE);
    auto dec = nn::DecoderMlp::create(6, 7, 2, 3, view("dec"));
    ASSERT_TRUE(dec) << dec.error().text();
    EXPECT_LE(relative_error(dec->forward(x)->to_vec(), ref("dec")), TOLERANCE);

    auto norm = nn::ln(6, view("norm"), 1e-6f);
    ASSERT_TRUE(norm);
    // The norm is 6 wide, which is the size of dimension 1 here and not of the last dimension.
    auto y = nn::ln_channels(input(file("norm_x.f32"), {2, 6, 3, 4}), *norm);
    ASSERT_TRUE(y);
    EXPECT_TRUE(y->is_contiguous());
    EXPECT_LE(relative_error(y->to_vec(), ref("norm")), TOLERANCE);
}

TEST_F(Blocks, NeckLevels) {
    const neck::Config scaled{8, 6, 4, 5};
    auto n = neck::Neck::create(view("neck"), scaled);
    ASSERT_TRUE(n) << n.error().text();
    const Tensor x = input(file("neck_x.f32"), {1, 8, 6, 6});
    // Asking for no levels is valid and gives an empty list, not an error.
    EXPECT_TRUE(n->forward(x, 0)->empty());
    // Five levels are asked for and four come back: the count is capped at what the neck has.
    auto maps = n->forward(x, 5);
    ASSERT_TRUE(maps) << maps.error().text();
    ASSERT_EQ(maps->size(), 4u);
    // From an input side of 6 the levels are 4, 2, 1 and ½ times as large.
    const std::size_t sides[] = {24, 12, 6, 3};
    for (std::size_t j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ((*maps)[j].shape(), (Shape{1, 5, sides[j], sides[j]}));
        EXPECT_LE(relative_error((*maps)[j].to_vec(), ref("neck_" + std::to_string(j))), TOLERANCE);
    }
    EXPECT_EQ(n->forward(x, 3)->size(), 3u);
}

TEST_F(Blocks, SineGrid) {
    auto g = nn::sine_grid(3, 5, 4, {});
    ASSERT_TRUE(g);
    EXPECT_EQ(g->shape(), (Shape{1, 8, 3, 5}));
    // Tighter than TOLERANCE: rounding to float alone costs up to about 6e-8 of a value, so little
    // beyond that rounding is allowed.
    EXPECT_LE(relative_error(g->to_vec(), ref("sine")), 1e-7);
}

// A weight source that answers any name it was given with zeros, and records what was asked.
class NamesSource final : public zorva::tensor::WeightSource {
public:
    explicit NamesSource(std::set<std::string> names) : names_(std::move(names)) {}
    bool contains_tensor(std::string_view name) const override { return names_.contains(std::string(name)); }
    std::expected<Tensor, zorva::tensor::Error> get(const Shape& shape, std::string_view name, zorva::tensor::Init,
                                                    zorva::tensor::DType, zorva::tensor::Device) const override {
        // Recorded before the name is checked, so a request that fails is listed too. If a name is
        // asked for twice, emplace keeps the first shape.
        asked.emplace(name, shape);
        if (!contains_tensor(name)) return std::unexpected(zorva::tensor::message("missing " + std::string(name)));
        // Zeros come in whatever shape was asked for, so a wrong shape does not fail here; it
        // shows when `asked` is compared.
        return Tensor::zeros(shape);
    }
    std::expected<Tensor, zorva::tensor::Error> get_unchecked(std::string_view name, zorva::tensor::DType,
                                                              zorva::tensor::Device) const override {
        // Fails even for known names, so a block that loads a weight without stating its shape
        // cannot be built from this source.
        return std::unexpected(zorva::tensor::message("unchecked " + std::string(name)));
    }
    // Mutable because get is const in the interface yet has to record.
    mutable std::map<std::string, Shape> asked;

private:
    std::set<std::string> names_;
};

std::set<std::string> linear_names(const std::vector<std::string>& layers) {
    std::set<std::string> out;
    for (const auto& l : layers) out.insert({l + ".weight", l + ".bias"});
    return out;
}

TEST(BlockNames, WhatEachBlockAsksFor) {
    struct Case {
        const char* what;
        std::function<bool(const zorva::tensor::WeightView&)> build;
        std::map<std::string, Shape> asked;
    };
    using V = const zorva::tensor::WeightView&;
    const Case cases[] = {
        {"feed-forward of 2 layers", [](V v) { return nn::FeedForward::create(4, 5, 3, 2, false, v).has_value(); },
         {{"b.proj_in.weight", {5, 4}}, {"b.proj_in.bias", {5}}, {"b.proj_out.weight", {3, 5}}, {"b.proj_out.bias", {3}}}},
        {"feed-forward of 3 layers", [](V v) { return nn::FeedForward::create(4, 5, 3, 3, false, v).has_value(); },
         {{"b.layers.0.weight", {5, 5}}, {"b.layers.0.bias", {5}}, {"b.proj_in.weight", {5, 4}}, {"b.proj_in.bias", {5}},
          {"b.proj_out.weight", {3, 5}}, {"b.proj_out.bias", {3}}}},
        {"decoder MLP of 3", [](V v) { return nn::DecoderMlp::create(4, 5, 3, 3, v).has_value(); },
         {{"b.layer1.weight", {5, 4}}, {"b.layer1.bias", {5}}, {"b.layer2.weight", {5, 5}}, {"b.layer2.bias", {5}},
          {"b.layer3.weight", {3, 5}}, {"b.layer3.bias", {3}}}},
        {"decoder MLP of 1", [](V v) { return nn::DecoderMlp::create(4, 5, 3, 1, v).has_value(); },
         {{"b.layer1.weight", {3, 4}}, {"b.layer1.bias", {3}}}},
        {"decoder MLP of 0", [](V v) { return nn::DecoderMlp::create(4, 5, 3, 0, v).has_value(); }, {}},
        {"attention", [](V v) { return nn::Attention::named(4, 6, 3, "out_proj", v).has_value(); },
         {{"b.q_proj.weight", {6, 4}}, {"b.q_proj.bias", {6}}, {"b.k_proj.weight", {6, 4}}, {"b.k_proj.bias", {6}},
          {"b.v_proj.weight", {6, 4}}, {"b.v_proj.bias", {6}}, {"b.out_proj.weight", {4, 6}}, {"b.out_proj.bias", {4}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<std::string> names;
        // The source knows exactly the expected names. A request for any other fails the build,
        // and an expected name that is not requested leaves the maps unequal, so both directions
        // are covered.
        for (const auto& [n, s] : c.asked) names.insert(n);
        // Held here as well as by the view, so that the record can be read after the build.
        auto source = std::make_shared<NamesSource>(names);
        EXPECT_TRUE(c.build(zorva::tensor::WeightView(source, zorva::tensor::DType::F32, {}).push("b")));
        EXPECT_EQ(source->asked, c.asked);
    }
    // With no layers the decoder MLP hands its input back.
    auto none = nn::DecoderMlp::create(4, 5, 3, 0, zorva::tensor::WeightView(std::make_shared<NamesSource>(std::set<std::string>{}), {}, {}));
    // The MLP was created for 3 outputs, yet with no layers the values come back at the input's
    // width of 4.
    const Tensor x = Tensor::full(2.5f, {2, 4});
    EXPECT_EQ(none->forward(x)->to_vec(), x.to_vec());
}

// Every level is built, so a file without level 3's weights fails although the callers never
// compute that level.
TEST(BlockNames, NeckNeedsEveryLevel) {
    std::set<std::string> names;
    for (int j = 0; j < 4; ++j) {
        const std::string p = "fpn_layers." + std::to_string(j) + ".";
        // Level 0 has weights at positions 0 and 2 of its scale layers and level 1 only at 0.
        // Levels 2 and 3 have just the two projections. A request for anything else would make the
        // first create below fail.
        if (j == 0) names.merge(linear_names({p + "scale_layers.0", p + "scale_layers.2"}));
        if (j == 1) names.merge(linear_names({p + "scale_layers.0"}));
        names.merge(linear_names({p + "proj1", p + "proj2"}));
    }
    auto all = std::make_shared<NamesSource>(names);
    EXPECT_TRUE(neck::Neck::create(zorva::tensor::WeightView(all, {}, {}), {8, 6, 4, 5}));
    std::erase_if(names, [](const std::string& n) { return n.starts_with("fpn_layers.3."); });
    auto lacking = std::make_shared<NamesSource>(names);
    auto n = neck::Neck::create(zorva::tensor::WeightView(lacking, {}, {}), {8, 6, 4, 5});
    ASSERT_FALSE(n);
    // The text is the one NamesSource::get made, passed up unchanged, and it names the first
    // weight of level 3 that was asked for.
    EXPECT_EQ(n.error().text(), "missing fpn_layers.3.proj1.weight");
}

TEST(Helpers, SmallCases) {
    // No tokens give a bias of width zero, not an error.
    EXPECT_EQ(nn::padding_bias({}, {})->shape(), (Shape{1, 1, 1, 0}));
    // The bias is added to the scores: 0 leaves a real token's score alone, and the lowest finite
    // float drives a padded one's softmax weight to zero without bringing in an infinity.
    EXPECT_EQ(nn::padding_bias({true, false}, {})->to_vec(),
              (std::vector<float>{0.0f, std::numeric_limits<float>::lowest()}));
    const auto inv = nn::inverse_sigmoid(*Tensor::from_vec({0.0f, 1.0f, -2.0f, 3.0f, 0.5f}, {5}))->to_vec();
    // Inputs outside 0 to 1 act as the nearer end, so −2 gives the same as 0 and 3 the same as 1.
    // At the ends 0.001 stands in for the zero in the ratio, which keeps the logarithm finite at
    // about ∓6.9.
    const float lo = std::log(0.001f / 1.0f), hi = std::log(1.0f / 0.001f);
    EXPECT_EQ(inv, (std::vector<float>{lo, hi, lo, hi, 0.0f}));
    // Centre minus and plus half the size: 0.5 ∓ 0.2/2 gives 0.4 and 0.6. The second box, centre
    // (1, 2) and size (4, 6), runs from (−1, −1) to (3, 5).
    auto boxes = nn::cxcywh_to_xyxy(*Tensor::from_vec({0.5f, 0.5f, 0.2f, 0.4f, 1, 2, 4, 6}, {2, 4}));
    ASSERT_TRUE(boxes);
    EXPECT_EQ(boxes->to_vec(), (std::vector<float>{0.4f, 0.3f, 0.6f, 0.7f, -1, -1, 3, 5}));
}

}  // namespace
