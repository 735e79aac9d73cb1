// Attention: the projections, heads split out, and the scaled dot product run over groups of
// heads so that one score tensor stays bounded.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "zorva/segment/nn.h"
#include "zorva/tensor/gpu.h"

namespace zorva::segment::nn {

// A count of heads whose scores fit the limit together: one head has b · n_q · n_k scores, and the
// limit is divided by that, rounding down. With b = 1, n_q = n_k = 5184 and a limit of
// 100,000,000, one head has 26,873,856 scores, so 3 heads go at once.
std::size_t heads_per_chunk(std::size_t b, std::size_t n_q, std::size_t n_k, std::size_t h, std::uint64_t limit) {
    std::uint64_t total = 0;
    // An overflowing product is pinned to the largest value; a wrapped one could look small and
    // let every head through at once.
    if (__builtin_mul_overflow(std::uint64_t(b), std::uint64_t(n_q), &total) ||
        __builtin_mul_overflow(total, std::uint64_t(n_k), &total))
        total = std::numeric_limits<std::uint64_t>::max();
    // A single head over the limit still runs alone, since the work is divided by heads and no
    // further.
    if (total > limit) return 1;
    // The inner max avoids dividing by zero when a dimension is empty. The outer one keeps the
    // result at 1 or more, because sdpa steps its loop by it and a step of 0 would never end.
    return std::max<std::size_t>(1, std::min<std::uint64_t>(h, limit / std::max<std::uint64_t>(total, 1)));
}

// Each group of heads goes through softmax(q · kᵀ · scale + mask) · v, and the groups are joined
// again along dimension 1. Heads never mix here, so the grouping changes memory use and not the
// meaning. The mask is added to the scores: 0 leaves a key visible, a very large negative number
// hides it.
std::expected<Tensor, Error> sdpa(const Tensor& q, const Tensor& k, const Tensor& v, const std::optional<Tensor>& mask,
                                  double scale, std::uint64_t limit) {
    // Zero heads are refused because the loop would then produce no output to return or join.
    if (q.rank() != 4 || k.rank() != 4 || v.rank() != 4 || q.dim(1) == 0)
        return std::unexpected(tensor::message("attention over tensors of shapes " + tensor::shape_text(q.shape()) +
                                               ", " + tensor::shape_text(k.shape()) + " and " +
                                               tensor::shape_text(v.shape())));
    const std::size_t h = q.dim(1);
    // A device whose buffers are smaller than a chunk's scores takes fewer heads at once.
    limit = std::min<std::uint64_t>(limit, tensor::largest_buffer(q.device()));
    const std::size_t c = heads_per_chunk(q.dim(0), q.dim(2), k.dim(2), h, limit);
    // A mask with its own values for each head must be cut to the same heads as q. One with a
    // single entry in dimension 1, such as the text encoder's (1, 1, n, n), is added whole to
    // every group.
    const bool per_head = mask && mask->rank() >= 2 && mask->dim(1) > 1;
    std::vector<Tensor> outs;
    for (std::size_t s = 0; s < h; s += c) {
        // The last group may be smaller: 16 heads taken 3 at a time end with a group of 1.
        const std::size_t n = std::min(c, h - s);
        auto qc = q.narrow(1, s, n);
        auto kn = k.narrow(1, s, n);
        // Keys become (b, heads, dim, n_k) so that the product has one row per query and one
        // column per key. A failed narrow is passed along and caught by the check below.
        auto kc = kn ? kn->transpose(2, 3) : kn;
        auto vc = v.narrow(1, s, n);
        if (!qc || !kc || !vc) return std::unexpected(!qc ? qc.error() : !kc ? kc.error() : vc.error());
        auto scores = tensor::matmul(*qc, *kc, static_cast<float>(scale));
        if (!scores) return std::unexpected(scores.error());
        Tensor x = std::move(*scores);
        if (mask) {
            auto m = per_head ? mask->narrow(1, s, n) : std::expected<Tensor, tensor::Error>(*mask);
            if (!m) return std::unexpected(m.error());
            auto masked = tensor::add(x, *m);
            if (!masked) return std::unexpected(masked.error());
            x = std::move(*masked);
        }
        auto p = tensor::softmax_last(std::move(x));
        if (!p) return std::unexpected(p.error());
        auto o = tensor::matmul(*p, *vc);
        if (!o) return std::unexpected(o.error());
        outs.push_back(std::move(*o));
    }
    if (outs.size() == 1) return std::move(outs[0]);
    auto joined = tensor::cat(outs, 1);
    if (!joined) return std::unexpected(joined.error());
    return std::move(*joined);
}

// The output projection's name is a parameter because the networks store it differently:
// "out_proj" in the text encoder, "o_proj" in the detector. `heads` must be nonzero and divide
// d_inner, or the reshape in split will not match the projected width.
std::expected<Attention, Error> Attention::named(std::size_t d_in, std::size_t d_inner, std::size_t heads,
                                                 std::string_view out_name, const WeightView& view) {
    Attention a;
    auto q = Linear::load(d_in, d_inner, view.push("q_proj"));
    if (!q) return std::unexpected(q.error());
    auto k = Linear::load(d_in, d_inner, view.push("k_proj"));
    if (!k) return std::unexpected(k.error());
    auto v = Linear::load(d_in, d_inner, view.push("v_proj"));
    if (!v) return std::unexpected(v.error());
    auto o = Linear::load(d_inner, d_in, view.push(out_name));
    if (!o) return std::unexpected(o.error());
    a.q_ = std::move(*q);
    a.k_ = std::move(*k);
    a.v_ = std::move(*v);
    a.out_ = std::move(*o);
    a.heads_ = heads;
    a.head_dim_ = d_inner / heads;
    return a;
}

// Projections only, with heads still joined and no attention run, for a caller that does those
// steps itself.
std::expected<std::array<Tensor, 3>, Error> Attention::qkv(const Tensor& x) const {
    auto q = q_.forward(x);
    if (!q) return std::unexpected(q.error());
    auto k = k_.forward(x);
    if (!k) return std::unexpected(k.error());
    auto v = v_.forward(x);
    if (!v) return std::unexpected(v.error());
    return std::array<Tensor, 3>{std::move(*q), std::move(*k), std::move(*v)};
}

// (b, n, heads · head_dim) becomes (b, heads, n, head_dim), the layout sdpa expects.
std::expected<Tensor, Error> Attention::split(const Tensor& x, std::size_t heads, std::size_t head_dim) {
    if (x.rank() != 3)
        return std::unexpected(tensor::message("cannot split heads of a tensor of shape " + tensor::shape_text(x.shape())));
    auto r = x.reshape({x.dim(0), x.dim(1), heads, head_dim});
    if (!r) return std::unexpected(r.error());
    auto t = r->transpose(1, 2);
    if (!t) return std::unexpected(t.error());
    return t->contiguous();
}

std::expected<Tensor, Error> Attention::forward(const Tensor& queries, const Tensor& keys, const Tensor& values,
                                                const std::optional<Tensor>& mask) const {
    auto pq = q_.forward(queries);
    if (!pq) return pq;
    auto pk = k_.forward(keys);
    if (!pk) return pk;
    auto pv = v_.forward(values);
    if (!pv) return pv;
    auto q = split(*pq, heads_, head_dim_);
    if (!q) return q;
    auto k = split(*pk, heads_, head_dim_);
    if (!k) return k;
    auto v = split(*pv, heads_, head_dim_);
    if (!v) return v;
    // Scores are scaled by 1 ÷ √head_dim; a head_dim of 64 gives 0.125.
    auto o = sdpa(*q, *k, *v, mask, std::pow(double(head_dim_), -0.5));
    if (!o) return o;
    // Heads must return to the place beside their features before flattening; reshaping (b, heads,
    // n, dim) directly would put values of different tokens into one row.
    auto t = o->transpose(1, 2);
    if (!t) return std::unexpected(t.error());
    auto flat = t->reshape({queries.dim(0), queries.dim(1), heads_ * head_dim_});
    if (!flat) return std::unexpected(flat.error());
    return out_.forward(*flat);
}

}  // namespace zorva::segment::nn
