// The model built at its full size without its weights: a recording source answers every
// request with a broadcast tensor of the asked shape, and the names and shapes asked for, in
// the order asked, are those of the networks' weight tables.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "zorva/segment/sam3.h"

namespace {

using namespace zorva::segment;
using zorva::tensor::Shape;
using zorva::tensor::Tensor;
using Names = std::vector<std::pair<std::string, Shape>>;

// Builds the full-size model over a source that invents its weights, and compares the log of
// requests with lists written out by hand. Recording appends each request to `asked`, while
// backbone(), detector_and_text() and tracker_neck_and_tracker() assemble the wanted lists with
// Table's helpers. The test goes through three stages, backbone, detector, tracker, and empties
// the log between them, so a list holds just what its own stage asks for. Order counts as much as
// content: a weight asked for earlier or later than listed fails the test.
class Recording final : public zorva::tensor::WeightSource {
public:
    // Answers yes to every name, so code that probes for a weight before asking finds it present.
    bool contains_tensor(std::string_view) const override { return true; }
    std::expected<Tensor, zorva::tensor::Error> get(const Shape& shape, std::string_view name, zorva::tensor::Init,
                                                    zorva::tensor::DType, zorva::tensor::Device device) const override {
        asked.emplace_back(std::string(name), shape);
        // One value stretched to the asked shape is enough, because the test looks at names and
        // shapes and never at results.
        return Tensor::full(0.01f, {1}, device).broadcast_as(shape);
    }
    std::expected<Tensor, zorva::tensor::Error> get_unchecked(std::string_view name, zorva::tensor::DType,
                                                              zorva::tensor::Device) const override {
        // A request without a shape is logged with an empty one, which no table entry has, and is
        // then refused. It therefore shows up as a failed build or as a mismatch in the log.
        asked.emplace_back(std::string(name), Shape{});
        return std::unexpected(zorva::tensor::Error("no shape asked for " + std::string(name)));
    }
    // Mutable because the source's methods are const. The test keeps its own pointer to the
    // source, and reads and clears this list between stages.
    mutable Names asked;
};

// The weight tables, block by block, in the order the networks are built.
struct Table {
    Names names;
    void t(const std::string& name, Shape shape) { names.emplace_back(name, std::move(shape)); }
    // The weight's shape has the output width first: `text_projection`, from 1024 to 256, is
    // listed as {256, 1024} with a bias of {256}.
    void linear(const std::string& p, std::size_t in, std::size_t out) {
        t(p + ".weight", {out, in});
        t(p + ".bias", {out});
    }
    void norm(const std::string& p, std::size_t width) {
        t(p + ".weight", {width});
        t(p + ".bias", {width});
    }
    // Output channels come first here too: `conv_s0`, from 256 to 32 with k = 1, gives {32, 256,
    // 1, 1}.
    void conv(const std::string& p, std::size_t in, std::size_t out, std::size_t k) {
        t(p + ".weight", {out, in, k, k});
        t(p + ".bias", {out});
    }
    // Unlike conv(), the input channels come first, yet the bias still follows the output: 1024 to
    // 512 gives a weight of {1024, 512, 2, 2} and a bias of {512}.
    void up(const std::string& p, std::size_t in, std::size_t out) {
        t(p + ".weight", {in, out, 2, 2});
        t(p + ".bias", {out});
    }
    // The inner width may differ from the outer one. With d = 256 and inner = 128 the three input
    // projections are {128, 256} and the output projection is {256, 128}. The last argument names
    // the output projection, which the text encoder calls differently.
    void attention(const std::string& p, std::size_t d, std::size_t inner, const std::string& out = "o_proj") {
        for (const char* n : {"q_proj", "k_proj", "v_proj"}) linear(p + "." + n, d, inner);
        linear(p + "." + out, inner, d);
    }
    void mlp(const std::string& p, std::size_t d, std::size_t hidden) {
        linear(p + ".fc1", d, hidden);
        linear(p + ".fc2", hidden, d);
    }
    // Layers are numbered from 1. The first takes `in`, the last gives `out`, and those between
    // keep `hidden`: 256, 256, 4 with three layers gives 256 to 256, 256 to 256, 256 to 4.
    void decoder_mlp(const std::string& p, std::size_t in, std::size_t hidden, std::size_t out, std::size_t layers) {
        for (std::size_t i = 1; i <= layers; ++i)
            linear(p + ".layer" + std::to_string(i), i == 1 ? in : hidden, i == layers ? out : hidden);
    }
    // `layers` counts the two projections as well, so three layers mean a single middle one,
    // `layers.0`, and two mean none. The middle layers are listed before `proj_in` and `proj_out`,
    // although data would meet `proj_in` first; that is the order of the requests. Writing the
    // bound as i + 2 < layers keeps the unsigned arithmetic from wrapping below two layers.
    void feed_forward(const std::string& p, std::size_t in, std::size_t hidden, std::size_t out, std::size_t layers) {
        for (std::size_t i = 0; i + 2 < layers; ++i) linear(p + ".layers." + std::to_string(i), hidden, hidden);
        linear(p + ".proj_in", in, hidden);
        linear(p + ".proj_out", hidden, out);
    }
    // Four levels that begin at 1024 channels and end at 256. Level 0 is upscaled twice (1024 to
    // 512 to 256), level 1 once (1024 to 512), levels 2 and 3 not at all.
    void neck(const std::string& p) {
        for (std::size_t j = 0; j < 4; ++j) {
            const std::string l = p + ".fpn_layers." + std::to_string(j);
            if (j <= 1) up(l + ".scale_layers.0", 1024, 512);
            if (j == 0) up(l + ".scale_layers.2", 512, 256);
            // The input width is whatever the upscaling above left: 256, 512, 1024 and 1024 for
            // levels 0 to 3.
            conv(l + ".proj1", j == 0 ? 256 : j == 1 ? 512 : 1024, 256, 1);
            conv(l + ".proj2", 256, 256, 3);
        }
    }
};

Names backbone() {
    Table b;
    const std::string p = "detector_model.vision_encoder.backbone";
    b.t(p + ".embeddings.patch_embeddings.projection.weight", {1024, 3, 14, 14});
    b.t(p + ".embeddings.position_embeddings", {1, 576, 1024});
    for (std::size_t i = 0; i < 32; ++i) {
        const std::string l = p + ".layers." + std::to_string(i);
        b.attention(l + ".attention", 1024, 1024);
        b.norm(l + ".layer_norm1", 1024);
        b.norm(l + ".layer_norm2", 1024);
        b.mlp(l + ".mlp", 1024, 4736);
    }
    b.norm(p + ".layer_norm", 1024);
    return b.names;
}

// The repeated layers of encoder and decoder come first, then the neck and the text encoder, and
// the single heads and embeddings last. This is the order of construction, not the order in which
// data passes through.
Names detector_and_text() {
    Table d;
    const std::string p = "detector_model";
    for (std::size_t i = 0; i < 6; ++i) {
        const std::string l = p + ".detr_encoder.layers." + std::to_string(i);
        d.norm(l + ".layer_norm1", 256);
        d.attention(l + ".self_attn", 256, 256);
        d.norm(l + ".layer_norm2", 256);
        d.attention(l + ".cross_attn", 256, 256);
        d.norm(l + ".layer_norm3", 256);
        d.mlp(l + ".mlp", 256, 2048);
    }
    for (std::size_t i = 0; i < 6; ++i) {
        const std::string l = p + ".detr_decoder.layers." + std::to_string(i);
        for (const char* a : {"self_attn", "text_cross_attn", "vision_cross_attn"}) {
            d.attention(l + "." + a, 256, 256);
            // The norm is named after its attention and follows it directly, whereas the encoder
            // layers above list a numbered norm before each attention.
            d.norm(l + "." + a + "_layer_norm", 256);
        }
        d.mlp(l + ".mlp", 256, 2048);
        d.norm(l + ".mlp_layer_norm", 256);
    }
    d.neck(p + ".vision_encoder.neck");
    const std::string text = p + ".text_encoder.text_model";
    for (std::size_t i = 0; i < 24; ++i) {
        const std::string l = text + ".encoder.layers." + std::to_string(i);
        d.norm(l + ".layer_norm1", 1024);
        d.attention(l + ".self_attn", 1024, 1024, "out_proj");
        d.norm(l + ".layer_norm2", 1024);
        d.mlp(l + ".mlp", 1024, 4096);
    }
    d.t(text + ".embeddings.token_embedding.weight", {49408, 1024});
    d.t(text + ".embeddings.position_embedding.weight", {32, 1024});
    d.norm(text + ".final_layer_norm", 1024);
    d.linear(p + ".text_projection", 1024, 256);
    const std::string dec = p + ".detr_decoder";
    d.norm(dec + ".output_layer_norm", 256);
    d.decoder_mlp(dec + ".box_head", 256, 256, 4, 3);
    d.t(dec + ".query_embed.weight", {200, 256});
    d.t(dec + ".reference_points.weight", {200, 4});
    d.t(dec + ".presence_token.weight", {1, 256});
    d.decoder_mlp(dec + ".presence_head", 256, 256, 1, 3);
    d.norm(dec + ".presence_layer_norm", 256);
    d.decoder_mlp(dec + ".ref_point_head", 512, 256, 256, 2);
    d.decoder_mlp(dec + ".box_rpb_embed_x", 2, 256, 8, 2);
    d.decoder_mlp(dec + ".box_rpb_embed_y", 2, 256, 8, 2);
    const std::string s = p + ".dot_product_scoring";
    d.decoder_mlp(s + ".text_mlp", 256, 2048, 256, 2);
    d.norm(s + ".text_mlp_out_norm", 256);
    d.linear(s + ".text_proj", 256, 256);
    d.linear(s + ".query_proj", 256, 256);
    const std::string m = p + ".mask_decoder";
    d.attention(m + ".prompt_cross_attn", 256, 256);
    d.norm(m + ".prompt_cross_attn_norm", 256);
    for (std::size_t i = 0; i < 3; ++i) d.conv(m + ".pixel_decoder.conv_layers." + std::to_string(i), 256, 256, 3);
    // A second loop on purpose: the three convolutions are asked for before the first norm, so
    // merging the loops would change the order.
    for (std::size_t i = 0; i < 3; ++i) d.norm(m + ".pixel_decoder.norms." + std::to_string(i), 256);
    d.conv(m + ".instance_projection", 256, 256, 1);
    for (std::size_t i = 0; i < 3; ++i) d.linear(m + ".mask_embedder.layers." + std::to_string(i), 256, 256);
    return d.names;
}

Names tracker_neck_and_tracker() {
    Table t;
    t.neck("tracker_neck");
    const std::string p = "tracker_model", md = p + ".mask_decoder", tr = md + ".transformer";
    t.t(p + ".shared_image_embedding.positional_embedding", {2, 128});
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string l = tr + ".layers." + std::to_string(i);
        t.attention(l + ".self_attn", 256, 256);
        t.norm(l + ".layer_norm1", 256);
        t.attention(l + ".cross_attn_token_to_image", 256, 128);
        t.norm(l + ".layer_norm2", 256);
        // With two layers there is no middle one, so this adds just `proj_in` and `proj_out`.
        t.feed_forward(l + ".mlp", 256, 2048, 256, 2);
        t.norm(l + ".layer_norm3", 256);
        t.norm(l + ".layer_norm4", 256);
        t.attention(l + ".cross_attn_image_to_token", 256, 128);
    }
    t.t(md + ".obj_score_token.weight", {1, 256});
    t.t(md + ".iou_token.weight", {1, 256});
    t.t(md + ".mask_tokens.weight", {4, 256});
    const std::string pe = p + ".prompt_encoder";
    t.t(pe + ".shared_embedding.positional_embedding", {2, 128});
    t.t(pe + ".point_embed.weight", {4, 256});
    t.t(pe + ".not_a_point_embed.weight", {1, 256});
    t.t(pe + ".no_mask_embed.weight", {1, 256});
    t.conv(md + ".conv_s0", 256, 32, 1);
    t.conv(md + ".conv_s1", 256, 64, 1);
    t.attention(tr + ".final_attn_token_to_image", 256, 128);
    t.norm(tr + ".layer_norm_final_attn", 256);
    t.up(md + ".upscale_conv1", 256, 64);
    t.norm(md + ".upscale_layer_norm", 64);
    t.up(md + ".upscale_conv2", 64, 32);
    for (std::size_t i = 0; i < 4; ++i)
        t.feed_forward(md + ".output_hypernetworks_mlps." + std::to_string(i), 256, 256, 32, 3);
    t.feed_forward(md + ".iou_prediction_head", 256, 256, 4, 3);
    t.feed_forward(md + ".pred_obj_score_head", 256, 256, 1, 3);
    return t.names;
}

// Compares name by name, so a difference shows where it starts.
void expect_same(const Names& got, const Names& want, const char* what) {
    SCOPED_TRACE(what);
    // Stops at the shorter list, so that a missing or extra weight in the middle is reported as
    // the first name out of step. A failed ASSERT leaves this function alone, and the test goes on
    // to its next stage.
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
        ASSERT_EQ(got[i].first, want[i].first) << "at " << i;
        ASSERT_EQ(got[i].second, want[i].second) << got[i].first;
    }
    // Reached when the common part agrees; catches requests missing or left over at the end.
    EXPECT_EQ(got.size(), want.size());
}

TEST(Sam3Construction, AsksForEveryWeightOfTheFullModelInOrder) {
    auto recording = std::make_shared<Recording>();
    auto model = Sam3::with_source({}, recording, zorva::tensor::Device::cpu());
    ASSERT_TRUE(model) << model.error().text();
    expect_same(recording->asked, backbone(), "backbone");

    // Without a folder the tokenizer fails, after the detector was built.
    recording->asked.clear();
    EXPECT_FALSE(model->detector_parts());
    // The call failed, but the log is complete, because the detector's and text encoder's weights
    // were asked for before the tokenizer was tried.
    expect_same(recording->asked, detector_and_text(), "detector");

    recording->asked.clear();
    // One call builds the tracker's neck and then the tracker, hence the single list for both.
    auto clicks = model->tracker_parts();
    ASSERT_TRUE(clicks) << clicks.error().text();
    expect_same(recording->asked, tracker_neck_and_tracker(), "tracker");
}

}  // namespace
