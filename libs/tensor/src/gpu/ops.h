#pragma once
// The operations on a GPU device, called by the operations' entry points once the shapes are
// checked: every result stays on the device.

#include <cstdint>
#include <initializer_list>
#include <expected>
#include <optional>
#include <span>

#include "zorva/tensor/error.h"
#include "zorva/tensor/ops.h"
#include "zorva/tensor/tensor.h"

namespace zorva::tensor::detail::gpu {

// Whether an operation whose first operand is `first` runs on the GPU device: `first` names
// one, and every buffer the operation reads or writes fits the device's largest. Otherwise
// the CPU kernels run it over host copies (the result still names the device).
bool takes(const Tensor& first, std::initializer_list<const Tensor*> others, std::size_t out_elements);

enum class Map : std::uint32_t { copy, affine, neg, exp, log, clamp, relu, sigmoid, gelu };
enum class Arith : std::uint32_t { add, sub, mul, div };

Tensor contiguous(const Tensor& x);
std::expected<Tensor, Error> cat(std::span<const Tensor> parts, std::size_t axis, const Shape& shape);
Tensor map(const Tensor& x, Map op, float p = 0.0f, float q = 0.0f);
// a and b already broadcast to `shape`.
std::expected<Tensor, Error> arith(const Tensor& a, const Tensor& b, Arith op, const Shape& shape);
// a and b already broadcast to lead + (m, k) and lead + (k, n).
std::expected<Tensor, Error> matmul(const Tensor& a, const Tensor& b, const Shape& lead, float scale);
std::expected<Tensor, Error> softmax_last(const Tensor& x);
std::expected<Tensor, Error> layer_norm(const Tensor& x, const Tensor& weight, const Tensor& bias, float eps);
std::expected<Tensor, Error> group_norm(const Tensor& x, std::size_t groups, const Tensor& weight, const Tensor& bias,
                                        float eps);
// The output's sides already worked out.
std::expected<Tensor, Error> conv2d(const Tensor& x, const Tensor& w, const std::optional<Tensor>& bias,
                                    const Conv2dParams& p, std::size_t oh, std::size_t ow);
std::expected<Tensor, Error> conv_transpose2d(const Tensor& x, const Tensor& w, const std::optional<Tensor>& bias,
                                              const ConvTranspose2dParams& p, std::size_t oh, std::size_t ow);
std::expected<Tensor, Error> max_pool2x2(const Tensor& x);
std::expected<Tensor, Error> upsample_nearest(const Tensor& x, std::size_t height, std::size_t width);

}  // namespace zorva::tensor::detail::gpu
