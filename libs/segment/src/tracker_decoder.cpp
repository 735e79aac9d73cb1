// The tracker's two-way transformer, the upscaling and hypernetwork path to four candidate
// masks with their IoU and object score, and the choice of the mask returned.

#include <cmath>
#include <string>

#include "zorva/segment/tracker.h"

namespace zorva::segment::tracker {
namespace {

using tensor::Tensor;

// Turns image features and encoded clicks into one mask with its scores. `predict` encodes the
// clicks, calls `decode` for all four candidates, and then picks one by predicted IoU or by how
// stable mask 0 is. In `decode`, output tokens and image cells exchange information through the
// two-way blocks. The tokens then become per-mask channel weights, which are multiplied with the
// upscaled image to give logits. Token positions 0, 1 and 2 to 5 keep the order in which `create`
// joined them, so the two must change together.
std::expected<Tensor, Error> plus(const Tensor& a, const Tensor& b) { return lifted(tensor::add(a, b)); }

// Token `index` of x (1, T, width) as (1, width).
std::expected<Tensor, Error> token(const Tensor& x, std::size_t index) {
    // The length-1 token axis is dropped by the reshape, which fits only when the batch size is 1.
    auto t = x.narrow(1, index, 1);
    if (!t) return std::unexpected(Error(t.error()));
    return lifted(t->reshape({1, x.dim(2)}));
}

}  // namespace

// Compares candidates 1 to 3 and never looks at index 0, so `iou` needs at least four entries.
// Ties go to the later index. {0.9, 0.5, 0.7, 0.6} gives 2, despite the higher score at 0. The
// negated test also picks 3 when a comparison with NaN fails.
std::size_t best_of_three(std::span<const float> iou) {
    std::size_t i = iou[1] > iou[2] ? 1 : 2;
    if (!(iou[i] > iou[3])) i = 3;
    return i;
}

// In single-mask mode, mask 0 is kept only if it is stable, meaning that its area hardly changes
// when the logit threshold moves from -0.05 to 0.05. With 100 pixels above the lower threshold, 99
// above the upper gives 0.99 and keeps mask 0, while 97 gives 0.97 and falls back to the best of
// the other three.
std::size_t choose(std::span<const float> iou, std::span<const float> mask0, bool multimask) {
    if (multimask) return best_of_three(iou);
    std::size_t above = 0, near = 0;
    for (const float v : mask0) {
        above += v > 0.05f;
        near += v > -0.05f;
    }
    // The test on `near` avoids dividing by zero. A mask with no pixel above -0.05 counts as
    // stable, so index 0 is returned for it.
    if (near > 0 && float(above) / float(near) < 0.98f) return best_of_three(iou);
    return 0;
}

// Self-attention runs at the full width, while both cross-attentions use the inner width
// `c.cross()`. Parts are gathered in locals and moved into the block only after all have loaded.
std::expected<TwoWayBlock, Error> TwoWayBlock::create(const tensor::WeightView& view, bool skip_first_pe,
                                                      const Config& c) {
    TwoWayBlock b;
    b.skip_first_pe_ = skip_first_pe;
    const auto norm = [&](const char* name) { return nn::ln(c.width, view.push(name), 1e-5f); };
    auto self_attn = nn::Attention::named(c.width, c.width, c.heads, "o_proj", view.push("self_attn"));
    if (!self_attn) return std::unexpected(self_attn.error());
    auto n1 = norm("layer_norm1");
    if (!n1) return std::unexpected(n1.error());
    auto to_image = nn::Attention::named(c.width, c.cross(), c.heads, "o_proj", view.push("cross_attn_token_to_image"));
    if (!to_image) return std::unexpected(to_image.error());
    auto n2 = norm("layer_norm2");
    if (!n2) return std::unexpected(n2.error());
    auto mlp = nn::FeedForward::create(c.width, c.mlp, c.width, 2, false, view.push("mlp"));
    if (!mlp) return std::unexpected(mlp.error());
    auto n3 = norm("layer_norm3");
    if (!n3) return std::unexpected(n3.error());
    auto n4 = norm("layer_norm4");
    if (!n4) return std::unexpected(n4.error());
    auto to_token = nn::Attention::named(c.width, c.cross(), c.heads, "o_proj", view.push("cross_attn_image_to_token"));
    if (!to_token) return std::unexpected(to_token.error());
    b.self_attn_ = std::move(*self_attn);
    b.token_to_image_ = std::move(*to_image);
    b.image_to_token_ = std::move(*to_token);
    b.norm1_ = std::move(*n1);
    b.norm2_ = std::move(*n2);
    b.norm3_ = std::move(*n3);
    b.norm4_ = std::move(*n4);
    b.mlp_ = std::move(*mlp);
    return b;
}

// Updates the tokens first (self-attention, attention to the image, MLP) and then lets the image
// attend to the updated tokens. Each norm comes after its step. Position encodings are added to
// the inputs that form attention queries and keys, never to the values, so they steer the matching
// without being mixed into the content.
std::expected<TwoWayBlock::Out, Error> TwoWayBlock::forward(const Tensor& queries, const Tensor& keys,
                                                            const Tensor& query_pe, const Tensor& key_pe) const {
    std::expected<Tensor, Error> q = queries;
    if (skip_first_pe_) {
        // In this branch the attention output replaces the queries; the other branch adds it to
        // them.
        q = self_attn_.forward(queries, queries, queries, std::nullopt);
    } else {
        auto qp = plus(queries, query_pe);
        if (!qp) return std::unexpected(qp.error());
        auto a = self_attn_.forward(*qp, *qp, queries, std::nullopt);
        if (!a) return std::unexpected(a.error());
        q = plus(queries, *a);
    }
    if (!q) return std::unexpected(q.error());
    q = norm1_.forward(*q);
    if (!q) return std::unexpected(q.error());

    auto qp = plus(*q, query_pe);
    // Reused for the image-to-token step below, which is valid because `keys` does not change
    // until the end of the block.
    auto kp = plus(keys, key_pe);
    if (!qp || !kp) return std::unexpected(!qp ? qp.error() : kp.error());
    auto a = token_to_image_.forward(*qp, *kp, keys, std::nullopt);
    if (!a) return std::unexpected(a.error());
    q = plus(*q, *a);
    // The guard lets an error from the addition pass straight to the check below instead of being
    // dereferenced.
    if (q) q = norm2_.forward(*q);
    if (!q) return std::unexpected(q.error());

    auto m = mlp_.forward(*q);
    if (!m) return std::unexpected(m.error());
    q = plus(*q, *m);
    if (q) q = norm3_.forward(*q);
    if (!q) return std::unexpected(q.error());

    // Must be rebuilt, since `q` has changed twice since the first sum.
    qp = plus(*q, query_pe);
    if (!qp) return std::unexpected(qp.error());
    // The roles are swapped here: image cells ask, and the tokens supply keys and values.
    auto b = image_to_token_.forward(*kp, *qp, *q, std::nullopt);
    if (!b) return std::unexpected(b.error());
    auto k = plus(keys, *b);
    if (k) k = norm4_.forward(*k);
    if (!k) return std::unexpected(k.error());
    return Out{std::move(*q), std::move(*k)};
}

// Works on a single image. The result holds masks of shape (1, 4, side, side), the IoU values in
// the same order, and one object score.
std::expected<Tracker::Decoded, Error> Tracker::decode(const Features& f, const Tensor& sparse) const {
    const std::size_t d = config_.width, g = config_.grid, side = config_.mask_side();
    // Six rows: one object score token, one IoU token and four mask tokens. They come before the
    // clicks, so their indices stay the same for any number of clicks.
    auto lead = output_tokens_.reshape({1, 6, d});
    if (!lead) return std::unexpected(Error(lead.error()));
    const Tensor parts[] = {*lead, sparse};
    auto tokens = lifted(tensor::cat(parts, 1));
    if (!tokens) return std::unexpected(tokens.error());

    auto src = plus(f.embedding, no_mask_embed_);
    if (!src) return std::unexpected(src.error());
    // (1, d, g, g) becomes (1, g * g, d), one row per cell in row-major order, which lines up with
    // `image_pe_`.
    auto flat = src->reshape({1, d, g * g});
    if (!flat) return std::unexpected(Error(flat.error()));
    auto swapped = flat->transpose(1, 2);
    if (!swapped) return std::unexpected(Error(swapped.error()));
    Tensor keys = swapped->contiguous(), queries = *tokens;

    for (const TwoWayBlock& b : blocks_) {
        // The original tokens serve as the position encoding in every block, while `queries`
        // carries the evolving state.
        auto out = b.forward(queries, keys, *tokens, image_pe_);
        if (!out) return std::unexpected(out.error());
        queries = std::move(out->queries);
        keys = std::move(out->keys);
    }
    auto qp = plus(queries, *tokens);
    auto kp = plus(keys, image_pe_);
    if (!qp || !kp) return std::unexpected(!qp ? qp.error() : kp.error());
    auto a = final_attn_.forward(*qp, *kp, keys, std::nullopt);
    if (!a) return std::unexpected(a.error());
    auto hs = plus(queries, *a);
    if (hs) hs = final_norm_.forward(*hs);
    if (!hs) return std::unexpected(hs.error());

    // Undoes the earlier flattening so that the attended cells form an image again.
    auto grid = keys.transpose(1, 2);
    if (!grid) return std::unexpected(Error(grid.error()));
    auto image = grid->reshape({1, d, g, g});
    if (!image) return std::unexpected(Error(image.error()));
    // The grid grows from g to 2g, where `middle` is added, and then to 4g, where `finest` is
    // added. Normalisation and GELU sit between the two steps.
    auto x = upscale1_.forward(*image);
    if (x) x = plus(*x, f.middle);
    if (x) x = nn::ln_channels(*x, upscale_norm_);
    if (!x) return std::unexpected(x.error());
    x = upscale2_.forward(tensor::gelu(*x));
    if (x) x = plus(*x, f.finest);
    if (!x) return std::unexpected(x.error());
    const Tensor up = tensor::gelu(*x);

    std::vector<Tensor> weights;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i >= hypernetworks_.size()) return std::unexpected(model_error("hypernetwork"));
        // Mask tokens start at index 2, after the score and IoU tokens.
        auto t = token(*hs, 2 + i);
        if (!t) return std::unexpected(t.error());
        auto w = hypernetworks_[i].forward(*t);
        if (!w) return std::unexpected(w.error());
        weights.push_back(std::move(*w));
    }
    auto stacked = lifted(tensor::cat(weights, 0));
    if (!stacked) return std::unexpected(stacked.error());
    auto hyper = stacked->reshape({1, 4, config_.finest()});
    // Needs the upscaled side to equal `mask_side()`, that is 4g.
    auto pixels = up.reshape({1, config_.finest(), side * side});
    if (!hyper || !pixels) return std::unexpected(Error(!hyper ? hyper.error() : pixels.error()));
    // Each logit is the dot product of one mask's weight vector with one pixel's channels: (4,
    // finest) times (finest, side * side).
    auto masks = lifted(tensor::matmul(*hyper, *pixels));
    if (!masks) return std::unexpected(masks.error());
    auto shaped = masks->reshape({1, 4, side, side});
    if (!shaped) return std::unexpected(Error(shaped.error()));

    auto iou_token = token(*hs, 1);
    if (!iou_token) return std::unexpected(iou_token.error());
    auto iou = iou_head_.forward(*iou_token);
    if (!iou) return std::unexpected(iou.error());
    auto score_token = token(*hs, 0);
    if (!score_token) return std::unexpected(score_token.error());
    auto score = score_head_.forward(*score_token);
    if (!score) return std::unexpected(score.error());
    const std::vector<float> scores = nn::to_vec(*score);
    return Decoded{std::move(*shaped), nn::to_vec(*iou), scores.empty() ? 0.0f : scores[0]};
}

// Returns raw logits, not a thresholded mask, along with the predicted IoU of the chosen
// candidate. With `multimask` set, mask 0 is never returned.
std::expected<Prediction, Error> Tracker::predict(const Features& f, std::span<const Click> clicks,
                                                  bool multimask) const {
    auto sparse = encode_clicks(clicks);
    if (!sparse) return std::unexpected(sparse.error());
    auto decoded = decode(f, *sparse);
    if (!decoded) return std::unexpected(decoded.error());
    const auto mask = [&](std::size_t i) -> std::expected<std::vector<float>, Error> {
        auto m = decoded->masks.narrow(1, i, 1);
        if (!m) return std::unexpected(Error(m.error()));
        return nn::to_vec(*m);
    };
    std::vector<float> iou = decoded->iou;
    // `best_of_three` reads indices 1 to 3, so a shorter list is padded to keep those reads in
    // bounds. With the head's four outputs this changes nothing.
    iou.resize(4, NAN);
    std::size_t chosen = best_of_three(iou);
    std::expected<std::vector<float>, Error> logits = std::vector<float>{};
    // Mask 0 has to be copied to the host for the stability count. If it wins, that copy is
    // returned; otherwise just the winner is fetched as well, so no more than two masks are
    // copied.
    if (!multimask) {
        auto first = mask(0);
        if (!first) return std::unexpected(first.error());
        chosen = choose(iou, *first, false);
        if (chosen == 0) logits = std::move(*first);
    }
    if (chosen != 0) logits = mask(chosen);
    if (!logits) return std::unexpected(logits.error());
    // A padded index has no real score, so 0 is reported instead of NaN.
    return Prediction{std::move(*logits), chosen < decoded->iou.size() ? decoded->iou[chosen] : 0.0f,
                      decoded->object_score};
}

}  // namespace zorva::segment::tracker
