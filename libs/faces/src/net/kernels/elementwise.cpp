// Add, Sub, Mul with broadcasting, Flatten and GlobalAveragePool.

#include <new>

#include "zorva/faces/net/kernels.h"
#include "zorva/faces/net/shape.h"
#include "try.h"

namespace zorva::faces::net::kernels {

// Running out of memory while the values are copied comes back as an error instead of an
// exception. Flatten, Reshape and the attach test all copy through here.
std::expected<Tensor, NetError> copied(std::vector<std::size_t> shape, std::span<const float> values) {
    std::vector<float> data;
    try {
        data.assign(values.begin(), values.end());
    } catch (const std::bad_alloc&) {
        return shape_err("not enough memory for a model tensor");
    }
    return Tensor::make(std::move(shape), std::move(data));
}

// Maps a flat index of the output to the flat index of a broadcast operand. Axes are matched from
// the last one backwards, and i is peeled into coordinates by remainder and division. For output
// {2,3} and i = 4 the coordinates are (1,1): an operand {3} gives offset 1, and an operand {2,1}
// also gives 1, because its last axis is skipped.
std::uint64_t broadcast_offset(std::uint64_t i, std::span<const std::uint64_t> out_shape,
                               std::span<const std::uint64_t> in_shape) noexcept {
    std::uint64_t offset = 0, stride = 1;
    for (std::size_t k = 0; k < out_shape.size() && k < in_shape.size(); ++k) {
        const std::uint64_t s = out_shape[out_shape.size() - 1 - k], t = in_shape[in_shape.size() - 1 - k];
        // An output axis of extent zero has no coordinates, and going on would divide by zero.
        if (s == 0) break;
        // An operand axis of extent 1 repeats, so its coordinate adds nothing to the offset.
        if (t != 1) offset += stride * (i % s);
        stride *= t;
        i /= s;
    }
    return offset;
}

namespace {

// Expects out to have the broadcast shape already. Equal shapes and a single-valued b take plain
// loops; the rest pays for an offset computation per element.
template <class Op>
std::expected<void, NetError> combine(const Tensor& a, const Tensor& b, Tensor& out, Op op) {
    const auto& av = a.data();
    const auto& bv = b.data();
    auto& o = out.data();
    if (a.shape() == b.shape()) {
        for (std::size_t i = 0; i < o.size(); ++i) o[i] = op(av[i], bv[i]);
    } else if (bv.size() == 1 && a.shape() == out.shape()) {
        const float v = bv[0];
        for (std::size_t i = 0; i < o.size(); ++i) o[i] = op(av[i], v);
    } else {
        for (std::size_t i = 0; i < o.size(); ++i) {
            const std::uint64_t at_a = broadcast_offset(i, out.shape(), a.shape());
            const std::uint64_t at_b = broadcast_offset(i, out.shape(), b.shape());
            // Offsets are compared with the real buffer sizes before either operand is read.
            if (at_a >= av.size()) return shape_err("bad broadcast A");
            if (at_b >= bv.size()) return shape_err("bad broadcast B");
            o[i] = op(av[at_a], bv[at_b]);
        }
    }
    return {};
}

}  // namespace

// Any name other than Add or Sub multiplies, so the caller has to filter the operator names.
std::expected<Tensor, NetError> binary(std::string_view op_type, const Tensor& a, const Tensor& b) {
    ZF_TRY(shape, shape::broadcast(a.shape(), b.shape()));
    ZF_TRY(out, Tensor::zeros(std::move(*shape)));
    if (op_type == "Add")
        ZF_DO(combine(a, b, *out, [](float x, float y) { return x + y; }));
    else if (op_type == "Sub")
        ZF_DO(combine(a, b, *out, [](float x, float y) { return x - y; }));
    else
        ZF_DO(combine(a, b, *out, [](float x, float y) { return x * y; }));
    return std::move(*out);
}

// The axis splits the shape in two products: {1,512,7,7} at axis 1 becomes {1,25088}. The values
// keep their order.
std::expected<Tensor, NetError> flatten(const graph::Node& node, const Tensor& x) {
    const std::span<const std::uint64_t> dims(x.shape());
    ZF_TRY(at, shape::axis(node, dims.size()));
    ZF_TRY(head, shape::elements(dims.first(*at)));
    ZF_TRY(tail, shape::elements(dims.subspan(*at)));
    return copied({*head, *tail}, x.data());
}

std::expected<Tensor, NetError> global_average(const Tensor& x) {
    const auto& xs = x.shape();
    if (xs.size() != 4 || xs[0] != 1) return std::unexpected(not_an_image(xs));
    const std::uint64_t C = xs[1], plane = xs[2] * xs[3];
    ZF_TRY(out, Tensor::zeros({1, C, 1, 1}));
    const float count = static_cast<float>(plane);
    for (std::uint64_t c = 0; c < C; ++c) {
        // Negative zero is the neutral start for a float sum: -0.0 + -0.0 stays -0.0, while
        // starting from +0.0 would lose the sign.
        float sum = -0.0f;
        const float* in = x.data().data() + c * plane;
        for (std::uint64_t i = 0; i < plane; ++i) sum += in[i];
        out->data()[c] = sum / count;
    }
    return std::move(*out);
}

}  // namespace zorva::faces::net::kernels
