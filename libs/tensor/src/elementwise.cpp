// Element-wise arithmetic with broadcasting, and the activations.

#include <cmath>
#include <numbers>

#include "gpu/ops.h"
#include "walk.h"
#include "zorva/tensor/ops.h"

namespace zorva::tensor {
namespace {

using detail::gpu::Arith;
using detail::gpu::Map;

// The shared path of the four arithmetic operations. `kind` selects the GPU kernel and `op` does
// the same work on the CPU, so the two must name the same operation. `op` must not depend on the
// order in which elements are visited.
template <class Op>
std::expected<Tensor, Error> binary(const Tensor& a, const Tensor& b, Arith kind, Op op) {
    auto shape = broadcast_shape(a.shape(), b.shape());
    if (!shape) return std::unexpected(shape.error());
    // Both operands become views of the result's shape; a repeated dimension has stride 0, so
    // nothing is copied.
    auto wa = a.broadcast_as(*shape);
    auto wb = b.broadcast_as(*shape);
    if (!wa || !wb) return std::unexpected(!wa ? wa.error() : wb.error());
    if (detail::gpu::takes(a, {&b}, element_count(*shape))) return detail::gpu::arith(*wa, *wb, kind, *shape);
    // The values may start out undefined because the row loops below write each of them.
    Tensor out = Tensor::uninitialized(*shape, a.device());
    float* dst = out.mutable_values().data();
    const float* pa = wa->base();
    const float* pb = wb->base();
    const auto w = detail::make_walk<2>(*shape, {wa->strides(), wb->strides()});
    const std::size_t length = w.row_length(), sa = w.row_stride(0), sb = w.row_stride(1);
    detail::for_rows(w, [&](std::size_t row, const std::array<std::size_t, 2>& off) {
        const float* x = pa + off[0];
        const float* y = pb + off[1];
        float* d = dst + row * length;
        // The common strides get loops without an index multiplication. For [2, 3] with [2, 1] the
        // second operand's row stride is 0, so each row uses y[0] throughout. Two repeated
        // operands fall to the last loop, where i × 0 keeps reading the first value.
        if (sa == 1 && sb == 1)
            for (std::size_t i = 0; i < length; ++i) d[i] = op(x[i], y[i]);
        else if (sa == 1 && sb == 0)
            for (std::size_t i = 0; i < length; ++i) d[i] = op(x[i], y[0]);
        else if (sa == 0 && sb == 1)
            for (std::size_t i = 0; i < length; ++i) d[i] = op(x[0], y[i]);
        else
            for (std::size_t i = 0; i < length; ++i) d[i] = op(x[i * sa], y[i * sb]);
    });
    return out;
}

// The shared path of the activations. `p` and `q` carry to the GPU kernel the constants that `op`
// has captured for the CPU, so both must be given in step.
template <class Op>
Tensor unary(const Tensor& x, Map kind, Op op, float p = 0.0f, float q = 0.0f) {
    if (detail::gpu::takes(x, {}, x.elements())) return detail::gpu::map(x, kind, p, q);
    // Kept in a named tensor because a strided view gets new storage here, which must outlive
    // `src`.
    const Tensor dense = x.contiguous();
    Tensor out = Tensor::uninitialized(x.shape(), x.device());
    const float* src = dense.base();
    float* dst = out.mutable_values().data();
    const std::size_t n = x.elements();
    // Up to 32768 values stay on the calling thread; more are split into chunks of 16384, each
    // writing its own range, so `op` may run on several threads at once.
    if (n <= 32768) {
        for (std::size_t i = 0; i < n; ++i) dst[i] = op(src[i]);
        return out;
    }
    (void)base::par_chunks(n, 16384, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) dst[i] = op(src[i]);
    });
    return out;
}

}  // namespace

// Shapes are aligned at their last dimension and the shorter one counts as 1 in front: [2, 1, 3]
// with [4, 3] gives [2, 4, 3].
std::expected<Shape, Error> broadcast_shape(const Shape& a, const Shape& b) {
    const std::size_t rank = std::max(a.size(), b.size());
    Shape out(rank);
    for (std::size_t i = 0; i < rank; ++i) {
        const std::size_t da = i < rank - a.size() ? 1 : a[i - (rank - a.size())];
        const std::size_t db = i < rank - b.size() ? 1 : b[i - (rank - b.size())];
        if (da != db && da != 1 && db != 1)
            return std::unexpected(message("shapes " + shape_text(a) + " and " + shape_text(b) + " do not broadcast"));
        // Taking the other side when one is 1, rather than the larger, lets an empty dimension
        // win: 1 with 0 gives 0.
        out[i] = da == 1 ? db : da;
    }
    return out;
}

std::expected<Tensor, Error> add(const Tensor& a, const Tensor& b) {
    return binary(a, b, Arith::add, [](float x, float y) { return x + y; });
}
std::expected<Tensor, Error> sub(const Tensor& a, const Tensor& b) {
    return binary(a, b, Arith::sub, [](float x, float y) { return x - y; });
}
std::expected<Tensor, Error> mul(const Tensor& a, const Tensor& b) {
    return binary(a, b, Arith::mul, [](float x, float y) { return x * y; });
}
// Division by zero is no error here: on the CPU it follows floating-point rules and gives an
// infinity or NaN.
std::expected<Tensor, Error> div(const Tensor& a, const Tensor& b) {
    return binary(a, b, Arith::div, [](float x, float y) { return x / y; });
}

Tensor affine(const Tensor& x, float scale, float shift) {
    return unary(x, Map::affine, [=](float v) { return v * scale + shift; }, scale, shift);
}
Tensor neg(const Tensor& x) {
    return unary(x, Map::neg, [](float v) { return -v; });
}
Tensor exp(const Tensor& x) {
    return unary(x, Map::exp, [](float v) { return std::exp(v); });
}
Tensor log(const Tensor& x) {
    return unary(x, Map::log, [](float v) { return std::log(v); });
}
Tensor clamp(const Tensor& x, float low, float high) {
    // NaN fails both comparisons and passes through unchanged on the CPU.
    return unary(x, Map::clamp, [=](float v) { return v < low ? low : (v > high ? high : v); }, low, high);
}
Tensor relu(const Tensor& x) {
    return unary(x, Map::relu, [](float v) { return v > 0.0f ? v : 0.0f; });
}
Tensor sigmoid(const Tensor& x) {
    // For a very negative v the exponential overflows to infinity and the quotient becomes 0, not
    // NaN.
    return unary(x, Map::sigmoid, [](float v) { return 1.0f / (1.0f + std::exp(-v)); });
}
Tensor gelu(const Tensor& x) {
    constexpr float half_sqrt = static_cast<float>(1.0 / std::numbers::sqrt2);
    // v times the normal distribution's cumulative probability at v: for v = 1, 0.5 × (1 + 0.6827)
    // ≈ 0.841.
    return unary(x, Map::gelu, [=](float v) { return 0.5f * v * (1.0f + std::erf(v * half_sqrt)); });
}

}  // namespace zorva::tensor
