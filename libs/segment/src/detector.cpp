// The detector's weights, read in the model file's order, and the per-image features.

#include "zorva/segment/detector.h"

#include <string>

namespace zorva::segment::detector {
namespace {

// Passed to every layer norm that Detector::create loads itself through `norm`.
constexpr float DETECTOR_EPS = 1e-5f;

// Reads the blocks of one network in order, keeping the first failure: each `take` does
// nothing once one has failed.
class InOrder {
public:
    // `got` is evaluated before the call, so a load written after a failure still runs; only its
    // result is dropped. The error kept is therefore the first in reading order.
    template <class T>
    void take(T& into, std::expected<T, Error> got) {
        if (error_) return;
        if (!got) error_ = std::move(got.error());
        else into = std::move(*got);
    }
    bool failed() const noexcept { return error_.has_value(); }
    // Call it only when failed() is true, since it dereferences the optional. It is limited to an
    // rvalue because the error is moved out and the reader is finished afterwards.
    Error error() && { return std::move(*error_); }

private:
    std::optional<Error> error_;
};

std::string decimal(std::size_t i) { return std::to_string(i); }

// A parameter table stored as (rows, width), held as (1, rows, width).
std::expected<tensor::Tensor, Error> parameter_table(const tensor::WeightView& view, std::size_t rows, std::size_t width) {
    auto t = lifted(view.get({rows, width}, "weight"));
    if (!t) return t;
    return lifted(t->reshape({1, rows, width}));
}

// One scale and one offset per channel.
std::expected<GroupNorm, Error> load_group_norm(std::size_t width, const tensor::WeightView& view) {
    auto w = lifted(view.get({width}, "weight"));
    if (!w) return std::unexpected(w.error());
    auto b = lifted(view.get({width}, "bias"));
    if (!b) return std::unexpected(b.error());
    return GroupNorm{std::move(*w), std::move(*b)};
}

}  // namespace

// Every part goes through `r`, so no load is checked on its own and `d` may be partly filled until
// the single check at the end. The three small functions fix the width, head count and epsilon
// that the blocks share.
std::expected<Detector, Error> Detector::create(const tensor::WeightView& view, const Config& c) {
    Detector d;
    d.config_ = c;
    d.device_ = view.device();
    const std::size_t w = c.width;
    InOrder r;
    const auto attention = [&](const tensor::WeightView& v) { return nn::Attention::named(w, w, c.heads, "o_proj", v); };
    const auto norm = [&](const tensor::WeightView& v) { return nn::ln(w, v, DETECTOR_EPS); };
    const auto mlp = [&](const tensor::WeightView& v) { return nn::Mlp::create(w, c.ffn, false, v); };

    // Sized before loading so that each result is moved into a slot that already exists, and the
    // reference `l` stays valid while its layer is filled.
    d.encoder_.resize(c.encoder_layers);
    for (std::size_t i = 0; i < c.encoder_layers; ++i) {
        const auto v = view.push("detr_encoder").push("layers").push(decimal(i));
        EncoderLayer& l = d.encoder_[i];
        r.take(l.norm1, norm(v.push("layer_norm1")));
        r.take(l.self_attn, attention(v.push("self_attn")));
        r.take(l.norm2, norm(v.push("layer_norm2")));
        r.take(l.cross_attn, attention(v.push("cross_attn")));
        r.take(l.norm3, norm(v.push("layer_norm3")));
        r.take(l.mlp, mlp(v.push("mlp")));
    }
    const auto dec = view.push("detr_decoder");
    d.decoder_.resize(c.decoder_layers);
    for (std::size_t i = 0; i < c.decoder_layers; ++i) {
        // The decoder names its norms after the sublayer they follow, where the encoder numbers
        // them; encode and decoder_layer apply them in these differing orders.
        const auto v = dec.push("layers").push(decimal(i));
        DecoderLayer& l = d.decoder_[i];
        r.take(l.self_attn, attention(v.push("self_attn")));
        r.take(l.self_attn_norm, norm(v.push("self_attn_layer_norm")));
        r.take(l.text_cross_attn, attention(v.push("text_cross_attn")));
        r.take(l.text_cross_attn_norm, norm(v.push("text_cross_attn_layer_norm")));
        r.take(l.vision_cross_attn, attention(v.push("vision_cross_attn")));
        r.take(l.vision_cross_attn_norm, norm(v.push("vision_cross_attn_layer_norm")));
        r.take(l.mlp, mlp(v.push("mlp")));
        r.take(l.mlp_norm, norm(v.push("mlp_layer_norm")));
    }
    r.take(d.neck_, neck::Neck::create(view.push("vision_encoder").push("neck"), c.neck));
    r.take(d.text_encoder_, clip::TextEncoder::create(view.push("text_encoder").push("text_model"), c.text));
    r.take(d.text_projection_, nn::Linear::load(c.text.width, w, view.push("text_projection")));
    r.take(d.output_norm_, norm(dec.push("output_layer_norm")));
    // Four outputs, one correction per box coordinate, which decoder_layer adds to the previous
    // box.
    r.take(d.box_head_, nn::DecoderMlp::create(w, w, 4, 3, dec.push("box_head")));
    r.take(d.query_embed_, parameter_table(dec.push("query_embed"), c.queries, w));
    // Four numbers per query, held before the sigmoid; decoder_start turns them into the first
    // boxes.
    r.take(d.reference_points_, parameter_table(dec.push("reference_points"), c.queries, 4));
    // A single row, which decoder_start places ahead of the queries.
    r.take(d.presence_token_, parameter_table(dec.push("presence_token"), 1, w));
    r.take(d.presence_head_, nn::DecoderMlp::create(w, w, 1, 3, dec.push("presence_head")));
    r.take(d.presence_norm_, norm(dec.push("presence_layer_norm")));
    // The input is 2 · w wide because box_sine gives 4 coordinates × w ÷ 2 values each. For w =
    // 256 that is 4 × 128 = 512.
    r.take(d.ref_point_head_, nn::DecoderMlp::create(2 * w, w, w, 2, dec.push("ref_point_head")));
    // Two inputs, the offsets to a box's two edges on one axis, and one output per attention head.
    // Detector::rpb adds the x and y results.
    r.take(d.rpb_x_, nn::DecoderMlp::create(2, w, c.heads, 2, dec.push("box_rpb_embed_x")));
    r.take(d.rpb_y_, nn::DecoderMlp::create(2, w, c.heads, 2, dec.push("box_rpb_embed_y")));
    const auto scoring = view.push("dot_product_scoring");
    r.take(d.text_mlp_, nn::DecoderMlp::create(w, c.ffn, w, 2, scoring.push("text_mlp")));
    r.take(d.text_mlp_norm_, norm(scoring.push("text_mlp_out_norm")));
    r.take(d.text_proj_, nn::Linear::load(w, w, scoring.push("text_proj")));
    r.take(d.query_proj_, nn::Linear::load(w, w, scoring.push("query_proj")));
    const auto masks = view.push("mask_decoder");
    r.take(d.prompt_cross_attn_, attention(masks.push("prompt_cross_attn")));
    r.take(d.prompt_cross_attn_norm_, norm(masks.push("prompt_cross_attn_norm")));
    const auto pixel = masks.push("pixel_decoder");
    d.convs_.resize(3);
    d.norms_.resize(3);
    for (std::size_t i = 0; i < 3; ++i)
        r.take(d.convs_[i], nn::Conv2d::load(w, w, 3, {1, 1, 1}, pixel.push("conv_layers").push(decimal(i))));
    for (std::size_t i = 0; i < 3; ++i) r.take(d.norms_[i], load_group_norm(w, pixel.push("norms").push(decimal(i))));
    r.take(d.instance_projection_, nn::Conv2d::load(w, w, 1, {1, 0, 1}, masks.push("instance_projection")));
    d.mask_embedder_.resize(3);
    for (std::size_t i = 0; i < 3; ++i)
        r.take(d.mask_embedder_[i], nn::Linear::load(w, w, masks.push("mask_embedder").push("layers").push(decimal(i))));
    // Nothing built above may be used before this check, as a failed `take` leaves its target as
    // it was.
    if (r.failed()) return std::unexpected(std::move(r).error());
    return d;
}

// Runs the neck over the backbone's map and flattens its last level into the tokens the encoder
// works on, with a position row for each token. All levels are kept in the result as well.
std::expected<Features, Error> Detector::features(const tensor::Tensor& backbone) const {
    auto levels = neck_.forward(backbone, 3);
    if (!levels) return std::unexpected(levels.error());
    // back() below needs at least one level.
    if (levels->empty()) return std::unexpected(model_error("detector neck"));
    const tensor::Tensor& last = levels->back();
    // One side stands for both: the position grid is h × h, and the decoder's box bias covers
    // size² keys, so the map has to be square.
    const std::size_t h = last.dim(2);
    // (b, c, h, w) becomes (b, h · w, c) with cell (y, x) at token y · w + x. Detector::rpb writes
    // its columns in the same order, so changing one means changing the other.
    const auto as_tokens = [&](const tensor::Tensor& map) -> std::expected<tensor::Tensor, Error> {
        auto flat = lifted(map.reshape({map.dim(0), map.dim(1), map.dim(2) * map.dim(3)}));
        if (!flat) return flat;
        auto t = lifted(flat->transpose(1, 2));
        if (!t) return t;
        return t->contiguous();
    };
    auto src = as_tokens(last);
    if (!src) return std::unexpected(src.error());
    // encode adds these positions to the tokens, so the grid must have as many channels as the
    // map.
    auto grid = nn::sine_grid(h, h, config_.width / 2, device_);
    if (!grid) return std::unexpected(grid.error());
    auto pos = as_tokens(*grid);
    if (!pos) return std::unexpected(pos.error());
    // `last` refers into `levels`, so the tokens and `h` are taken from it before the levels are
    // moved away.
    return Features{std::move(*levels), std::move(*src), std::move(*pos), h};
}

}  // namespace zorva::segment::detector
