// Normalisations and softmax: per row (or per group), accumulated in double precision.

#include <cmath>
#include <vector>

#include "gpu/ops.h"
#include "zorva/base/parallel.h"
#include "zorva/tensor/ops.h"

namespace zorva::tensor {
namespace {

// Computes softmax, layer norm and group norm as independent rows of consecutive values. An
// operation checks its shapes, hands the work to the GPU when takes accepts the operands, and
// otherwise makes the input contiguous and gives rows_parallel a body that handles one row. Small
// inputs run on the calling thread and larger ones in chunks of rows over the pool; a body writes
// only its own row, so the order does not matter. Sums are kept in double and results stored as
// float.
template <class Body>
void rows_parallel(std::size_t rows, std::size_t length, Body&& body) {
    if (rows * length <= 32768) {
        for (std::size_t r = 0; r < rows; ++r) body(r);
        return;
    }
    // A chunk holds about 16384 values: rows of 100 go 163 at a time, and rows longer than 16384
    // one by one.
    const std::size_t chunk = std::max<std::size_t>(1, 16384 / std::max<std::size_t>(length, 1));
    (void)base::par_chunks(rows, chunk, [&](std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r) body(r);
    });
}

}  // namespace

std::expected<Tensor, Error> softmax_last(Tensor x_in) {
    if (x_in.rank() == 0) return std::unexpected(message("softmax of a scalar"));
    if (detail::gpu::takes(x_in, {}, x_in.elements())) return detail::gpu::softmax_last(x_in);
    // Asked before contiguous(), because x may then share the storage and x_in would no longer be
    // its sole holder.
    const bool in_place = x_in.sole_dense();
    const Tensor x = x_in.contiguous();
    Tensor out = in_place ? std::move(x_in) : Tensor::uninitialized(x.shape(), x.device());
    const std::size_t length = x.dim(x.rank() - 1);
    const std::size_t rows = length == 0 ? 0 : x.elements() / length;
    const float* src = x.base();
    float* dst = out.mutable_values().data();
    rows_parallel(rows, length, [&](std::size_t r) {
        const float* in = src + r * length;
        float* o = dst + r * length;
        // Subtracting the maximum keeps exp at 1 or below: for 1000 and 1001 the terms are 0.368
        // and 1, giving 0.269 and 0.731, where exp(1001) would overflow. It is found before the
        // first write, since in and o may be the same memory.
        float top = in[0];
        for (std::size_t i = 1; i < length; ++i) top = std::max(top, in[i]);
        double sum = 0.0;
        for (std::size_t i = 0; i < length; ++i) {
            o[i] = std::exp(in[i] - top);
            sum += o[i];
        }
        const float inv = static_cast<float>(1.0 / sum);
        for (std::size_t i = 0; i < length; ++i) o[i] *= inv;
    });
    return out;
}

std::expected<Tensor, Error> layer_norm(const Tensor& x_in, const Tensor& weight, const Tensor& bias, float eps) {
    if (x_in.rank() == 0 || weight.rank() != 1 || bias.rank() != 1 || weight.dim(0) != x_in.dim(x_in.rank() - 1) ||
        bias.dim(0) != weight.dim(0))
        return std::unexpected(message("cannot normalise a tensor of shape " + shape_text(x_in.shape()) +
                                       " with weights of shape " + shape_text(weight.shape())));
    if (detail::gpu::takes(x_in, {&weight, &bias}, x_in.elements()))
        return detail::gpu::layer_norm(x_in, weight, bias, eps);
    const Tensor x = x_in.contiguous();
    Tensor out = Tensor::uninitialized(x.shape(), x.device());
    const std::size_t length = weight.dim(0);
    const std::size_t rows = length == 0 ? 0 : x.elements() / length;
    // Copied out once, so the rows can index plain vectors whatever the strides or device of
    // weight and bias.
    const std::vector<float> g = weight.to_vec(), b = bias.to_vec();
    const float* src = x.base();
    float* dst = out.mutable_values().data();
    rows_parallel(rows, length, [&](std::size_t r) {
        const float* in = src + r * length;
        float* o = dst + r * length;
        double sum = 0.0;
        for (std::size_t i = 0; i < length; ++i) sum += in[i];
        const double mean = sum / double(length);
        double var = 0.0;
        for (std::size_t i = 0; i < length; ++i) var += (in[i] - mean) * (in[i] - mean);
        // The variance divides by length, and eps sits inside the root so that a constant row does
        // not divide by 0. Without eps, the row 1, 2, 3 has variance 2/3 and inv 1.225, giving
        // -1.225, 0, 1.225 before weight and bias.
        const float inv = static_cast<float>(1.0 / std::sqrt(var / double(length) + eps));
        const float m = static_cast<float>(mean);
        for (std::size_t i = 0; i < length; ++i) o[i] = (in[i] - m) * inv * g[i] + b[i];
    });
    return out;
}

std::expected<Tensor, Error> group_norm(const Tensor& x_in, std::size_t groups, const Tensor& weight,
                                        const Tensor& bias, float eps) {
    if (x_in.rank() < 2 || groups == 0 || x_in.dim(1) % groups != 0 || weight.rank() != 1 || bias.rank() != 1 ||
        weight.dim(0) != x_in.dim(1) || bias.dim(0) != x_in.dim(1))
        return std::unexpected(message("cannot normalise a tensor of shape " + shape_text(x_in.shape()) + " in " +
                                       std::to_string(groups) + " groups with weights of shape " +
                                       shape_text(weight.shape())));
    if (detail::gpu::takes(x_in, {&weight, &bias}, x_in.elements()))
        return detail::gpu::group_norm(x_in, groups, weight, bias, eps);
    const Tensor x = x_in.contiguous();
    Tensor out = Tensor::uninitialized(x.shape(), x.device());
    const std::size_t channels = x.dim(1), per_group = channels / groups;
    const std::size_t plane = x.dim(0) == 0 || channels == 0 ? 0 : x.elements() / (x.dim(0) * channels);
    const std::size_t length = per_group * plane;
    const std::vector<float> g = weight.to_vec(), b = bias.to_vec();
    const float* src = x.base();
    float* dst = out.mutable_values().data();
    // In a contiguous x the channels of a group lie next to each other, so sample and group
    // together make one row: (2, 8, 4, 4) in 2 groups is 4 rows of 64.
    rows_parallel(x.dim(0) * groups, length, [&](std::size_t r) {
        const float* in = src + r * length;
        float* o = dst + r * length;
        double sum = 0.0;
        for (std::size_t i = 0; i < length; ++i) sum += in[i];
        const double mean = length == 0 ? 0.0 : sum / double(length);
        double var = 0.0;
        for (std::size_t i = 0; i < length; ++i) var += (in[i] - mean) * (in[i] - mean);
        // Unlike in layer_norm, there can be rows while length is 0, so the body does run and has
        // to avoid 0 / 0.
        const float inv = static_cast<float>(1.0 / std::sqrt((length == 0 ? 0.0 : var / double(length)) + eps));
        const float m = static_cast<float>(mean);
        // Weights are per channel and shared by all samples, so the sample part of r is dropped:
        // with 2 groups of 4 channels, row 3 is group 1 and uses weights 4 to 7.
        const std::size_t first = (r % groups) * per_group;
        for (std::size_t c = 0; c < per_group; ++c)
            for (std::size_t i = 0; i < plane; ++i)
                o[c * plane + i] = (in[c * plane + i] - m) * inv * g[first + c] + b[first + c];
    });
    return out;
}

}  // namespace zorva::tensor
