/*
 * Carries out simple tensor operators on the CPU, each reading one input tensor and writing a
 * newly made one. The unary operators share one elementwise loop; pooling and resizing accept a
 * single image in channel, row, column order; reshaping and transposing work on general shapes.
 * Reshape and Resize take their target shape or scales from constants in the graph and refuse
 * values computed at run time. Attributes and shapes are checked before the output is filled, and
 * failures come back as errors. Nothing is shared between calls.
 */
#include "net/operators.h"

#include <cmath>
#include <limits>

#include "zorva/faces/graph/graph.h"
#include "zorva/faces/net/attrs.h"
#include "zorva/faces/net/kernels.h"
#include "try.h"

namespace zorva::faces::net::ops {

namespace {

using U = std::uint64_t;

template <class F>
std::expected<Tensor, NetError> each(const Tensor& x, F f) {
    ZF_TRY(out, Tensor::zeros(x.shape()));
    const auto& in = x.data();
    auto& o = out->data();
    for (std::size_t i = 0; i < in.size(); ++i) o[i] = f(in[i]);
    return std::move(*out);
}

}  // namespace

std::expected<Tensor, NetError> relu(const Tensor& x) {
    // The comparison is false for NaN and for negative zero, so both become +0.0.
    return each(x, [](float v) { return v > 0.0f ? v : 0.0f; });
}

std::expected<Tensor, NetError> sigmoid(const Tensor& x) {
    return each(x, [](float v) {
        // The extremes stay finite: for a very negative v the exponential overflows to infinity
        // and the quotient is 0, and for a large v it vanishes and the result is 1.
        const float e = std::exp(-v);
        return 1.0f / (e + 1.0f);
    });
}

std::expected<Tensor, NetError> max_pool(const graph::Node& node, const Tensor& x) {
    const auto& xs = x.shape();
    if (xs.size() != 4 || xs[0] != 1) return std::unexpected(kernels::not_an_image(xs));
    ZF_TRY(k, pair(node, "kernel_shape", 1));
    ZF_TRY(s, pair(node, "strides", 1));
    ZF_TRY(p, pads(node));
    if (*p != Pads{}) return unsupported("a padded MaxPool");
    const U C = xs[1], H = xs[2], W = xs[3], kh = k->first, kw = k->second, sh = s->first, sw = s->second;
    // Has to precede the size computation, whose unsigned subtractions would wrap for a window
    // larger than the input.
    if (W < kw || H < kh) return shape_err("the MaxPool window is larger than its input");
    // Only whole windows count. A width of 8 with a window of 3 and a stride of 2 gives 5 / 2 + 1
    // = 3 positions, starting at 0, 2 and 4; the last column is not read.
    const U oh = (H - kh) / sh + 1, ow = (W - kw) / sw + 1;
    ZF_TRY(out, Tensor::zeros({1, C, oh, ow}));
    float* o = out->data().data();
    for (U c = 0; c < C; ++c) {
        const float* plane = x.data().data() + c * H * W;
        for (U oy = 0; oy < oh; ++oy)
            for (U ox = 0; ox < ow; ++ox) {
                // Starting below every finite number lets an all-negative window report its true
                // maximum. A window holding nothing but NaN yields negative infinity.
                float best = -std::numeric_limits<float>::infinity();
                for (U y = oy * sh; y < oy * sh + kh; ++y)
                    for (U xx = ox * sw; xx < ox * sw + kw; ++xx) {
                        const float v = plane[y * W + xx];
                        if (v > best) best = v;  // a NaN never replaces a number
                    }
                *o++ = best;
            }
    }
    return std::move(*out);
}

// The target must be a constant int64 weight. A 0 copies the input's dimension at the same
// position, and a single -1 is worked out from the element count. For an input {2,3,4} and a
// target {0,-1}, the first axis becomes 2 and the second 24 / 2 = 12.
std::expected<Tensor, NetError> reshape(const graph::Node& node, const Tensor& x, const graph::Graph& g) {
    const auto it = node.inputs.size() > 1 ? g.weights.find(node.inputs[1]) : g.weights.end();
    const auto* target = it == g.weights.end() ? nullptr : it->second.i64();
    if (!target) return unsupported("a Reshape with a computed shape");
    const auto& xs = x.shape();
    std::vector<std::size_t> shape(target->size());
    std::optional<std::size_t> inferred;
    for (std::size_t i = 0; i < target->size(); ++i) {
        const std::int64_t v = (*target)[i];
        if (v == -1) {
            if (inferred) return shape_err("a bad Reshape dimension");
            inferred = i;
            // The placeholder 1 keeps the unknown axis from affecting the product of the known
            // ones; position i is remembered so that it can be filled in later.
            shape[i] = 1;
        } else if (v == 0) {
            if (i >= xs.size()) return shape_err("a Reshape copies a missing dimension");
            shape[i] = xs[i];
        } else if (v < 1) {
            return shape_err("a bad Reshape dimension");
        } else {
            shape[i] = static_cast<std::size_t>(v);
        }
    }
    std::size_t product = 1;
    bool overflow = false;
    for (const std::size_t d : shape) overflow = overflow || __builtin_mul_overflow(product, d, &product);
    if (!overflow && inferred) {
        if (x.data().size() % product != 0) return shape_err("the Reshape does not divide evenly");
        shape[*inferred] = x.data().size() / product;
    }
    return kernels::copied(std::move(shape), x.data());
}

// Output axis d is input axis perm[d]; without a perm attribute the axes are reversed. The output
// is filled in order while a coordinate counter supplies the matching input offset.
std::expected<Tensor, NetError> transpose(const graph::Node& node, const Tensor& x) {
    const auto& xs = x.shape();
    const std::size_t rank = xs.size();
    std::vector<std::int64_t> perm;
    if (const auto given = node.ints("perm")) {
        perm.assign(given->begin(), given->end());
    } else {
        for (std::size_t i = 0; i < rank; ++i) perm.push_back(static_cast<std::int64_t>(rank - 1 - i));
    }
    for (const std::int64_t p : perm)
        if (p < 0) return shape_err("a negative permutation");
    // Marks each axis as it is used, so a repeated or out-of-range one is caught. With the length
    // equal to the rank, passing means every axis appears exactly once, and perm can index the
    // shape below.
    std::vector<bool> seen(rank, false);
    bool fits = perm.size() == rank;
    for (const std::int64_t p : perm) {
        const auto at = static_cast<std::size_t>(p);
        fits = fits && at < rank && !seen[at];
        if (at < rank) seen[at] = true;
    }
    if (!fits) return shape_err("the Transpose permutation does not match the tensor");
    std::vector<U> stride(rank, 1);
    // Row-major strides: a shape {2,3,4} gives {12,4,1}. The last axis keeps its initial 1.
    for (std::size_t d = rank; d-- > 1;) stride[d - 1] = stride[d] * xs[d];
    std::vector<std::size_t> shape(rank);
    std::vector<U> from(rank);  // the input stride of each output axis
    // With that shape and perm {2,0,1}, the output shape is {4,2,3} and its axes step through the
    // input by {1,12,4}.
    for (std::size_t d = 0; d < rank; ++d) {
        shape[d] = xs[static_cast<std::size_t>(perm[d])];
        from[d] = stride[static_cast<std::size_t>(perm[d])];
    }
    ZF_TRY(out, Tensor::zeros(shape));
    auto& o = out->data();
    std::vector<U> coord(rank, 0);
    const auto& in = x.data();
    for (std::size_t i = 0; i < o.size(); ++i) {
        // In the same example, output coordinate (1,0,2) reads input element 1 * 1 + 0 * 12 + 2 *
        // 4 = 9.
        U at = 0;
        for (std::size_t d = 0; d < rank; ++d) at += coord[d] * from[d];
        o[i] = in[at];
        for (std::size_t d = rank; d-- > 0;) {  // the next output coordinate
            // Works like an odometer: an axis that has not reached its end stops the carry, and a
            // full one returns to zero and advances the axis before it.
            if (++coord[d] < shape[d]) break;
            coord[d] = 0;
        }
    }
    return std::move(*out);
}

// Enlarges by repeating pixels, with whole factors for height and width and none for batch or
// channels.
std::expected<Tensor, NetError> resize(const graph::Node& node, const Tensor& x, const graph::Graph& g) {
    const auto& xs = x.shape();
    if (xs.size() != 4 || xs[0] != 1) return std::unexpected(kernels::not_an_image(xs));
    const auto it = node.inputs.size() >= 3 ? g.weights.find(node.inputs[2]) : g.weights.end();
    const auto* scales = it == g.weights.end() ? nullptr : it->second.f32();
    if (!scales || scales->size() != 4) return unsupported("a Resize whose scales are not four floats");
    // The range test also turns away NaN, since its comparisons are false, and it makes the later
    // conversion to integer exact.
    const auto whole = [](float s) { return s >= 1.0f && s <= 16.0f && std::floor(s) == s; };
    if (!whole((*scales)[2]) || !whole((*scales)[3]))
        return unsupported("a Resize by a scale that is not a whole number from 1 to 16");
    if ((*scales)[0] != 1.0f || (*scales)[1] != 1.0f) return unsupported("a Resize that scales channels");
    const U C = xs[1], H = xs[2], W = xs[3];
    const auto sh = static_cast<U>((*scales)[2]), sw = static_cast<U>((*scales)[3]);
    ZF_TRY(out, Tensor::zeros({1, C, H * sh, W * sw}));
    float* o = out->data().data();
    for (U c = 0; c < C; ++c)
        for (U y = 0; y < H * sh; ++y) {
            // Integer division picks the source row: with a factor of 2, output rows 4 and 5 both
            // read input row 2. The columns repeat in the same way.
            const float* row = x.data().data() + (c * H + y / sh) * W;
            for (U xx = 0; xx < W * sw; ++xx) *o++ = row[xx / sw];
        }
    return std::move(*out);
}

}  // namespace zorva::faces::net::ops
