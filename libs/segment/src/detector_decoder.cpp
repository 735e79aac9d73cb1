// The detector's text conditioning, encoder and decoder layers, and the box embeddings the
// decoder's queries are positioned with.

#include <cmath>

#include "zorva/base/parallel.h"
#include "zorva/segment/detector.h"

namespace zorva::segment::detector {
namespace {

using tensor::Tensor;

std::expected<Tensor, Error> sum(const Tensor& a, const Tensor& b) { return lifted(tensor::add(a, b)); }

// norm(x + f): the post-norm residual of the decoder.
std::expected<Tensor, Error> residual_norm(const nn::LayerNorm& norm, const Tensor& x,
                                           const std::expected<Tensor, Error>& f) {
    // Taking the sublayer's result unopened lets callers nest the attention call in the argument;
    // its error passes straight through.
    if (!f) return f;
    auto s = sum(x, *f);
    if (!s) return s;
    return norm.forward(*s);
}

// (1, n, width) with a row of zeros put in front along dimension 1.
std::expected<Tensor, Error> zero_row_first(const Tensor& x) {
    // The row in front belongs to the presence token, which has no box and so gets a zero
    // position.
    const std::vector<Tensor> parts{Tensor::zeros({x.dim(0), 1, x.dim(2)}, x.device()), x};
    return lifted(tensor::cat(parts, 1));
}

}  // namespace

// The mask serves twice: inside the text encoder it is combined with the causal order, and here it
// becomes a bias that hides padding when image tokens or queries attend to the text. The features
// are projected to the detector's width first, since those attentions take keys of that width.
std::expected<Text, Error> Detector::text(const std::vector<std::uint32_t>& ids, const std::vector<bool>& mask) const {
    auto encoded = text_encoder_.forward(ids, mask);
    if (!encoded) return std::unexpected(encoded.error());
    auto projected = text_projection_.forward(*encoded);
    if (!projected) return std::unexpected(projected.error());
    auto bias = nn::padding_bias(mask, device_);
    if (!bias) return std::unexpected(bias.error());
    return Text{std::move(*projected), std::move(*bias), mask};
}

// Image tokens pass through self-attention, attention to the text and a feed-forward network in
// each layer. Each sublayer reads a normalised copy and adds to the running sum, which is returned
// without a final norm.
std::expected<Tensor, Error> Detector::encode(const Features& features, const Text& text) const {
    Tensor x = features.src;
    for (const EncoderLayer& l : encoder_) {
        auto h = l.norm1.forward(x);
        if (!h) return h;
        // Positions go into queries and keys but not into the values, so they steer where
        // attention looks without being added to the content. They are added afresh in every
        // layer.
        auto q = sum(*h, features.pos);
        if (!q) return q;
        auto a = l.self_attn.forward(*q, *q, *h, std::nullopt);
        if (!a) return a;
        auto x1 = sum(x, *a);
        if (!x1) return x1;
        auto h2 = l.norm2.forward(*x1);
        if (!h2) return h2;
        // Text keys carry no added positions here, and key_bias hides the padding.
        auto c = l.cross_attn.forward(*h2, text.features, text.features, text.key_bias);
        if (!c) return c;
        auto x2 = sum(*x1, *c);
        if (!x2) return x2;
        auto h3 = l.norm3.forward(*x2);
        if (!h3) return h3;
        auto m = l.mlp.forward(*h3);
        if (!m) return m;
        auto x3 = sum(*x2, *m);
        if (!x3) return x3;
        x = std::move(*x3);
    }
    return x;
}

// The state before layer 0: targets are the presence token followed by the queries, (1, 1 +
// queries, width), and the sigmoid brings the boxes between 0 and 1. States and presence stay
// empty until a layer has run.
std::expected<Decoded, Error> Detector::decoder_start() const {
    const std::vector<Tensor> parts{presence_token_, query_embed_};
    auto targets = lifted(tensor::cat(parts, 1));
    if (!targets) return std::unexpected(targets.error());
    return Decoded{std::move(*targets), tensor::sigmoid(reference_points_), Tensor(), Tensor()};
}

// One step of refinement: the returned Decoded is the `from` of the next layer. Query positions
// and the vision bias are both computed from the boxes of the step before, so layers must run in
// index order, each on the previous result.
std::expected<Decoded, Error> Detector::decoder_layer(std::size_t index, const Decoded& from, const Features& features,
                                                      const Text& text, const Tensor& memory,
                                                      const Tensor& memory_keys) const {
    if (index >= decoder_.size()) return std::unexpected(model_error("decoder has no layer " + std::to_string(index)));
    const DecoderLayer& l = decoder_[index];
    auto sine = box_sine(device_, from.boxes, config_.width / 2);
    if (!sine) return std::unexpected(sine.error());
    auto placed = ref_point_head_.forward(*sine);
    if (!placed) return std::unexpected(placed.error());
    // There are only `queries` boxes but one more target, so the extra row makes the lengths
    // agree.
    auto positions = zero_row_first(*placed);
    if (!positions) return std::unexpected(positions.error());
    auto bias = rpb(from.boxes, features.size);
    if (!bias) return std::unexpected(bias.error());

    auto q = sum(from.targets, *positions);
    if (!q) return std::unexpected(q.error());
    auto t = residual_norm(l.self_attn_norm, from.targets, l.self_attn.forward(*q, *q, from.targets, std::nullopt));
    if (!t) return std::unexpected(t.error());
    // The query is rebuilt from the updated targets before each attention, because `t` never
    // contains the positions.
    q = sum(*t, *positions);
    if (!q) return std::unexpected(q.error());
    t = residual_norm(l.text_cross_attn_norm, *t,
                      l.text_cross_attn.forward(*q, text.features, text.features, text.key_bias));
    if (!t) return std::unexpected(t.error());
    q = sum(*t, *positions);
    if (!q) return std::unexpected(q.error());
    // The keys and values are passed separately: memory_keys decides the match and memory supplies
    // the content. The bias differs by head and favours or discourages grid cells according to
    // each query's box.
    t = residual_norm(l.vision_cross_attn_norm, *t, l.vision_cross_attn.forward(*q, memory_keys, memory, *bias));
    if (!t) return std::unexpected(t.error());
    t = residual_norm(l.mlp_norm, *t, l.mlp.forward(*t));
    if (!t) return std::unexpected(t.error());

    const std::size_t n = config_.queries;
    // Rows 1 to n are the queries; row 0 is the presence token, read separately below.
    auto queries = lifted(t->narrow(1, 1, n));
    if (!queries) return std::unexpected(queries.error());
    // The output norm feeds the box head and the returned states only. The targets handed to the
    // next layer are `t` without it.
    auto states = output_norm_.forward(*queries);
    if (!states) return std::unexpected(states.error());
    auto moved = box_head_.forward(*states);
    if (!moved) return std::unexpected(moved.error());
    // The correction is added before the sigmoid, so a box cannot leave the range 0 to 1. A
    // coordinate of 0.5 becomes 0 here; a correction of 1 then gives sigmoid(1) ≈ 0.731.
    auto before = nn::inverse_sigmoid(from.boxes);
    if (!before) return std::unexpected(before.error());
    auto boxes = sum(*moved, *before);
    if (!boxes) return std::unexpected(boxes.error());
    auto token = lifted(t->narrow(1, 0, 1));
    if (!token) return std::unexpected(token.error());
    auto normed = presence_norm_.forward(*token);
    if (!normed) return std::unexpected(normed.error());
    auto presence = presence_head_.forward(*normed);
    if (!presence) return std::unexpected(presence.error());
    // Presence is left as a raw score, held between −10 and 10, and not passed through a sigmoid
    // here.
    return Decoded{std::move(*t), tensor::sigmoid(*boxes), std::move(*states), tensor::clamp(*presence, -10.0f, 10.0f)};
}

// Turns boxes (…, 4) into (…, 4 · k): each coordinate gets k values, alternating sine and cosine
// over falling frequencies.
std::expected<Tensor, Error> Detector::box_sine(tensor::Device device, const Tensor& boxes, std::size_t k) {
    if (boxes.rank() == 0 || boxes.dim(boxes.rank() - 1) != 4)
        return std::unexpected(tensor::message("box embedding of shape " + tensor::shape_text(boxes.shape())));
    std::vector<float> f(k);
    // Integer division i / 2 gives a sine and the cosine after it the same divisor. For k = 4 the
    // divisors are 1, 1, 100, 100.
    for (std::size_t i = 0; i < k; ++i) f[i] = float(std::pow(10000.0, 2.0 * double(i / 2) / double(k)));
    const float two_pi = float(6.283185307179586);
    const std::vector<float> b = boxes.to_vec();
    const std::size_t count = b.size() / 4;
    std::vector<float> out(count * 4 * k);
    // The centre's y comes before its x, then width and height. ref_point_head_ takes the values
    // by place, so this order has to match its weights.
    constexpr std::size_t ORDER[] = {1, 0, 2, 3};
    for (std::size_t j = 0; j < count; ++j)
        for (std::size_t s = 0; s < 4; ++s) {
            // Coordinates from 0 to 1 span one full turn: 0.25 becomes π ÷ 2, whose first pair is
            // sine 1 and cosine 0.
            const float c = b[j * 4 + ORDER[s]] * two_pi;
            float* row = out.data() + (j * 4 + s) * k;
            for (std::size_t i = 0; i < k; ++i) row[i] = i % 2 == 0 ? std::sin(c / f[i]) : std::cos(c / f[i]);
        }
    tensor::Shape shape = boxes.shape();
    shape.back() = 4 * k;
    return lifted(Tensor::from_vec(std::move(out), std::move(shape), device));
}

// Builds the bias (1, heads, n + 1, side²) added to the vision attention scores. Each box edge is
// measured against the grid lines, a small network per axis turns the offsets into one value per
// head, and the two axes are summed for every cell.
std::expected<Tensor, Error> Detector::rpb(const Tensor& boxes, std::size_t side) const {
    const std::size_t n = config_.queries, heads = config_.heads, s = side;
    // Exactly one image's boxes are accepted, since the loops below index n boxes and the result
    // has a batch of 1.
    if (boxes.elements() != n * 4)
        return std::unexpected(tensor::message("box bias of boxes " + tensor::shape_text(boxes.shape())));
    auto corners = nn::cxcywh_to_xyxy(boxes);
    if (!corners) return std::unexpected(corners.error());
    const std::vector<float> b = corners->to_vec();
    const float step = float(1.0 / double(s));
    const float ln8 = float(2.0794415416798357);
    // A signed logarithmic scale, fine near an edge and coarse far from it: sign · ln(|8d| + 1) ÷
    // ln 8. An offset of 0.125 gives ln 2 ÷ ln 8 = 1/3, and −0.125 gives −1/3.
    const auto scaled = [&](float d) {
        const float v = 8.0f * d;
        const float sign = v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f;
        return sign * std::log(std::abs(v) + 1.0f) / ln8;
    };
    // Offsets of every grid line from the box's two edges on one axis (column `lo` and lo + 2).
    const auto offsets = [&](std::size_t lo) {
        std::vector<float> d(n * s * 2);
        for (std::size_t q = 0; q < n; ++q)
            for (std::size_t i = 0; i < s; ++i) {
                const float g = float(i) * step;
                d[(q * s + i) * 2] = scaled(g - b[q * 4 + lo]);
                d[(q * s + i) * 2 + 1] = scaled(g - b[q * 4 + lo + 2]);
            }
        return lifted(Tensor::from_vec(std::move(d), {n, s, 2}, device_));
    };
    // The corners are (x0, y0, x1, y1), so starting at column 1 reads y0 and y1, and starting at 0
    // reads x0 and x1.
    auto dy = offsets(1);
    if (!dy) return std::unexpected(dy.error());
    auto dx = offsets(0);
    if (!dx) return std::unexpected(dx.error());
    auto ey_t = rpb_y_.forward(*dy);
    if (!ey_t) return std::unexpected(ey_t.error());
    auto ex_t = rpb_x_.forward(*dx);
    if (!ex_t) return std::unexpected(ex_t.error());
    // The loops below index the raw values, so both sizes are checked first.
    if (ey_t->elements() != n * s * heads || ex_t->elements() != n * s * heads)
        return std::unexpected(tensor::message("box bias embeddings of shape " + tensor::shape_text(ey_t->shape())));
    // These spans point into ey_t and ex_t, which must live until the loop has finished.
    const std::span<const float> ey = ey_t->values(), ex = ex_t->values();
    // Memory starts unset, so each row has to be written in full, including the presence token's
    // zeros.
    Tensor out = Tensor::uninitialized({1, heads, n + 1, s * s}, device_);
    const std::span<float> o = out.mutable_values();
    // Row (head, target): zeros for the presence token, else ey(q, y, head) + ex(q, x, head).
    (void)base::par_for(heads * (n + 1), [&](std::size_t row) {
        // Rows run over targets within a head: with n = 200, row 402 is head 2, target 0. Each row
        // writes its own s² values, so parallel rows never touch the same memory.
        const std::size_t h = row / (n + 1), t = row % (n + 1);
        float* dst = o.data() + row * s * s;
        if (t == 0) {
            std::fill(dst, dst + s * s, 0.0f);
            return;
        }
        // Target 0 is the presence token, so target t reads box t − 1.
        const std::size_t q = t - 1;
        // Summing per-axis values needs only 2 · s network results per box instead of s²: 144
        // rather than 5184 for s = 72.
        for (std::size_t y = 0; y < s; ++y) {
            const float a = ey[(q * s + y) * heads + h];
            for (std::size_t x = 0; x < s; ++x) dst[y * s + x] = a + ex[(q * s + x) * heads + h];
        }
    });
    return out;
}

}  // namespace zorva::segment::detector
