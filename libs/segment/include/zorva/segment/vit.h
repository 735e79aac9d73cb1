#pragma once
// The image backbone: a vision transformer over square patches that attends inside windows
// in most layers and over the whole grid in a few, with a learned position table added once
// and two-dimensional rotary embeddings on queries and keys in every layer.

#include <cstddef>
#include <expected>
#include <utility>
#include <vector>

#include "zorva/segment/error.h"
#include "zorva/segment/nn.h"

namespace zorva::segment::vit {

// Sizes; the default is the model's, tests scale them down with the same weight names.
struct Config {
    std::size_t width = 1024;
    std::size_t heads = 16;
    std::size_t mlp = 4736;
    std::size_t layers = 32;
    std::size_t patch = 14;
    std::size_t grid = 72;    // patches per side of the input
    std::size_t window = 24;  // the window's side, also the stored position table's
    std::vector<std::size_t> global_layers{7, 15, 23, 31};
    float eps = 1e-6f;

    std::size_t head_dim() const noexcept { return width / heads; }
};

// Cosine and sine tables, each (n², head_dim).
struct Rope {
    tensor::Tensor cos, sin;
};

// The axial rotary tables of an n × n grid whose positions are scaled by `scale`; head_dim ÷ 4
// frequencies 10000^(−l ÷ (head_dim ÷ 4)).
std::expected<Rope, Error> rope_tables(std::size_t n, tensor::Device device, double scale, std::size_t head_dim = 64);
// x (…, head_dim) rotated pair by pair by the tables' angles (rows are tokens).
std::expected<tensor::Tensor, Error> apply_rope(const tensor::Tensor& x, const Rope& rope);
// The stored (1, s², C) table repeated over a grid × grid of patches: (1, grid², C).
std::expected<tensor::Tensor, Error> tile_positions(const tensor::Tensor& stored, std::size_t s, std::size_t grid);

class Layer {
public:
    static std::expected<Layer, Error> create(const tensor::WeightView& view, std::size_t window, const Config& config);
    // x (B, H, W, C) → same shape.
    std::expected<tensor::Tensor, Error> forward(const tensor::Tensor& x, const Rope& rope) const;
    // x (B', h, w, C) with tables for h × w positions → same shape.
    std::expected<tensor::Tensor, Error> attend(const tensor::Tensor& x, const Rope& rope) const;
    std::size_t window() const noexcept { return window_; }

private:
    nn::Attention attention_;
    nn::LayerNorm norm1_, norm2_;
    nn::Mlp mlp_;
    std::size_t window_ = 0;
    std::size_t heads_ = 1, head_dim_ = 0;
};

class Vit {
public:
    static std::expected<Vit, Error> create(const tensor::WeightView& view, const Config& config = {});
    // pixels (B, 3, patch·grid, patch·grid) → features (B, width, grid, grid), dense.
    std::expected<tensor::Tensor, Error> forward(const tensor::Tensor& pixels) const;
    const std::vector<Layer>& layers() const noexcept { return layers_; }

private:
    Config config_;
    tensor::Tensor patch_weight_, positions_;
    nn::LayerNorm norm_;
    std::vector<Layer> layers_;
    Rope window_rope_, global_rope_;
};

}  // namespace zorva::segment::vit
