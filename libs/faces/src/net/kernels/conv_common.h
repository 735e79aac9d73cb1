#pragma once
// What the convolution kernels and the device description share: the convolution's sizes
// read from the node with overflow checks.

#include <cstdint>
#include <expected>
#include <span>

#include "zorva/faces/net/error.h"

namespace zorva::faces::graph {
struct Graph;
struct Node;
}  // namespace zorva::faces::graph

namespace zorva::faces::net::kernels::detail {

struct ConvSizes {
    std::uint64_t stride_h = 1, stride_w = 1;
    std::uint64_t top = 0, left = 0, bottom = 0, right = 0;
    std::uint64_t padded_h = 0, padded_w = 0;
};

struct ConvWeights {
    std::span<const float> values;
    std::span<const std::uint64_t> dims;  // [M, Cg, kH, kW]
    std::uint64_t group = 1;
};
// The float32 weights of rank 4 and a group that is not negative, as `conv` and `conv_job` take them.
std::expected<ConvWeights, NetError> conv_weights(const graph::Node& node, const graph::Graph& g);

// Strides and pads of `node` over an h × w input; `overflow` is the refusal when the padded
// sizes overflow.
std::expected<ConvSizes, NetError> conv_sizes(const graph::Node& node, std::uint64_t h, std::uint64_t w,
                                              const char* overflow);

}  // namespace zorva::faces::net::kernels::detail
