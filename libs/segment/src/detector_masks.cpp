// The detector's scoring against the pooled text, its mask head, the whole forward pass, and
// the merge of the candidates into one mask.

#include <cmath>

#include "zorva/segment/detector.h"

namespace zorva::segment::detector {
namespace {

using tensor::Tensor;

// The per-pixel maximum where a number wins over NaN.
float larger(float a, float b) {
    // A NaN makes the comparison inside std::max false, so without these two tests the result
    // would depend on which argument held it. Two NaNs still give NaN.
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}

float logistic(float x) { return 1.0f / (1.0f + std::exp(-x)); }

}  // namespace

// Scores every query state against one vector for the whole prompt: the text features pass through
// a residual MLP and a norm, are averaged over the real tokens and projected, and each projected
// state is then dotted with the result. What comes back are logits; merge turns them into
// probabilities.
std::expected<Tensor, Error> Detector::scores(const Text& text, const Tensor& states) const {
    auto mlp = text_mlp_.forward(text.features);
    if (!mlp) return mlp;
    auto residual = lifted(tensor::add(*mlp, text.features));
    if (!residual) return residual;
    auto t = text_mlp_norm_.forward(*residual);
    if (!t) return t;
    const std::size_t l = text.mask.size();
    std::vector<float> weights(l);
    float count = 0.0f;
    for (std::size_t i = 0; i < l; ++i) {
        // Padding tokens get weight 0, so the product below sums only the tokens whose mask entry
        // is set.
        weights[i] = text.mask[i] ? 1.0f : 0.0f;
        count += weights[i];
    }
    // With no token set the sum is all zeros, and dividing by 1 keeps the pooled vector zero where
    // 0 / 0 would give NaN.
    count = std::max(count, 1.0f);
    auto w = lifted(Tensor::from_vec(std::move(weights), {1, 1, l}, device_));
    if (!w) return w;
    auto summed = lifted(tensor::matmul(*w, *t));  // (1, 1, width)
    if (!summed) return summed;
    auto pooled = lifted(tensor::div(*summed, Tensor::full(count, {1}, device_)));
    if (!pooled) return pooled;
    auto key = text_proj_.forward(*pooled);
    if (!key) return key;
    // As a column of width rows, the key makes the product with the queries yield a single number
    // per query.
    auto column = lifted(key->reshape({1, config_.width, 1}));
    if (!column) return column;
    auto query = query_proj_.forward(states);
    if (!query) return query;
    auto dot = lifted(tensor::matmul(*query, *column));
    if (!dot) return dot;
    // Dividing by the root of the width keeps the dot products from growing with it; a width of
    // 256 would divide by 16.
    auto scaled = lifted(tensor::div(*dot, Tensor::full(std::sqrt(float(config_.width)), {1}, device_)));
    if (!scaled) return scaled;
    // At the bounds the logistic gives about 0.000006 and 0.999994, so no finite score reaches
    // exactly 0 or 1.
    return tensor::clamp(*scaled, -12.0f, 12.0f);
}

// Lets the encoded image attend to the text once more, adds that to the memory, and grows the
// coarse map to the finest level's size for mask_logits.
std::expected<Tensor, Error> Detector::pixel_decoder(const Features& features, const Text& text,
                                                     const Tensor& memory) const {
    auto normed = prompt_cross_attn_norm_.forward(memory);
    if (!normed) return normed;
    auto attended = prompt_cross_attn_.forward(*normed, text.features, text.features, text.key_bias);
    if (!attended) return attended;
    auto prompted = lifted(tensor::add(memory, *attended));
    if (!prompted) return prompted;
    if (features.levels.size() != 3) return std::unexpected(model_error("detector levels"));
    const std::size_t s = features.size;
    // The tokens come as (1, positions, width). Channels must move in front before the reshape, or
    // it would mix channel values with positions. The reshape also needs exactly s × s positions.
    auto swapped = lifted(prompted->transpose(1, 2));
    if (!swapped) return swapped;
    auto x = lifted(swapped->reshape({1, config_.width, s, s}));
    if (!x) return x;
    const std::size_t n = std::min(convs_.size(), norms_.size());
    // Two fusions with the finer levels, coarse to fine; a third pair is held but not applied.
    for (std::size_t step = 0; step < 2; ++step) {
        // Step 0 reads levels[1] and step 1 reads levels[0]. The size check above keeps both
        // indices in range.
        const Tensor& level = features.levels[1 - step];
        // The target size is read from the level itself, so the addition below gets matching
        // heights and widths.
        auto up = lifted(tensor::upsample_nearest(*x, level.dim(2), level.dim(3)));
        if (!up) return up;
        auto fused = lifted(tensor::add(*up, level));
        if (!fused) return fused;
        if (n <= step) return std::unexpected(model_error("pixel decoder"));
        auto conv = convs_[step].forward(*fused);
        if (!conv) return conv;
        auto norm = lifted(tensor::group_norm(*conv, 8, norms_[step].weight, norms_[step].bias, 1e-5f));
        if (!norm) return norm;
        x = tensor::relu(*norm);
    }
    return x;
}

// Turns each query state into an embedding and dots it with the projected features at every pixel,
// giving one map of logits per query.
std::expected<Tensor, Error> Detector::mask_logits(const Tensor& pixels, const Tensor& states) const {
    auto p = instance_projection_.forward(pixels);
    if (!p) return p;
    Tensor m = states;
    for (std::size_t i = 0; i < mask_embedder_.size(); ++i) {
        auto next = mask_embedder_[i].forward(m);
        if (!next) return next;
        // The last layer gets no ReLU, so an embedding can hold negative values and push a pixel's
        // logit below zero.
        m = i + 1 < mask_embedder_.size() ? tensor::relu(*next) : std::move(*next);
    }
    const std::size_t c = p->dim(1), hm = p->dim(2), wm = p->dim(3);
    // With the pixels in one axis a single product does all the work: (1, q, c) times (1, c, hm ·
    // wm) gives (1, q, hm · wm).
    auto flat = lifted(p->reshape({1, c, hm * wm}));
    if (!flat) return flat;
    auto logits = lifted(tensor::matmul(m, *flat));
    if (!logits) return logits;
    // Dropping the leading 1 puts the query on axis 0, where merge cuts out single masks.
    return lifted(logits->reshape({states.dim(1), hm, wm}));
}

// Runs text, encoder and decoder in turn, then reads scores, masks and boxes from the final
// decoder state, so index i means the same query in all three. The first error ends the pass.
std::expected<Output, Error> Detector::predict(const Features& features, const std::vector<std::uint32_t>& ids,
                                               const std::vector<bool>& mask) const {
    auto text = this->text(ids, mask);
    if (!text) return std::unexpected(text.error());
    auto memory = encode(features, *text);
    if (!memory) return std::unexpected(memory.error());
    auto state = decoder_start();
    if (!state) return std::unexpected(state.error());
    // Neither the memory nor the positions change between decoder layers, so this sum is made once
    // and shared by them.
    auto keys = lifted(tensor::add(*memory, features.pos));
    if (!keys) return std::unexpected(keys.error());
    if (decoder_.empty()) return std::unexpected(model_error("decoder has no layers"));
    for (std::size_t i = 0; i < decoder_.size(); ++i) {
        state = decoder_layer(i, *state, features, *text, *memory, *keys);
        if (!state) return std::unexpected(state.error());
    }
    auto logits = scores(*text, state->states);
    if (!logits) return std::unexpected(logits.error());
    auto pixels = pixel_decoder(features, *text, *memory);
    if (!pixels) return std::unexpected(pixels.error());
    auto masks = mask_logits(*pixels, state->states);
    if (!masks) return std::unexpected(masks.error());
    auto corners = nn::cxcywh_to_xyxy(state->boxes);
    if (!corners) return std::unexpected(corners.error());

    Output out;
    const std::vector<float> flat = nn::to_vec(*corners);
    // Four floats make one box; the bound leaves out an incomplete group at the end.
    for (std::size_t i = 0; i + 4 <= flat.size(); i += 4) out.boxes.push_back({flat[i], flat[i + 1], flat[i + 2], flat[i + 3]});
    out.scores = nn::to_vec(*logits);
    out.masks = std::move(*masks);
    const std::vector<float> presence = nn::to_vec(state->presence);
    // Without a presence value, −10 gives a gate of about 0.00005 in merge, which pulls every
    // score close to zero.
    out.presence = presence.empty() ? -10.0f : presence[0];
    return out;
}

// Multiplies each query's probability by the shared presence gate, keeps those above the
// threshold, and returns the union of their masks with the best score. A presence of 0 and a score
// of 2 give 0.5 · 0.88 = 0.44, which a threshold of 0.5 rejects.
std::optional<std::pair<std::vector<float>, float>> merge(Output output, float threshold) {
    const float gate = logistic(output.presence);
    std::vector<std::size_t> kept;
    float best = 0.0f;
    for (std::size_t i = 0; i < output.scores.size(); ++i) {
        const float s = gate * logistic(output.scores[i]);
        // Written as a negation so that a NaN score is skipped too; a score equal to the threshold
        // is also dropped.
        if (!(threshold < s)) continue;
        kept.push_back(i);
        best = larger(best, s);
    }
    if (kept.empty()) return std::nullopt;
    std::vector<float> united;
    for (std::size_t n = 0; n < kept.size(); ++n) {
        auto one = output.masks.narrow(0, kept[n], 1);
        if (!one) return std::nullopt;
        std::vector<float> values = nn::to_vec(*one);
        // The first kept mask seeds the union. Starting from zeros would be wrong, because zero
        // would beat the negative logits outside the object.
        if (n == 0) {
            united = std::move(values);
            continue;
        }
        united.resize(std::min(united.size(), values.size()));
        // The larger logit wins, so a pixel is positive in the union as soon as one kept mask has
        // it positive.
        for (std::size_t k = 0; k < united.size(); ++k) united[k] = larger(united[k], values[k]);
    }
    return std::pair{std::move(united), best};
}

}  // namespace zorva::segment::detector
