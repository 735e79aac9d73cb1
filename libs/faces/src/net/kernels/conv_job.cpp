// A convolution described for a device, checked as the CPU kernels check it.

#include <fmt/format.h>

#include "zorva/faces/graph/graph.h"
#include "zorva/faces/net/kernels.h"
#include "zorva/faces/net/shape.h"
#include "net/kernels/conv_common.h"
#include "try.h"

namespace zorva::faces::net::kernels {

// The job borrows its data: the bias is a view into the weights of g and the input span is stored
// as given, so both must outlive it. The input's length and values are not looked at here, so the
// program compiler can pass an empty span and describe the convolution from its shape alone.
std::expected<ConvJob, NetError> conv_job(std::size_t index, const graph::Node& node,
                                          std::span<const std::uint64_t> input_shape, std::span<const float> input,
                                          const graph::Graph& g) {
    using U = std::uint64_t;
    if (input_shape.size() != 4 || input_shape[0] != 1) return std::unexpected(not_an_image(input_shape));
    ZF_TRY(w, detail::conv_weights(node, g));
    const auto wd = w->dims;
    const U group = w->group;
    const U C = input_shape[1], H = input_shape[2], W = input_shape[3];
    const U M = wd[0], cg = wd[1], kh = wd[2], kw = wd[3];
    ZF_TRY(s, detail::conv_sizes(node, H, W, "padding overflow"));
    U channels = 0;
    // The zero tests come first, since group divides M below. The kernel must fit the padded
    // input, or the unsigned subtractions for out_h and out_w would wrap.
    if (cg == 0 || kh == 0 || kw == 0 || group == 0 || __builtin_mul_overflow(group, cg, &channels) || channels != C ||
        s->padded_h < kh || s->padded_w < kw)
        return shape_err("invalid convolution shape");
    U count = 0;
    // The weights must hold exactly M * cg * kh * kw values: 64 outputs over 3 channels with a 3x3
    // kernel need 1728.
    if (M % group != 0 || __builtin_mul_overflow(M, cg, &count) || __builtin_mul_overflow(count, kh, &count) ||
        __builtin_mul_overflow(count, kw, &count) || count != w->values.size())
        return shape_err("short convolution weights");
    ConvJob job;
    if (node.inputs.size() > 2 && !node.inputs[2].empty()) {
        const auto bit = g.weights.find(node.inputs[2]);
        const auto* b = bit == g.weights.end() ? nullptr : bit->second.f32();
        if (!b || b->size() != M) return shape_err("the convolution bias does not match");
        job.bias = std::span<const float>(*b);
    }
    job.weights = w->values;
    job.input = input;
    job.node = index;
    job.channels = C, job.height = H, job.width = W;
    job.out_channels = M, job.group = group;
    job.kernel_h = kh, job.kernel_w = kw;
    job.stride_h = s->stride_h, job.stride_w = s->stride_w;
    job.pad_top = s->top, job.pad_left = s->left;
    // A padded height of 226 with a kernel of 3 and a stride of 2 gives 223 / 2 + 1 = 112 rows;
    // the division rounds down, so a partial last step is dropped.
    job.out_h = (s->padded_h - kh) / s->stride_h + 1;
    job.out_w = (s->padded_w - kw) / s->stride_w + 1;
    return job;
}

}  // namespace zorva::faces::net::kernels
