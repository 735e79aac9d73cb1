// Gemm, BatchNormalization and PRelu: the kernels that read constants from the graph.

#include <cmath>

#include <fmt/format.h>

#include "zorva/base/sgemm.h"
#include "zorva/faces/graph/graph.h"
#include "zorva/faces/net/kernels.h"
#include "zorva/faces/net/shape.h"
#include "try.h"

namespace zorva::faces::net::kernels {

namespace {

using U = std::uint64_t;

// An optional input can be left out in two ways: the list ends before it, or its name is empty.
bool has_input(const graph::Node& n, std::size_t i) { return i < n.inputs.size() && !n.inputs[i].empty(); }

// On success the weight is known to hold float32 data, so callers dereference f32() without
// testing it again. The pointer refers into the graph.
std::expected<const graph::Weight*, NetError> float_weight(const graph::Node& n, const graph::Graph& g, std::size_t i) {
    ZF_TRY(w, shape::weight(n, g, i));
    if (!(*w)->f32()) return unsupported(fmt::format("{} needs float32 weights", n.op_type));
    return *w;
}

}  // namespace

// Computes alpha * A * B through sgemm, then adds beta * C in a loop of its own, because C may be
// absent or may need broadcasting.
std::expected<Tensor, NetError> gemm(const graph::Node& node, const Tensor& a, const graph::Graph& g) {
    ZF_TRY(bw, float_weight(node, g, 1));
    const auto& b = *(*bw)->f32();
    const auto& bd = (*bw)->dims;
    const auto& ad = a.shape();
    if (ad.size() != 2) return shape_err("Gemm A is not a matrix");
    if (bd.size() != 2) return shape_err("Gemm B is not a matrix");
    U an = 0, bn = 0;
    // Each shape must multiply out without overflow to exactly the length of its buffer before
    // sgemm is handed the raw data.
    if (__builtin_mul_overflow(ad[0], ad[1], &an) || __builtin_mul_overflow(bd[0], bd[1], &bn) ||
        an != a.data().size() || bn != b.size())
        return shape_err("invalid matrix buffers");
    const auto ta = node.int_attr("transA").value_or(0) != 0 ? base::Transpose::yes : base::Transpose::no;
    const auto tb = node.int_attr("transB").value_or(0) != 0 ? base::Transpose::yes : base::Transpose::no;
    // These are the sizes after transposition. With A {1,512} and B {128,512} under transB, m = 1,
    // k = kb = 512 and n = 128, so the output is {1,128}.
    const U m = ta == base::Transpose::yes ? ad[1] : ad[0], k = ta == base::Transpose::yes ? ad[0] : ad[1];
    const U kb = tb == base::Transpose::yes ? bd[1] : bd[0], n = tb == base::Transpose::yes ? bd[0] : bd[1];
    if (k != kb) return shape_err("incompatible matrices");
    ZF_TRY(out, Tensor::zeros({m, n}));
    const float alpha = shape::float_or(node, "alpha", 1.0f);
    // The matrices are described as they are stored, with the column count as the row stride; the
    // flag alone tells sgemm to read them transposed.
    const auto done = base::sgemm(alpha, {a.data(), ad[0], ad[1], ad[1], ta}, {b, bd[0], bd[1], bd[1], tb}, 0.0f,
                                  {out->data(), m, n, n});
    if (!done)
        return shape_err(done.error() == base::SgemmFault::memory ? "not enough memory for a model tensor"
                                                                  : "incompatible matrices");
    if (has_input(node, 2)) {
        ZF_TRY(cw, shape::weight(node, g, 2));
        ZF_TRY(c, shape::floats(node, g, 2));
        const float beta = shape::float_or(node, "beta", 1.0f);
        // The bias is broadcast against the output: a C of shape {n} repeats on every row, and one
        // of shape {m,1} gives a single value per row.
        const U shape[2] = {m, n};
        auto& o = out->data();
        for (U i = 0; i < o.size(); ++i) {
            const U at = broadcast_offset(i, shape, (*cw)->dims);
            if (at >= c->size()) return shape_err("short matrix bias");
            const float scaled = beta * (*c)[at];
            o[i] = scaled + o[i];
        }
    }
    return std::move(*out);
}

// Folds the four parameters of a channel into one multiplication and one addition, s * x + t.
// Leaving epsilon aside, scale 2 and variance 4 give s = 1; mean 3 and bias 1 give t = 1 - 3 = -2;
// an input of 5 becomes 3. The program compiler's batch_norm does the same arithmetic, so a change
// here must be made there too, or the device's results may drift from the CPU's.
std::expected<Tensor, NetError> batch_norm(const graph::Node& node, const Tensor& x, const graph::Graph& g) {
    const auto& xs = x.shape();
    if (xs.size() < 2) return shape_err("BatchNormalization rank");
    const U C = xs[1];
    ZF_TRY(scale, shape::floats(node, g, 1));
    ZF_TRY(bias, shape::floats(node, g, 2));
    ZF_TRY(mean, shape::floats(node, g, 3));
    ZF_TRY(variance, shape::floats(node, g, 4));
    const float epsilon = shape::float_or(node, "epsilon", 0.00001f);
    ZF_TRY(inner, shape::elements(std::span(xs).subspan(2)));
    ZF_TRY(out, Tensor::zeros(xs));
    const U I = *inner, planes = x.data().size() / I;
    for (U p = 0; p < planes; ++p) {
        // Planes run through the channels once per batch item: with 3 channels, plane 4 is channel
        // 1 of the second item.
        const U c = p % C;
        // The parameter lists come from the model and may be shorter than the channel count, so
        // each is tested before it is indexed.
        if (c >= scale->size()) return shape_err("short BN scale");
        if (c >= variance->size()) return shape_err("short BN variance");
        if (c >= bias->size()) return shape_err("short BN bias");
        if (c >= mean->size()) return shape_err("short BN mean");
        const float s = (*scale)[c] / std::sqrt(epsilon + (*variance)[c]);
        const float shifted = s * (*mean)[c];
        const float t = (*bias)[c] - shifted;
        const float* in = x.data().data() + p * I;
        float* o = out->data().data() + p * I;
        for (U i = 0; i < I; ++i) {
            const float scaled = s * in[i];
            o[i] = t + scaled;
        }
    }
    return std::move(*out);
}

// Uses one slope for a whole plane when the slope's shape allows it, and otherwise looks the slope
// up for each element by broadcasting.
std::expected<Tensor, NetError> prelu(const graph::Node& node, const Tensor& x, const graph::Graph& g) {
    ZF_TRY(sw, float_weight(node, g, 1));
    const auto& slope = *(*sw)->f32();
    const auto& xs = x.shape();
    ZF_TRY(out, Tensor::zeros(xs));
    std::vector<U> padded = (*sw)->dims;
    // Leading ones line the slope's axes up with the input's from the right: {64,1,1} against
    // {1,64,7,7} becomes {1,64,1,1}.
    if (padded.size() < xs.size()) padded.insert(padded.begin(), xs.size() - padded.size(), 1);
    const U C = xs.size() < 2 ? 1 : xs[1];
    bool per_channel = slope.size() == 1;
    if (!per_channel && slope.size() == C) {
        per_channel = true;
        // A matching count is not enough. For an input {1,7,5,7}, a slope of shape {7} has as many
        // values as there are channels but belongs to the last axis; its padded shape {1,1,1,7}
        // sends it to the broadcast path.
        for (std::size_t d = 0; d < padded.size(); ++d) per_channel = per_channel && (d == 1 || padded[d] == 1);
    }
    const auto& in = x.data();
    auto& o = out->data();
    // Both sides, then a selection: signs are random in a network, a branch would guess wrong.
    const auto apply = [](float v, float s) {
        const float scaled = v * s;
        return v < 0.0f ? scaled : v;
    };
    if (per_channel) {
        // Stays 1 for inputs of rank 2 or less, so each element is then a plane of its own.
        U I = 1;
        for (std::size_t d = 2; d < xs.size(); ++d) I *= xs[d];
        const U planes = in.size() / I;
        for (U p = 0; p < planes; ++p) {
            const U at = slope.size() == 1 ? 0 : p % C;
            if (at >= slope.size()) return shape_err("short PRelu slope");
            const float s = slope[at];
            for (U i = p * I; i < (p + 1) * I; ++i) o[i] = apply(in[i], s);
        }
    } else {
        for (U j = 0; j < in.size(); ++j) {
            // The padded shape has at least the input's rank, and broadcast_offset matches the
            // axes from the last one.
            const U at = broadcast_offset(j, xs, padded);
            if (at >= slope.size()) return shape_err("bad PRelu broadcast");
            o[j] = apply(in[j], slope[at]);
        }
    }
    return std::move(*out);
}

}  // namespace zorva::faces::net::kernels
