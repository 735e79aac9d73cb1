#pragma once
// The text encoder: a causal transformer over the tokenizer's 32 ids that gives one feature
// vector per token position; padded positions are hidden from every query.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

#include "zorva/segment/error.h"
#include "zorva/segment/nn.h"

namespace zorva::segment::clip {

// Sizes; the default is the model's, tests scale them down with the same weight names.
struct Config {
    std::size_t width = 1024;
    std::size_t heads = 16;
    std::size_t mlp = 4096;
    std::size_t layers = 24;
    std::size_t vocabulary = 49408;
    std::size_t context = 32;
};

// The L × L attention bias as row-major values: 0 where key j ≤ query i and j is a real
// token, the lowest float elsewhere.
std::vector<float> causal_bias(const std::vector<bool>& mask);

class Layer {
public:
    static std::expected<Layer, Error> create(const tensor::WeightView& view, const Config& config);
    // x (1, L, width), bias (1, 1, L, L) → same shape as x.
    std::expected<tensor::Tensor, Error> forward(const tensor::Tensor& x, const tensor::Tensor& bias) const;

private:
    nn::LayerNorm norm1_, norm2_;
    nn::Attention attention_;
    nn::Mlp mlp_;
};

class TextEncoder {
public:
    static std::expected<TextEncoder, Error> create(const tensor::WeightView& view, const Config& config = {});
    // ids and mask as the tokenizer gives them → (1, L, width); L must equal the context.
    std::expected<tensor::Tensor, Error> forward(const std::vector<std::uint32_t>& ids,
                                                 const std::vector<bool>& mask) const;

private:
    Config config_;
    tensor::Device device_;
    tensor::Tensor tokens_, positions_;
    std::vector<Layer> layers_;
    nn::LayerNorm final_norm_;
};

}  // namespace zorva::segment::clip
