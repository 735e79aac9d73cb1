#pragma once
// A denoise network translated once into the dispatches of the two denoise kernels: the
// convolution as an implicit matrix product (also the 2 × 2 transposed convolutions and the
// last 1 × 1 convolution with its depth-to-space) and the 2 × 2 max-pool. Tensors are
// interleaved (NHWC, channels a multiple of 4) in activation slots reused by tensors whose
// lives do not overlap. Nothing here touches a device.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/denoise/net.h"

namespace zorva::gpu::nn {

// Where a tensor lives while a tile runs.
struct Place {
    enum class Kind : std::uint8_t { Input, Slot, Output };
    Kind kind = Kind::Input;
    std::uint32_t slot = 0;  // for Slot
    friend bool operator==(const Place&, const Place&) = default;
};

// The pipeline a step uses: the convolution built with tile constants (bm, bn, bk), or the pool.
struct Kernel {
    bool pool = false;
    std::uint32_t bm = 0, bn = 0, bk = 0;
    friend auto operator<=>(const Kernel&, const Kernel&) = default;
};

struct Step {
    std::vector<std::uint32_t> params;  // the kernel's parameter words
    std::optional<std::size_t> layer;
    Place src;
    std::optional<Place> src2;
    Place dst;
    Kernel kernel;
    std::array<std::uint32_t, 3> groups{};
};

// One convolution's weights as the kernel reads them: rows of npad columns, npad biases.
struct Layer {
    std::vector<float> weights;
    std::vector<float> bias;
};

struct Layout {
    std::vector<Step> steps;
    std::vector<Layer> layers;
    std::vector<std::uint64_t> slots;  // bytes of every activation slot
};

// The largest tile side the kernels' dispatches reach.
inline constexpr std::uint64_t MAX_TILE = 1024;

// Why the network or the tile side can't run here, checked in this order: the side does not
// fit the network, is past MAX_TILE, the input channels are not a multiple of 4, the network
// does not end in a plain 1 × 1 convolution to 12 channels read by a depth-to-space.
std::optional<std::string> refusal(const denoise::net::Net& net, std::uint64_t tile);

// The steps, layers and slot sizes for tiles of side `tile`; `limit` is the largest buffer in
// bytes the device binds. Errors are the build's refusal texts (kind Unsupported).
std::expected<Layout, base::ErrorCause> layout(const denoise::net::Net& net, std::uint64_t tile, std::uint64_t limit);

namespace plan {

// The activation slots while planning: their sizes and the numbers of those free now.
struct Slots {
    std::vector<std::uint64_t> sizes;
    std::vector<std::uint32_t> free;
};

// A slot of at least `bytes`: a new one when none is free, else the smallest free one that is
// large enough (the first of equals), else the largest free one (the last of equals), raised.
std::uint32_t alloc(Slots& slots, std::uint64_t bytes);

}  // namespace plan

}  // namespace zorva::gpu::nn
