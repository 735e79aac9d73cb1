#pragma once
// The blocks the SAM 3 networks are built from: linear and normalisation layers,
// convolutions, attention with its chunked scaled dot product, the MLPs, and small tensor
// helpers. Every block loads its weights from a weight view narrowed to its name and holds
// only immutable tensors afterwards.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "zorva/segment/error.h"
#include "zorva/tensor/ops.h"
#include "zorva/tensor/weight_view.h"

namespace zorva::segment::nn {

using tensor::Tensor;
using tensor::WeightView;

// x·Wᵀ + b over the last dimension: "weight" (out, in) and "bias" (out).
struct Linear {
    Tensor weight, bias;
    static std::expected<Linear, Error> load(std::size_t in, std::size_t out, const WeightView& view);
    std::expected<Tensor, Error> forward(const Tensor& x) const;
};

// Over the last dimension, with mean removal: "weight" and "bias" of the width.
struct LayerNorm {
    Tensor weight, bias;
    float eps = 1e-5f;
    std::expected<Tensor, Error> forward(const Tensor& x) const;
};
std::expected<LayerNorm, Error> ln(std::size_t width, const WeightView& view, float eps);
// x (B, C, H, W) normalised over C at each position, returned dense.
std::expected<Tensor, Error> ln_channels(const Tensor& x, const LayerNorm& norm);

// "weight" (out, in, k, k) and "bias" (out).
struct Conv2d {
    Tensor weight, bias;
    tensor::Conv2dParams params;
    static std::expected<Conv2d, Error> load(std::size_t in, std::size_t out, std::size_t kernel,
                                             tensor::Conv2dParams params, const WeightView& view);
    std::expected<Tensor, Error> forward(const Tensor& x) const;
};

// "weight" (in, out, k, k) and "bias" (out).
struct ConvTranspose2d {
    Tensor weight, bias;
    tensor::ConvTranspose2dParams params;
    static std::expected<ConvTranspose2d, Error> load(std::size_t in, std::size_t out, std::size_t kernel,
                                                      tensor::ConvTranspose2dParams params, const WeightView& view);
    std::expected<Tensor, Error> forward(const Tensor& x) const;
};

// Score tensors of one chunk stay at or below this many values.
inline constexpr std::uint64_t SCORE_LIMIT = std::uint64_t{1} << 26;

// Heads per chunk for b × n_q × n_k scores of h heads under `limit` values per chunk.
std::size_t heads_per_chunk(std::size_t b, std::size_t n_q, std::size_t n_k, std::size_t h,
                            std::uint64_t limit = SCORE_LIMIT);

// softmax(q·kᵀ × scale + mask)·v over heads in chunks: q (b, h, n_q, d), k (b, h, n_k, d),
// v (b, h, n_k, d_v) → (b, h, n_q, d_v). A mask whose dimension 1 exceeds 1 is per head.
std::expected<Tensor, Error> sdpa(const Tensor& q, const Tensor& k, const Tensor& v, const std::optional<Tensor>& mask,
                                  double scale, std::uint64_t limit = SCORE_LIMIT);

class Attention {
public:
    // "q_proj", "k_proj", "v_proj" (d_in → d_inner) and the out projection `out_name`
    // (d_inner → d_in); heads at least 1.
    static std::expected<Attention, Error> named(std::size_t d_in, std::size_t d_inner, std::size_t heads,
                                                 std::string_view out_name, const WeightView& view);

    std::expected<std::array<Tensor, 3>, Error> qkv(const Tensor& x) const;
    // (b, n, heads·head_dim) → (b, heads, n, head_dim), dense.
    static std::expected<Tensor, Error> split(const Tensor& x, std::size_t heads, std::size_t head_dim);
    // queries (b, n_q, d_in), keys and values (b, n_k, d_in) → (b, n_q, d_in).
    std::expected<Tensor, Error> forward(const Tensor& queries, const Tensor& keys, const Tensor& values,
                                         const std::optional<Tensor>& mask) const;
    const Linear& out_proj() const noexcept { return out_; }
    std::size_t heads() const noexcept { return heads_; }
    std::size_t head_dim() const noexcept { return head_dim_; }

private:
    Linear q_, k_, v_, out_;
    std::size_t heads_ = 1, head_dim_ = 0;
};

// fc2(act(fc1(x))), act GELU or ReLU.
class Mlp {
public:
    static std::expected<Mlp, Error> create(std::size_t d, std::size_t hidden, bool gelu, const WeightView& view);
    std::expected<Tensor, Error> forward(const Tensor& x) const;

private:
    Linear fc1_, fc2_;
    bool gelu_ = true;
};

// ReLU(proj_in), ReLU(each hidden layer), proj_out, and a sigmoid when asked: `layers` linear
// layers in all (at least 2).
class FeedForward {
public:
    static std::expected<FeedForward, Error> create(std::size_t d_in, std::size_t hidden, std::size_t d_out,
                                                    std::size_t layers, bool sigmoid, const WeightView& view);
    std::expected<Tensor, Error> forward(const Tensor& x) const;

private:
    Linear in_, out_;
    std::vector<Linear> hidden_;
    bool sigmoid_ = false;
};

// "layer1" … "layer{n}", ReLU between them.
class DecoderMlp {
public:
    static std::expected<DecoderMlp, Error> create(std::size_t d_in, std::size_t hidden, std::size_t d_out,
                                                   std::size_t layers, const WeightView& view);
    std::expected<Tensor, Error> forward(const Tensor& x) const;
    std::size_t size() const noexcept { return layers_.size(); }

private:
    std::vector<Linear> layers_;
};

// (1, 1, 1, n): 0 for a real token, the lowest float for padding.
std::expected<Tensor, Error> padding_bias(const std::vector<bool>& real, tensor::Device device);
// (cx, cy, w, h) → (x0, y0, x1, y1) over the last dimension.
std::expected<Tensor, Error> cxcywh_to_xyxy(const Tensor& boxes);
// log(x ÷ (1 − x)) with x clamped to [0, 1] and both terms to at least 0.001.
std::expected<Tensor, Error> inverse_sigmoid(const Tensor& x);
// The normalised sine encoding of an h × w grid: (1, 2d, h, w), rows first then columns.
std::expected<Tensor, Error> sine_grid(std::size_t h, std::size_t w, std::size_t d, tensor::Device device);
// The values in row-major order.
std::vector<float> to_vec(const Tensor& t);

}  // namespace zorva::segment::nn
