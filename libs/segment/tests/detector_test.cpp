// The text-prompted detector beside numpy (tests/py/detector_reference.py, float64, seeded
// weights of a scaled detector) stage by stage, its refusals, the box embeddings at hand-worked
// values, the feature sizes of the full grid, and the merge of candidates into one mask.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <variant>

#include "reference_files.h"
#include "zorva/segment/detector.h"
#include "zorva/segment/weights.h"

namespace {

using namespace zorva::segment;
using segment_test::input;
using segment_test::read_values;
using zorva::tensor::Shape;
using zorva::tensor::Tensor;

// The bound for each comparison with a reference file. Values worked out by hand further down use
// 1e-6 or exact equality instead.
constexpr double TOLERANCE = 1e-5;

// The sizes must fit the weights from the reference script and one another: the neck's first
// number is the backbone's 24 channels, its last the detector's width of 32. The tests below write
// out shapes that follow from them, so a change here has to be carried there.
detector::Config scaled_detector() {
    detector::Config c;
    c.width = 32;
    c.heads = 8;
    c.ffn = 64;
    c.encoder_layers = 2;
    c.decoder_layers = 2;
    c.text = clip::Config{.width = 16, .heads = 2, .mlp = 24, .layers = 2};
    c.neck = neck::Config{24, 12, 8, 32};
    return c;
}

struct Prompt {
    std::vector<std::uint32_t> ids;
    std::vector<bool> mask;
};

class Detector : public segment_test::ReferenceModel<Detector> {
protected:
    static void SetUpTestSuite() { make("detector_reference.py"); }

    // The configuration is a parameter so that a test can build a different detector from the same
    // weights, as the case without decoder layers does.
    static detector::Detector detector(const detector::Config& c = scaled_detector()) {
        auto d = detector::Detector::create(view("detector_model"), c);
        EXPECT_TRUE(d) << d.error().text();
        return std::move(*d);
    }
    // Each prompt file is 160 bytes: 32 ids of four bytes, then one mask byte per position
    // starting at byte 128. Any nonzero mask byte counts as real.
    static Prompt prompt(const std::string& name) {
        const auto raw = read_values<std::uint8_t>(file(name + ".ids"));
        Prompt p{std::vector<std::uint32_t>(32), std::vector<bool>(32)};
        std::memcpy(p.ids.data(), raw.data(), 32 * 4);
        for (std::size_t k = 0; k < 32; ++k) p.mask[k] = raw[32 * 4 + k] != 0;
        return p;
    }
    // One image with 24 channels on a 6 × 6 grid, which gives the 36 tokens expected of the
    // features.
    static Tensor backbone() { return input(file("backbone.f32"), {1, 24, 6, 6}); }

    static void expect_close(const std::string& name, const std::vector<float>& got, const std::string& ref_name) {
        // The class name is needed: this function hides the inherited one of the same name, and
        // the qualified call reaches the version that takes a tolerance.
        ReferenceModel::expect_close(name, got, ref_name, TOLERANCE);
    }
};

TEST_F(Detector, MatchesTheReferenceStageByStage) {
    // Each stage is fed what the previous one returned, not the reference's values, so rounding
    // adds up along the way as it does in a whole pass. The first comparison to fail points to the
    // stage where the values part.
    const detector::Detector d = detector();
    auto features = d.features(backbone());
    ASSERT_TRUE(features) << features.error().text();
    ASSERT_EQ(features->levels.size(), 3u);
    // The finest level comes first: the 6 × 6 grid enlarged four times, twice and not at all.
    const std::size_t sides[] = {24, 12, 6};
    for (std::size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(features->levels[j].shape(), (Shape{1, 32, sides[j], sides[j]}));
        expect_close("level_" + std::to_string(j), features->levels[j].to_vec(), "level_" + std::to_string(j));
    }
    EXPECT_EQ(features->size, 6u);
    EXPECT_EQ(features->src.shape(), (Shape{1, 36, 32}));
    expect_close("src", features->src.to_vec(), "src");
    expect_close("pos", features->pos.to_vec(), "pos");

    const Prompt p = prompt("prompt");
    auto text = d.text(p.ids, p.mask);
    ASSERT_TRUE(text) << text.error().text();
    EXPECT_EQ(text->features.shape(), (Shape{1, 32, 32}));
    expect_close("text", text->features.to_vec(), "text");
    const std::vector<float> key_bias = text->key_bias.to_vec();
    ASSERT_EQ(key_bias.size(), 32u);
    // One value per token, to be added to attention logits: 0 leaves a real token as it is, the
    // lowest float shuts a padded one out.
    for (std::size_t k = 0; k < 32; ++k)
        EXPECT_EQ(key_bias[k], p.mask[k] ? 0.0f : std::numeric_limits<float>::lowest()) << k;

    auto memory = d.encode(*features, *text);
    ASSERT_TRUE(memory) << memory.error().text();
    expect_close("memory", memory->to_vec(), "memory");

    // The sum of memory and positions is the same for both layers, so it is formed once here and
    // handed to each layer next to the plain memory.
    auto keys = zorva::tensor::add(*memory, features->pos);
    auto state = d.decoder_start();
    ASSERT_TRUE(keys && state);
    // The bound is the scaled decoder's layer count. Every round replaces the state, so layer 1
    // starts from the targets and boxes layer 0 left, and the state after the loop is the last
    // layer's.
    for (std::size_t i = 0; i < 2; ++i) {
        state = d.decoder_layer(i, *state, *features, *text, *memory, *keys);
        ASSERT_TRUE(state) << state.error().text();
        const std::string at = "dec" + std::to_string(i) + "_";
        // The 201 rows are one presence token followed by the 200 queries.
        EXPECT_EQ(state->targets.shape(), (Shape{1, 201, 32}));
        expect_close(at + "targets", state->targets.to_vec(), at + "targets");
        expect_close(at + "boxes", state->boxes.to_vec(), at + "boxes");
        expect_close(at + "states", state->states.to_vec(), at + "states");
        expect_close(at + "presence", state->presence.to_vec(), at + "presence");
    }

    auto scores = d.scores(*text, state->states);
    ASSERT_TRUE(scores) << scores.error().text();
    expect_close("scores", scores->to_vec(), "scores");
    auto pixels = d.pixel_decoder(*features, *text, *memory);
    ASSERT_TRUE(pixels) << pixels.error().text();
    EXPECT_EQ(pixels->shape(), (Shape{1, 32, 24, 24}));
    expect_close("pixels", pixels->to_vec(), "pixels");
    auto masks = d.mask_logits(*pixels, state->states);
    ASSERT_TRUE(masks) << masks.error().text();
    // The batch axis is gone: one mask for each query, at the size of the finest level.
    EXPECT_EQ(masks->shape(), (Shape{200, 24, 24}));
    expect_close("masks", masks->to_vec(), "masks");

    // The whole pass gives the stages' values; the reference's weights drive some score
    // logits beyond ±12, so the clamp is met.
    auto out = d.predict(*features, p.ids, p.mask);
    ASSERT_TRUE(out) << out.error().text();
    // Exact equality, unlike the comparisons with the reference: the whole pass has to give the
    // same floats as the stages called one by one.
    EXPECT_EQ(out->scores, scores->to_vec());
    EXPECT_EQ(out->masks.to_vec(), masks->to_vec());
    EXPECT_EQ(out->presence, state->presence.to_vec()[0]);
    ASSERT_EQ(out->boxes.size(), 200u);
    // The 200 boxes of four numbers are laid end to end into 800 floats, the flat form in which
    // the reference is compared.
    std::vector<float> corners;
    for (const auto& b : out->boxes) corners.insert(corners.end(), b.begin(), b.end());
    expect_close("boxes", corners, "boxes");
    // No score may lie beyond 12 in size, and at least one must sit exactly on it. Without the
    // second check the first would also pass on weights that never reach the limit.
    EXPECT_EQ(std::count_if(out->scores.begin(), out->scores.end(), [](float s) { return std::abs(s) > 12.0f; }), 0);
    EXPECT_GT(std::count_if(out->scores.begin(), out->scores.end(), [](float s) { return std::abs(s) == 12.0f; }), 0);
}

// An empty prompt conditions on its start and end tokens only; whatever the padded positions
// hold reaches no image token, query or pooled text.
TEST_F(Detector, EmptyPromptAndPadding) {
    const detector::Detector d = detector();
    auto features = d.features(backbone());
    ASSERT_TRUE(features);
    Prompt p = prompt("empty");
    auto out = d.predict(*features, p.ids, p.mask);
    ASSERT_TRUE(out) << out.error().text();
    expect_close("empty_scores", out->scores, "empty_scores");
    expect_close("empty_presence", {out->presence}, "empty_presence");
    expect_close("empty_masks", out->masks.to_vec(), "empty_masks");

    // Positions 0 and 1 hold the start and end tokens and keep their ids. Positions 2 to 31 get
    // ids from 126 to 503 while the mask still marks them as padding, so scores, presence, masks
    // and boxes must stay identical to the last bit.
    for (std::size_t k = 2; k < 32; ++k) p.ids[k] = std::uint32_t(100 + 13 * k);
    auto changed = d.predict(*features, p.ids, p.mask);
    ASSERT_TRUE(changed) << changed.error().text();
    EXPECT_EQ(changed->scores, out->scores);
    EXPECT_EQ(changed->presence, out->presence);
    EXPECT_EQ(changed->masks.to_vec(), out->masks.to_vec());
    for (std::size_t i = 0; i < 200; ++i) EXPECT_EQ(changed->boxes[i], out->boxes[i]) << i;
}

TEST_F(Detector, Refusals) {
    struct Case {
        const char* file;
        std::string text;
    };
    const Case cases[] = {
        // The third pair is never applied, yet its weights must be there.
        {"lacking_conv2.safetensors",
         "SAM 3 model: missing tensor `detector_model.mask_decoder.pixel_decoder.conv_layers.2.weight`"},
        {"half_queries.safetensors",
         "shape mismatch for detector_model.detr_decoder.query_embed.weight: expected [200, 32], got [100, 32]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Opening has to succeed, so that the refusal checked below comes from building the
        // detector and not from reading the file.
        auto w = weights::Weights::open(file(c.file));
        ASSERT_TRUE(w) << w.error().text();
        // The view starts at the root of the file and push adds the prefix, which is why both
        // expected messages give names beginning with detector_model.
        const zorva::tensor::WeightView root(std::make_shared<weights::Backend>(*w), zorva::tensor::DType::F32, {});
        auto d = detector::Detector::create(root.push("detector_model"), scaled_detector());
        ASSERT_FALSE(d);
        EXPECT_EQ(d.error().text(), c.text);
    }

    const detector::Detector d = detector();
    auto features = d.features(backbone());
    ASSERT_TRUE(features);
    const Prompt p = prompt("prompt");
    // A copy, because the intact features are needed again by the cases below.
    detector::Features two = *features;
    two.levels.pop_back();
    auto levels = d.predict(two, p.ids, p.mask);
    ASSERT_FALSE(levels);
    EXPECT_EQ(levels.error().text(), "SAM 3 model: detector levels");

    // A detector without decoder layers can be built; it is the prediction that refuses. The
    // helper's own check on creation would report a failure if that moved to construction.
    detector::Config no_decoder = scaled_detector();
    no_decoder.decoder_layers = 0;
    auto empty = detector(no_decoder).predict(*features, p.ids, p.mask);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().text(), "SAM 3 model: decoder has no layers");

    // Ids and mask are shortened together, so they agree with each other and only the length of 31
    // is wrong. The check is on the kind of error, not its wording.
    auto short_ids = d.predict(*features, std::vector<std::uint32_t>(p.ids.begin(), p.ids.end() - 1),
                               std::vector<bool>(p.mask.begin(), p.mask.end() - 1));
    ASSERT_FALSE(short_ids);
    EXPECT_TRUE(std::holds_alternative<Error::Tensor>(short_ids.error().kind())) << short_ids.error().text();
}

// A weight source of zeros in any shape asked for, except the tensors it is given.
class GivenWeights final : public zorva::tensor::WeightSource {
public:
    explicit GivenWeights(std::map<std::string, std::vector<float>> given = {}) : given_(std::move(given)) {}
    // Every name counts as present, so a lookup that first asks whether a tensor exists goes on to
    // get, which then supplies zeros.
    bool contains_tensor(std::string_view) const override { return true; }
    std::expected<Tensor, zorva::tensor::Error> get(const Shape& shape, std::string_view name, zorva::tensor::Init,
                                                    zorva::tensor::DType, zorva::tensor::Device) const override {
        // The map is keyed by std::string with the default ordering, which cannot look up a
        // string_view, hence the temporary string. A given name that nobody asks for goes
        // unnoticed and its tensor is read as zeros, so the names in the tests must match exactly.
        const auto it = given_.find(std::string(name));
        if (it == given_.end()) return Tensor::zeros(shape);
        return Tensor::from_vec(it->second, shape);
    }
    std::expected<Tensor, zorva::tensor::Error> get_unchecked(std::string_view name, zorva::tensor::DType,
                                                              zorva::tensor::Device) const override {
        // This call brings no shape, so there is nothing to size the zeros by; an error shows at
        // once if construction starts to load this way.
        return std::unexpected(zorva::tensor::message("unchecked " + std::string(name)));
    }

private:
    std::map<std::string, std::vector<float>> given_;
};

// Narrow channels, so the full 72 × 72 grid costs little.
detector::Config narrow_detector() {
    // With no layers in the text encoder, the encoder or the decoder, what remains is enough for
    // the feature and box bias tests. The head count keeps its default of 8, as the bias shapes
    // below show, so a width of 8 leaves one channel per head.
    detector::Config c;
    c.width = 8;
    c.ffn = 8;
    c.encoder_layers = 0;
    c.decoder_layers = 0;
    c.text = clip::Config{.width = 4, .heads = 1, .mlp = 4, .layers = 0};
    c.neck = neck::Config{4, 4, 4, 8};
    return c;
}

detector::Detector given_detector(std::map<std::string, std::vector<float>> given = {}) {
    // The view has no prefix here, so given names start directly at the detector's parts, such as
    // detr_decoder.
    auto d = detector::Detector::create(
        zorva::tensor::WeightView(std::make_shared<GivenWeights>(std::move(given)), zorva::tensor::DType::F32, {}),
        narrow_detector());
    EXPECT_TRUE(d) << d.error().text();
    return std::move(*d);
}

// The backbone's 72 × 72 grid gives levels of 288, 144 and 72 and 5,184 tokens.
TEST(DetectorShape, FeaturesOfTheFullGrid) {
    const detector::Detector d = given_detector();
    auto f = d.features(Tensor::zeros({1, 4, 72, 72}));
    ASSERT_TRUE(f) << f.error().text();
    ASSERT_EQ(f->levels.size(), 3u);
    EXPECT_EQ(f->levels[0].shape(), (Shape{1, 8, 288, 288}));
    EXPECT_EQ(f->levels[1].shape(), (Shape{1, 8, 144, 144}));
    EXPECT_EQ(f->levels[2].shape(), (Shape{1, 8, 72, 72}));
    EXPECT_EQ(f->src.shape(), (Shape{1, 5184, 8}));
    EXPECT_EQ(f->pos.shape(), (Shape{1, 5184, 8}));
    EXPECT_EQ(f->size, 72u);
    // Token y·72 + x holds the sine positions of row y and column x.
    const auto grid = nn::sine_grid(72, 72, 4, {});
    // The two layouts differ: the features hold 8 channels for each token, the grid 5,184
    // positions for each channel. The middle token, 5 · 72 + 17 = 377, has unlike row and column,
    // so swapped axes would show; the first and last tokens lie on the diagonal and would not
    // reveal it.
    const std::vector<float> pos = f->pos.to_vec(), g = grid->to_vec();
    for (const std::size_t token : {std::size_t{0}, std::size_t{5 * 72 + 17}, std::size_t{5183}})
        for (std::size_t c = 0; c < 8; ++c) EXPECT_EQ(pos[token * 8 + c], g[c * 5184 + token]) << token << "," << c;

    // 200 boxes of four numbers make the 800 values. What is checked is the shape: 8 heads, 201
    // targets and one key for each of the 5,184 tokens.
    auto boxes = Tensor::from_vec(std::vector<float>(800, 0.5f), {1, 200, 4});
    auto bias = d.rpb(*boxes, 72);
    ASSERT_TRUE(bias) << bias.error().text();
    EXPECT_EQ(bias->shape(), (Shape{1, 8, 201, 5184}));
}

// Heads 0 and 1 carry the scaled row offsets from y0 and y1, heads 2 and 3 the column offsets
// from x0 and x1: each embedding passes (d0, d1) through as relu(d) − relu(−d).
TEST(DetectorShape, BoxBiasAtAWorkedExample) {
    // Both matrices are stored row by row, one row per output. The first turns (d0, d1) into d0,
    // d1, −d0, −d1 and four zeros; after the relu the second subtracts entry 2 from 0 for one head
    // and entry 3 from 1 for the next. For d0 = −0.5 entries 0 and 2 are 0 and 0.5, giving −0.5
    // again. The remaining rows are zero, so this embedding adds nothing to other heads.
    const auto pass = [](std::size_t first_head) {
        std::vector<float> in(8 * 2, 0.0f), out(8 * 8, 0.0f);
        in[0 * 2 + 0] = 1, in[1 * 2 + 1] = 1, in[2 * 2 + 0] = -1, in[3 * 2 + 1] = -1;
        out[first_head * 8 + 0] = 1, out[first_head * 8 + 2] = -1;
        out[(first_head + 1) * 8 + 1] = 1, out[(first_head + 1) * 8 + 3] = -1;
        return std::pair{in, out};
    };
    const auto [yin, yout] = pass(0);
    const auto [xin, xout] = pass(2);
    const detector::Detector d = given_detector({{"detr_decoder.box_rpb_embed_y.layer1.weight", yin},
                                                 {"detr_decoder.box_rpb_embed_y.layer2.weight", yout},
                                                 {"detr_decoder.box_rpb_embed_x.layer1.weight", xin},
                                                 {"detr_decoder.box_rpb_embed_x.layer2.weight", xout}});
    // (cx, cy, w, h) = (0.5, 0.375, 0.5, 0.25): x0 = 0.25, x1 = 0.75, y0 = 0.25, y1 = 0.5.
    std::vector<float> one{0.5f, 0.375f, 0.5f, 0.25f}, all;
    // Every query gets the same box, so any target row but the first must show the same offsets.
    for (int q = 0; q < 200; ++q) all.insert(all.end(), one.begin(), one.end());
    auto bias = d.rpb(*Tensor::from_vec(all, {1, 200, 4}), 4);
    ASSERT_TRUE(bias) << bias.error().text();
    ASSERT_EQ(bias->shape(), (Shape{1, 8, 201, 16}));
    // Distances of 0.25, 0.5 and 0.75 become 2, 4 and 6 after the factor 8, and adding 1 gives the
    // logarithms of 3, 5 and 7. The line at 0 lies 0.75 before x1, hence −l7 as the first entry of
    // from_x1.
    const double ln8 = std::log(8.0), l3 = std::log(3.0) / ln8, l5 = std::log(5.0) / ln8, l7 = std::log(7.0) / ln8;
    // Grid lines 0, 0.25, 0.5, 0.75 less the edge, then sign(8d)·ln(|8d| + 1) ÷ ln 8.
    const double from_y0[] = {-l3, 0, l3, l5}, from_y1[] = {-l5, -l3, 0, l3};
    const double from_x0[] = {-l3, 0, l3, l5}, from_x1[] = {-l7, -l5, -l3, 0};
    const std::vector<float> v = bias->to_vec();
    // The flat index follows the shape: head first, then one of 201 targets, then one of 16 keys.
    const auto at = [&](std::size_t head, std::size_t target, std::size_t key) { return v[(head * 201 + target) * 16 + key]; };
    // Row 0 belongs to the presence token, which has no box, so its bias is zero in every head.
    for (std::size_t head = 0; head < 8; ++head)
        for (std::size_t key = 0; key < 16; ++key) EXPECT_EQ(at(head, 0, key), 0.0f) << "presence row, head " << head;
    // Query q sits in row q + 1, so rows 1 and 200 are the first and last queries and would show a
    // shift by one.
    for (const std::size_t target : {std::size_t{1}, std::size_t{117}, std::size_t{200}})
        for (std::size_t y = 0; y < 4; ++y)
            for (std::size_t x = 0; x < 4; ++x) {
                SCOPED_TRACE(std::to_string(target) + ": " + std::to_string(y) + "," + std::to_string(x));
                const std::size_t key = y * 4 + x;
                EXPECT_NEAR(at(0, target, key), from_y0[y], 1e-6);
                EXPECT_NEAR(at(1, target, key), from_y1[y], 1e-6);
                EXPECT_NEAR(at(2, target, key), from_x0[x], 1e-6);
                EXPECT_NEAR(at(3, target, key), from_x1[x], 1e-6);
                for (std::size_t head = 4; head < 8; ++head) EXPECT_EQ(at(head, target, key), 0.0f);
            }
    // A single box is refused: the bias is built for exactly 200 queries.
    EXPECT_FALSE(d.rpb(*Tensor::from_vec(one, {1, 1, 4}), 4));
}

TEST(DetectorShape, BoxSine) {
    // Frequencies with 4 per coordinate: 1, 1, 100, 100.
    const std::vector<float> box{0.25f, 0.5f, 0.125f, 1.0f};
    // Four values for each of four coordinates make 16. Left out, the last argument gives 512 in
    // the call further down, or 128 for each coordinate.
    auto e = detector::Detector::box_sine({}, *Tensor::from_vec(box, {1, 1, 4}), 4);
    ASSERT_TRUE(e) << e.error().text();
    ASSERT_EQ(e->shape(), (Shape{1, 1, 16}));
    const double two_pi = 6.283185307179586;
    std::vector<double> want;
    // The output starts with cy although the box starts with cx, so the first two inputs, 0.25 and
    // 0.5, appear swapped. All four numbers differ, so any other order would fail.
    for (const double c : {0.5, 0.25, 0.125, 1.0}) {  // cy, cx, w, h
        const double v = c * two_pi;
        want.insert(want.end(), {std::sin(v), std::cos(v), std::sin(v / 100), std::cos(v / 100)});
    }
    const std::vector<float> got = e->to_vec();
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << i;
    auto full = detector::Detector::box_sine({}, Tensor::zeros({1, 200, 4}));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->shape(), (Shape{1, 200, 512}));
    // Boxes must have four coordinates; three are refused.
    EXPECT_FALSE(detector::Detector::box_sine({}, Tensor::zeros({1, 200, 3})));
}

// Two pixels per mask.
detector::Output candidates(float presence, std::vector<float> scores, std::vector<float> masks) {
    // The masks must hold 2n values for n scores. The boxes are all zeros, since the merge is
    // judged by its mask and score alone.
    const std::size_t n = scores.size();
    return detector::Output{std::move(scores), std::vector<std::array<float, 4>>(n),
                            *Tensor::from_vec(std::move(masks), {n, 1, 2}), presence};
}

// The product of two sigmoids, computed in single precision because the test compares it with the
// merged score exactly. For logits 0 and 0 it is 0.5 · 0.5 = 0.25.
float gated(float presence, float score) { return 1.0f / (1.0f + std::exp(-presence)) * (1.0f / (1.0f + std::exp(-score))); }

TEST(DetectorMerge, Cases) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 200 candidates, mask i holding (i, −i), every score 12 but the last, −12.
    std::vector<float> many_scores(200, 12.0f), many_masks;
    // The weakest candidate carries the largest first pixel, 199. That value can reach the merged
    // mask only if this candidate is kept, which is how the case with a negative threshold proves
    // that all were.
    many_scores.back() = -12.0f;
    for (int i = 0; i < 200; ++i) many_masks.insert(many_masks.end(), {float(i), float(-i)});
    // An empty want means that no candidate passes. Otherwise it holds the largest logit at each
    // pixel among the kept masks, and the best gated score.
    struct Case {
        const char* what;
        detector::Output output;
        float threshold;
        std::optional<std::pair<std::vector<float>, float>> want;
    };
    // In the case of −1 and 2 the presence 3 gives about 0.953, so the scores come to about 0.70,
    // 0.94 and 0.000006. The third falls below 0.5 and its nines are left out; the other two unite
    // to max(−1, 2) = 2 and max(5, −3) = 5. The comparison with the threshold is strict, which is
    // why an equal score keeps nothing, and a NaN score fails it even at −1.
    const Case cases[] = {
        {"presence at its floor keeps nothing", candidates(-10.0f, many_scores, many_masks), 0.5f, std::nullopt},
        {"a negative threshold keeps all", candidates(0.0f, many_scores, many_masks), -0.5f,
         std::pair{std::vector<float>{199.0f, 0.0f}, gated(0.0f, 12.0f)}},
        {"logits -1 and 2 unite to 2", candidates(3.0f, {1.0f, 4.0f, -12.0f}, {-1.0f, 5.0f, 2.0f, -3.0f, 9.0f, 9.0f}),
         0.5f, std::pair{std::vector<float>{2.0f, 5.0f}, gated(3.0f, 4.0f)}},
        {"a NaN score is never kept", candidates(0.0f, {nan, 0.0f}, {7.0f, 7.0f, 1.0f, 1.0f}), -1.0f,
         std::pair{std::vector<float>{1.0f, 1.0f}, gated(0.0f, 0.0f)}},
        {"a number wins over NaN", candidates(0.0f, {1.0f, 2.0f}, {nan, 4.0f, 3.0f, nan}), 0.1f,
         std::pair{std::vector<float>{3.0f, 4.0f}, gated(0.0f, 2.0f)}},
        {"nothing passes a threshold equal to the best score", candidates(10.0f, {12.0f}, {1.0f, 1.0f}),
         gated(10.0f, 12.0f), std::nullopt},
        {"the clamped extremes stay below 1", candidates(10.0f, {12.0f, -12.0f}, {1.0f, 2.0f, 3.0f, -4.0f}), 0.99f,
         std::pair{std::vector<float>{1.0f, 2.0f}, gated(10.0f, 12.0f)}},
        {"no candidates", candidates(10.0f, {}, {}), -1.0f, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = detector::merge(c.output, c.threshold);
        // Both sides must agree on whether there is a result before either is read; where both are
        // empty the case ends here.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got) continue;
        EXPECT_EQ(got->first, c.want->first);
        EXPECT_EQ(got->second, c.want->second);
        // At the limits 10 and 12 the product is about 0.99995. Without such limits a logit of 17
        // would already round to exactly 1 in single precision.
        EXPECT_LT(got->second, 1.0f);
    }
}

}  // namespace
