// The text encoder's layers and forward pass.

#include "zorva/segment/clip.h"

#include <limits>
#include <string>

namespace zorva::segment::clip {
namespace {

constexpr float EPS = 1e-5f;

}  // namespace

// Row i holds the bias of query i over the keys j: 0 where j ≤ i and mask[j] is true, the lowest
// float elsewhere. For a mask of {true, true, false} the rows are (0, L, L), (0, 0, L) and (0, 0,
// L), with L the lowest float.
std::vector<float> causal_bias(const std::vector<bool>& mask) {
    const std::size_t n = mask.size();
    // The lowest finite float is used rather than minus infinity, so a row with no visible key, as
    // row 0 when mask[0] is false, still has finite numbers for softmax to work on; all infinities
    // would give NaN.
    std::vector<float> bias(n * n, std::numeric_limits<float>::lowest());
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j <= i; ++j)
            if (mask[j]) bias[i * n + j] = 0.0f;
    return bias;
}

// The weights are checked one by one into locals and moved into the layer only when all have
// loaded, so a failure returns the error and no half-filled layer.
std::expected<Layer, Error> Layer::create(const tensor::WeightView& view, const Config& config) {
    Layer l;
    auto n1 = nn::ln(config.width, view.push("layer_norm1"), EPS);
    if (!n1) return std::unexpected(n1.error());
    auto attn = nn::Attention::named(config.width, config.width, config.heads, "out_proj", view.push("self_attn"));
    if (!attn) return std::unexpected(attn.error());
    auto n2 = nn::ln(config.width, view.push("layer_norm2"), EPS);
    if (!n2) return std::unexpected(n2.error());
    auto mlp = nn::Mlp::create(config.width, config.mlp, true, view.push("mlp"));
    if (!mlp) return std::unexpected(mlp.error());
    l.norm1_ = std::move(*n1);
    l.attention_ = std::move(*attn);
    l.norm2_ = std::move(*n2);
    l.mlp_ = std::move(*mlp);
    return l;
}

// Both sublayers, attention and then the feed-forward network, read a normalised copy, while their
// results are added to the unnormalised input. This differs from the detector's decoder layers,
// which normalise after the addition.
std::expected<tensor::Tensor, Error> Layer::forward(const tensor::Tensor& x, const tensor::Tensor& bias) const {
    auto h = norm1_.forward(x);
    if (!h) return std::unexpected(h.error());
    auto a = attention_.forward(*h, *h, *h, bias);
    if (!a) return std::unexpected(a.error());
    auto r = lifted(tensor::add(x, *a));
    if (!r) return std::unexpected(r.error());
    auto h2 = norm2_.forward(*r);
    if (!h2) return std::unexpected(h2.error());
    auto m = mlp_.forward(*h2);
    if (!m) return std::unexpected(m.error());
    return lifted(tensor::add(*r, *m));
}

// Layers are read under encoder.layers.0, encoder.layers.1 and so on. Stored shapes are requested
// from the config, so the config has to agree with the weights on vocabulary, context and width.
std::expected<TextEncoder, Error> TextEncoder::create(const tensor::WeightView& view, const Config& config) {
    TextEncoder e;
    e.config_ = config;
    e.device_ = view.device();
    for (std::size_t i = 0; i < config.layers; ++i) {
        auto layer = Layer::create(view.push("encoder").push("layers").push(std::to_string(i)), config);
        if (!layer) return std::unexpected(layer.error());
        e.layers_.push_back(std::move(*layer));
    }
    const auto embeddings = view.push("embeddings");
    auto tokens = lifted(embeddings.push("token_embedding").get({config.vocabulary, config.width}, "weight"));
    if (!tokens) return std::unexpected(tokens.error());
    auto positions = lifted(embeddings.get({config.context, config.width}, "position_embedding.weight"));
    if (!positions) return std::unexpected(positions.error());
    // The leading 1 matches the batch dimension that forward gives its token rows.
    auto held = lifted(positions->reshape({1, config.context, config.width}));
    if (!held) return std::unexpected(held.error());
    auto norm = nn::ln(config.width, view.push("final_layer_norm"), EPS);
    if (!norm) return std::unexpected(norm.error());
    e.tokens_ = std::move(*tokens);
    e.positions_ = std::move(*held);
    e.final_norm_ = std::move(*norm);
    return e;
}

// Encodes one sequence and returns (1, n, width), one row per id, padding included. The mask has
// one entry per id, true for a real token.
std::expected<tensor::Tensor, Error> TextEncoder::forward(const std::vector<std::uint32_t>& ids,
                                                          const std::vector<bool>& mask) const {
    if (ids.empty() || mask.size() != ids.size())
        return std::unexpected(model_error("text encoder given " + std::to_string(ids.size()) + " ids and " +
                                           std::to_string(mask.size()) + " mask entries"));
    std::vector<tensor::Tensor> rows;
    rows.reserve(ids.size());
    // An embedding lookup done as one-row slices of the token table, joined in input order; a
    // repeated id simply contributes the same row again.
    for (const std::uint32_t id : ids) {
        auto row = lifted(tokens_.narrow(0, id, 1));
        if (!row) return std::unexpected(row.error());
        rows.push_back(std::move(*row));
    }
    auto stacked = lifted(tensor::cat(rows, 0));
    if (!stacked) return std::unexpected(stacked.error());
    auto x = lifted(stacked->reshape({1, ids.size(), config_.width}));
    if (!x) return std::unexpected(x.error());
    // The whole position table is added, not its first n rows, so the ids are expected to be
    // padded to config.context entries, with the padding marked false in the mask.
    x = lifted(tensor::add(*x, positions_));
    if (!x) return std::unexpected(x.error());
    const std::size_t n = ids.size();
    // With 1 in the head dimension, attention shares this one bias among all heads. It is built
    // once and reused by every layer.
    auto bias = lifted(tensor::Tensor::from_vec(causal_bias(mask), {1, 1, n, n}, device_));
    if (!bias) return std::unexpected(bias.error());
    for (const Layer& layer : layers_) {
        x = layer.forward(*x, *bias);
        if (!x) return std::unexpected(x.error());
    }
    // The layers end on an unnormalised sum, so this last norm is what brings the rows to scale
    // for the caller.
    return final_norm_.forward(*x);
}

}  // namespace zorva::segment::clip
