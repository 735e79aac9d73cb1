#pragma once
// The face interpreter's CPU kernels: convolution by the pointwise, column or direct method,
// the matrix product, normalisation and element-wise operators, and the description of a
// convolution for a device. Each runs on its caller's thread and re-checks what it indexes.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "zorva/faces/net/conv_job.h"
#include "zorva/faces/net/error.h"
#include "zorva/faces/net/tensor.h"

namespace zorva::faces::graph {
struct Graph;
struct Node;
}  // namespace zorva::faces::graph

namespace zorva::faces::net {

// A convolution whose groups each read one input channel (depthwise, single-channel input),
// by direct accumulation: every output value is its bias plus the non-zero taps added in
// row-major tap order, each product rounded before its sum.
std::expected<Tensor, NetError> conv_direct(const graph::Node& node, const Tensor& x, const graph::Graph& g);

}  // namespace zorva::faces::net

namespace zorva::faces::net::kernels {

// Output positions of one channel plane a column chunk holds at most.
inline constexpr std::size_t CHUNK = 256;
inline constexpr std::size_t SCRATCH_LIMIT = 67'108'864;

// A run's reusable convolution memory: the column matrix and the product of one chunk. The
// buffers grow to exactly what a convolution needs and never shrink.
struct Scratch {
    std::vector<float> columns;
    std::vector<float> block;
};

std::expected<Tensor, NetError> conv(const graph::Node& node, const Tensor& x, const graph::Graph& g, Scratch& scratch);

// One row of the column matrix where the stride is 1 and the width is kept: output position
// p reads the plane's value p + (ky − top) × width + (kx − left), with zeros where the
// kernel overhangs the image. `row` holds the positions `first` onwards.
std::expected<void, NetError> shifted_plane(std::span<const float> plane, std::size_t width, std::size_t ky,
                                            std::size_t kx, std::size_t top, std::size_t left, std::size_t first,
                                            std::span<float> row);

// The first n values of a scratch buffer, growing it without aborting when it is shorter.
std::expected<std::span<float>, NetError> storage(std::vector<float>& buffer, std::size_t n);

// c = a·b over row-major m × k and k × n matrices.
std::expected<void, NetError> multiply(std::span<const float> a, std::span<const float> b, std::span<float> c,
                                       std::size_t m, std::size_t k, std::size_t n);

// The convolution of node `index` described for a device; `input` may be empty (planning).
std::expected<ConvJob, NetError> conv_job(std::size_t index, const graph::Node& node,
                                          std::span<const std::uint64_t> input_shape, std::span<const float> input,
                                          const graph::Graph& g);

std::expected<Tensor, NetError> gemm(const graph::Node& node, const Tensor& a, const graph::Graph& g);
std::expected<Tensor, NetError> batch_norm(const graph::Node& node, const Tensor& x, const graph::Graph& g);
std::expected<Tensor, NetError> prelu(const graph::Node& node, const Tensor& x, const graph::Graph& g);
// Add, Sub, or (any other type) Mul, broadcasting.
std::expected<Tensor, NetError> binary(std::string_view op_type, const Tensor& a, const Tensor& b);
std::expected<Tensor, NetError> flatten(const graph::Node& node, const Tensor& x);
std::expected<Tensor, NetError> global_average(const Tensor& x);

// The flat index into an operand of `in_shape` that feeds output index i of `out_shape`,
// under broadcasting (shapes aligned at the last axis).
std::uint64_t broadcast_offset(std::uint64_t i, std::span<const std::uint64_t> out_shape,
                               std::span<const std::uint64_t> in_shape) noexcept;

// A tensor of `shape` holding a copy of `values` (Tensor::make's checks), the copy made
// without aborting: "not enough memory for a model tensor" when it cannot be had.
std::expected<Tensor, NetError> copied(std::vector<std::size_t> shape, std::span<const float> values);

// "a tensor of shape [..] (only [1, channels, height, width])", refused as unsupported.
NetError not_an_image(std::span<const std::uint64_t> shape);

}  // namespace zorva::faces::net::kernels
