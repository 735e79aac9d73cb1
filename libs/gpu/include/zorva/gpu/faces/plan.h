#pragma once
// How the face accelerator lays one step out on the device: the kernel, its workgroups and
// its parameter words, from the device's limits alone. A plan is absent when the device
// cannot take the work (the face library then computes it on the CPU); an error text means
// the sizes themselves are unusable.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zorva/faces/net/conv_job.h"
#include "zorva/faces/net/program.h"

namespace zorva::gpu::faces {

struct Limits {
    std::uint64_t binding = 0;     // bytes one buffer may hold and bind (the smaller limit)
    std::uint64_t buffer = 0;      // bytes of the largest buffer
    std::uint32_t workgroups = 0;  // the smallest largest workgroup count of the three axes
};

enum class ConvKernel : std::uint8_t { tiled, direct };

inline constexpr std::size_t CONV_WORDS = 20;
inline constexpr std::size_t OP_WORDS = 24;
// Convolutions smaller than this stay on the CPU.
inline constexpr std::uint64_t MIN_CONV_MACS = std::uint64_t{1} << 20;

struct ConvPlan {
    ConvKernel kernel = ConvKernel::tiled;
    std::array<std::uint32_t, 3> groups{};
    std::uint64_t splits = 1;
    std::uint64_t kchunk = 1;
    std::uint64_t total = 0;                // output values
    std::array<std::uint32_t, 3> reduce{};  // workgroups of the reduction, when split
    std::array<std::uint32_t, CONV_WORDS> words{};
};

struct OpPlan {
    std::string_view pipeline;
    std::array<std::uint32_t, 3> groups{};
    std::array<std::uint32_t, OP_WORDS> words{};
};

// The number as a kernel word; numbers of 2^31 or more are refused.
std::expected<std::uint32_t, std::string> u32_of(std::uint64_t number);

// The convolution's kernel, splits and workgroups; absent when the device cannot take it.
std::expected<std::optional<ConvPlan>, std::string> plan_conv(const zorva::faces::net::ConvJob& job, const Limits& limits);

// A step other than a convolution making `u` values.
std::expected<std::optional<OpPlan>, std::string> plan_op(const zorva::faces::net::program::Step& step, std::uint64_t u,
                                                          std::uint32_t workgroups);

// Which free buffer serves a request of `bytes`: the smallest from `bytes` to twice that, the
// first of equal ones; none when no size fits.
std::optional<std::size_t> pick_free(std::span<const std::uint64_t> sizes, std::uint64_t bytes);

}  // namespace zorva::gpu::faces
