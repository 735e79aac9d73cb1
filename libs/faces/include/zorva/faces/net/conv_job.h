#pragma once
// One convolution as a device is handed it: everything borrowed from the graph and the input.

#include <cstdint>
#include <optional>
#include <span>

namespace zorva::faces::net {

struct ConvJob {
    std::span<const float> weights;  // [out_channels, channels / group, kernel_h, kernel_w]
    std::span<const float> input;    // the input tensor's values; empty inside a program
    std::uint64_t node = 0;          // the Conv node's index in the graph
    std::uint64_t channels = 0, height = 0, width = 0;
    std::uint64_t out_channels = 0, group = 0;
    std::uint64_t kernel_h = 0, kernel_w = 0;
    std::uint64_t stride_h = 0, stride_w = 0;
    std::uint64_t pad_top = 0, pad_left = 0;  // bottom and right follow from out_h and out_w
    std::uint64_t out_h = 0, out_w = 0;
    std::optional<std::span<const float>> bias;  // out_channels values

    // Multiply-accumulates, (channels / max(group, 1)) × kernel_h × kernel_w × out_channels ×
    // out_h × out_w, each product saturating at the largest 64-bit value.
    std::uint64_t macs() const noexcept;
};

}  // namespace zorva::faces::net
