/*
 * Reads a convolution's weights, group, strides and pads from its node and turns unusable ones
 * into a NetError; it also counts the multiplications of a ConvJob and words the refusal of
 * tensors that are not a single image. The weights are checked for type and rank, the padded sizes
 * for overflow. Neither step compares the kernel or group with the input, so callers must do that
 * before they divide or subtract.
 */
#include "net/kernels/conv_common.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "zorva/faces/graph/graph.h"
#include "zorva/faces/net/attrs.h"
#include "zorva/faces/net/conv_job.h"
#include "zorva/faces/net/kernels.h"
#include "zorva/faces/net/shape.h"
#include "try.h"

namespace zorva::faces::net {

// Saturates at UINT64_MAX instead of wrapping. With 32 channels, group 1, a 3 × 3 kernel and 64 ×
// 56 × 56 outputs, the count is 57,802,752.
std::uint64_t ConvJob::macs() const noexcept {
    const auto times = [](std::uint64_t a, std::uint64_t b) {
        std::uint64_t r = 0;
        return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
    };
    // The lower bound of 1 avoids a division by zero for a group of 0.
    std::uint64_t n = channels / std::max<std::uint64_t>(group, 1);
    for (const std::uint64_t f : {kernel_h, kernel_w, out_channels, out_h, out_w}) n = times(n, f);
    return n;
}

}  // namespace zorva::faces::net

namespace zorva::faces::net::kernels {

NetError not_an_image(std::span<const std::uint64_t> shape) {
    return NetError(NetError::Reason::Unsupported,
                    fmt::format("a tensor of shape [{}] (only [1, channels, height, width])", fmt::join(shape, ", ")));
}

namespace detail {

std::expected<ConvWeights, NetError> conv_weights(const graph::Node& node, const graph::Graph& g) {
    ZF_TRY(w, shape::weight(node, g, 1));
    const auto* values = (*w)->f32();
    if (!values) return unsupported(fmt::format("{} needs float32 weights", node.op_type));
    if ((*w)->dims.size() != 4) return shape_err("invalid convolution weights");
    const std::int64_t group = node.int_attr("group").value_or(1);
    // Zero passes here, so callers must refuse it before dividing by the group.
    if (group < 0) return shape_err("invalid group");
    return ConvWeights{*values, (*w)->dims, static_cast<std::uint64_t>(group)};
}

std::expected<ConvSizes, NetError> conv_sizes(const graph::Node& node, std::uint64_t h, std::uint64_t w,
                                              const char* overflow) {
    ZF_TRY(strides, pair(node, "strides", 1));
    ZF_TRY(p, pads(node));
    ConvSizes s{strides->first, strides->second, p->top, p->left, p->bottom, p->right};
    // Each padded size is built in two checked steps, one per side: 7 with pads 1 and 1 becomes 8,
    // then 9.
    if (__builtin_add_overflow(h, p->top, &s.padded_h) || __builtin_add_overflow(s.padded_h, p->bottom, &s.padded_h) ||
        __builtin_add_overflow(w, p->left, &s.padded_w) || __builtin_add_overflow(s.padded_w, p->right, &s.padded_w))
        return shape_err(overflow);
    return s;
}

}  // namespace detail
}  // namespace zorva::faces::net::kernels
