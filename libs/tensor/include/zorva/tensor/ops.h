#pragma once
// The operations of the networks: element-wise arithmetic with broadcasting, activations,
// matrix products, linear maps, convolutions, normalisations, softmax, pooling and upsampling.
// Every operation reads any view (strided, broadcast) and returns a dense tensor; shape faults
// are errors, never undefined reads.

#include <cstddef>
#include <expected>
#include <optional>

#include "zorva/tensor/error.h"
#include "zorva/tensor/tensor.h"

namespace zorva::tensor {

// The shape both operands broadcast to (numpy's rules).
std::expected<Shape, Error> broadcast_shape(const Shape& a, const Shape& b);

std::expected<Tensor, Error> add(const Tensor& a, const Tensor& b);
std::expected<Tensor, Error> sub(const Tensor& a, const Tensor& b);
std::expected<Tensor, Error> mul(const Tensor& a, const Tensor& b);
std::expected<Tensor, Error> div(const Tensor& a, const Tensor& b);

// x × scale + shift.
Tensor affine(const Tensor& x, float scale, float shift);
Tensor neg(const Tensor& x);
Tensor exp(const Tensor& x);
Tensor log(const Tensor& x);
// Each value kept within [low, high].
Tensor clamp(const Tensor& x, float low, float high);
Tensor relu(const Tensor& x);
Tensor sigmoid(const Tensor& x);
// The exact (error-function) form.
Tensor gelu(const Tensor& x);

// Over the last dimension; a tensor handed over whose values nothing else shares is
// overwritten in place.
std::expected<Tensor, Error> softmax_last(Tensor x);

// a (…, m, k) × b (…, k, n) × scale → (…, m, n), the leading dimensions broadcast.
std::expected<Tensor, Error> matmul(const Tensor& a, const Tensor& b, float scale = 1.0f);

// x (…, in) · weightᵀ (weight: out × in) + bias (out).
std::expected<Tensor, Error> linear(const Tensor& x, const Tensor& weight, const std::optional<Tensor>& bias);

struct Conv2dParams {
    std::size_t stride = 1, padding = 0, dilation = 1;
};
// x (B, C, H, W), weight (O, C, k, k'), bias (O) → (B, O, H', W').
std::expected<Tensor, Error> conv2d(const Tensor& x, const Tensor& weight, const std::optional<Tensor>& bias,
                                    const Conv2dParams& params);

struct ConvTranspose2dParams {
    std::size_t stride = 1, padding = 0, output_padding = 0, dilation = 1;
};
// x (B, C, H, W), weight (C, O, k, k'), bias (O) → (B, O, H', W').
std::expected<Tensor, Error> conv_transpose2d(const Tensor& x, const Tensor& weight,
                                              const std::optional<Tensor>& bias, const ConvTranspose2dParams& params);

// Over the last dimension: (x − mean) ÷ √(variance + eps) × weight + bias.
std::expected<Tensor, Error> layer_norm(const Tensor& x, const Tensor& weight, const Tensor& bias, float eps);
// x (B, C, …) normalised over each of `groups` groups of channels and their positions.
std::expected<Tensor, Error> group_norm(const Tensor& x, std::size_t groups, const Tensor& weight,
                                        const Tensor& bias, float eps);

// x (B, C, H, W) → (B, C, H/2, W/2): the largest of each 2 × 2 block (odd edges dropped).
std::expected<Tensor, Error> max_pool2x2(const Tensor& x);
// x (B, C, H, W) → (B, C, height, width), each output sample taking the nearest input one.
std::expected<Tensor, Error> upsample_nearest(const Tensor& x, std::size_t height, std::size_t width);

}  // namespace zorva::tensor
