#pragma once
// The layer kinds on planar tensors: a convolution through im2col chunks and a matrix product,
// a 2 × 2 transposed convolution as a product and a scatter, max-pool and depth-to-space.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "zorva/denoise/net.h"

namespace zorva::denoise::cpu {

// A tensor to read: channels planes of side × side.
struct Source {
    std::span<const float> values;
    std::size_t side = 0;
    std::size_t channels = 0;
};

struct Scratch {
    std::span<float> im2col;
    std::span<float> product;
};

// The weights of one convolution: out × (channels of all sources) × kernel², row-major.
struct Filter {
    std::size_t in_channels = 0, out_channels = 0, kernel = 1;
    std::span<const float> weights;
    std::span<const float> bias;
    std::optional<float> slope;
};

// A stride-1, size-keeping cross-correlation over the sources' channels joined in order,
// zero-padded; into the first out × side² values of `out`.
std::expected<void, net::NetError> convolve(std::span<const Source> sources, const Filter& filter, std::span<float> out,
                                            const Scratch& scratch);
// A 2 × 2 transposed convolution with stride 2; `weights` re-laid as (4·out) × in.
std::expected<void, net::NetError> up(const Source& in, const Filter& filter, std::span<float> out, const Scratch& scratch);
std::expected<void, net::NetError> pool(const Source& in, std::span<float> out);
// Depth-to-space, block 2, CRD order.
std::expected<void, net::NetError> shuffle(const Source& in, std::span<float> out);

}  // namespace zorva::denoise::cpu
