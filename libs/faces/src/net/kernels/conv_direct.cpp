// Convolutions whose groups read one input channel each, by direct accumulation: no column
// matrix, no product, and zero taps cost nothing.

#include <algorithm>

#include "zorva/faces/graph/graph.h"
#include "zorva/faces/net/kernels.h"
#include "net/kernels/conv_common.h"
#include "try.h"

namespace zorva::faces::net {

// Starts each output plane at its bias, then adds one kernel tap at a time over the rectangle of
// outputs whose input lies inside the image. Padding therefore needs no stored zeros. It relies on
// one input channel per group, the case in which `conv` calls it.
std::expected<Tensor, NetError> conv_direct(const graph::Node& node, const Tensor& x, const graph::Graph& g) {
    using U = std::uint64_t;
    const auto& xs = x.shape();
    if (xs.size() != 4 || xs[0] != 1) return std::unexpected(kernels::not_an_image(xs));
    // A missing second input and a name without weights both end at `end()`, so one refusal covers
    // them.
    const auto wit = node.inputs.size() > 1 ? g.weights.find(node.inputs[1]) : g.weights.end();
    if (wit == g.weights.end()) return shape_err("a Conv lost its weights");
    const auto* weights = wit->second.f32();
    if (!weights) return shape_err("non-float Conv weights");
    const auto& wd = wit->second.dims;
    if (wd.size() != 4) return shape_err("a Conv that is not 2-D");
    const std::int64_t group_attr = node.int_attr("group").value_or(1);
    if (group_attr < 1) return shape_err("a bad Conv group");
    const U group = static_cast<U>(group_attr);
    const U C = xs[1], H = xs[2], W = xs[3], M = wd[0], cg = wd[1], kh = wd[2], kw = wd[3];
    U channels = 0;
    // The group is known to be at least 1 here, so the remainder is defined. Requiring it to be 0
    // makes the channel lookup `m / mg` below exact.
    if (__builtin_mul_overflow(group, cg, &channels) || channels != C || M % group != 0 || kh == 0 || kw == 0)
        return shape_err("the Conv weights do not match its input");
    std::span<const float> bias;
    if (node.inputs.size() > 2 && !node.inputs[2].empty()) {
        const auto bit = g.weights.find(node.inputs[2]);
        if (bit != g.weights.end()) {
            const auto* b = bit->second.f32();
            if (!b || b->size() != M) return shape_err("the Conv bias does not match");
            bias = *b;
        }
    }
    ZF_TRY(s, kernels::detail::conv_sizes(node, H, W, "Conv padding overflow"));
    // Must come before the output sizes, whose unsigned subtraction would wrap for a kernel larger
    // than the padded input.
    if (s->padded_h < kh || s->padded_w < kw) return shape_err("the Conv kernel is larger than its input");
    const U out_h = (s->padded_h - kh) / s->stride_h + 1, out_w = (s->padded_w - kw) / s->stride_w + 1;
    ZF_TRY(out, Tensor::zeros({1, M, out_h, out_w}));
    const U mg = M / group, taps = kh * kw, plane = H * W, out_plane = out_h * out_w;
    const auto sh = static_cast<std::int64_t>(s->stride_h), sw = static_cast<std::int64_t>(s->stride_w);
    for (U m = 0; m < M; ++m) {
        float* o = out->data().data() + m * out_plane;
        // Done before the taps, which add to what is there; without a bias the plane keeps the
        // zeros it was created with.
        if (!bias.empty()) std::fill_n(o, out_plane, bias[m]);
        // Consecutive output channels share an input channel: 3 groups and M = 6 give mg = 2, so
        // outputs 4 and 5 read input 2.
        const U c = m / mg;
        if (c >= C || (c + 1) * plane > x.data().size()) return shape_err("a Conv input channel is missing");
        const float* in = x.data().data() + c * plane;
        if ((m + 1) * taps > weights->size()) return shape_err("the Conv weights are too short");
        const float* wm = weights->data() + m * taps;
        for (U t = 0; t < taps; ++t) {
            const float w = wm[t];
            if (w == 0.0f) continue;
            // Offset of this tap from the scaled output position; negative while the tap reaches
            // into the top padding. For a 3 × 3 kernel with pads of 1, tap 1 has dy = -1 and dx =
            // 0.
            const auto dy = static_cast<std::int64_t>(t / kw) - static_cast<std::int64_t>(s->top);
            const auto dx = static_cast<std::int64_t>(t % kw) - static_cast<std::int64_t>(s->left);
            // Output rows and columns whose input lies inside: o × stride + d within [0, size).
            const auto first = [](std::int64_t d, std::int64_t stride) { return d >= 0 ? 0 : (-d + stride - 1) / stride; };
            // Exclusive end, capped at the output size. With size 7, stride 2 and d = 1 it is 3:
            // outputs 0 to 2 read 1, 3 and 5, while output 3 would read 7. The negative case needs
            // its own 0, since truncating division could yield 1.
            const auto past = [](std::int64_t d, std::int64_t stride, std::int64_t size, std::int64_t outs) {
                return size - 1 - d < 0 ? 0 : std::min(outs, (size - 1 - d) / stride + 1);
            };
            const std::int64_t y0 = first(dy, sh), y1 = past(dy, sh, static_cast<std::int64_t>(H), static_cast<std::int64_t>(out_h));
            const std::int64_t x0 = first(dx, sw), x1 = past(dx, sw, static_cast<std::int64_t>(W), static_cast<std::int64_t>(out_w));
            // The bounds already keep the reads inside the plane, so the inner loops need no
            // checks; an empty range simply adds nothing.
            for (std::int64_t oy = y0; oy < y1; ++oy) {
                // `dx` is already included, so output column ox reads `row[ox * sw]`, valid only
                // from x0 up to x1.
                const float* row = in + (oy * sh + dy) * static_cast<std::int64_t>(W) + dx;
                float* orow = o + oy * static_cast<std::int64_t>(out_w);
                if (sw == 1) {
                    for (std::int64_t ox = x0; ox < x1; ++ox) {
                        const float product = w * row[ox];
                        orow[ox] = orow[ox] + product;
                    }
                } else {
                    for (std::int64_t ox = x0; ox < x1; ++ox) {
                        const float product = w * row[ox * sw];
                        orow[ox] = orow[ox] + product;
                    }
                }
            }
        }
    }
    return std::move(*out);
}

}  // namespace zorva::faces::net
