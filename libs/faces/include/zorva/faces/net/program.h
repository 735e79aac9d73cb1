#pragma once
// A face network compiled for one input shape: a flat list of steps over numbered buffers
// that a device runs from start to end. Constants are borrowed from the network's graph
// (the program lives no longer than the network) or, where compiling computed them, owned.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <variant>
#include <array>
#include <vector>

#include "zorva/faces/net/conv_job.h"
#include "zorva/faces/net/error.h"

namespace zorva::faces::net::program {

struct Buffer {
    std::uint64_t slot = 0;
};
// Constant values under a key (node index × 4 + the node input it stands for) that stays
// the same from one compilation to the next, so a device can keep what it uploaded.
struct Weight {
    std::span<const float> data;                 // borrowed, or the owned values below
    std::shared_ptr<const std::vector<float>> owned;  // values computed while compiling
    std::uint64_t key = 0;
};
struct Arg {
    std::variant<Buffer, Weight> value;
    const Buffer* buffer() const noexcept { return std::get_if<Buffer>(&value); }
    const Weight* weight() const noexcept { return std::get_if<Weight>(&value); }
};

enum class Kind : std::uint8_t {
    Conv = 0,           // params: the ConvJob
    Unary = 1,          // variant 0 Relu, 1 Sigmoid
    Affine = 2,         // input, scale, shift; params channels, plane
    Prelu = 3,          // input, slope; params channels, plane
    Binary = 4,         // a, b; variant 0 Add, 1 Sub, 2 Mul; params out dims (4), strides of a (4), of b (4)
    Gemv = 5,           // input, B, bias; variant 1 when B is [n][k]; params k, n; alpha
    GlobalAverage = 6,  // params channels, plane
    MaxPool = 7,        // params channels, h, w, kh, kw, sh, sw, oh, ow
    Resize = 8,         // params channels, h, w, sh, sw
    Transpose = 9,      // params out dims (4), the input stride of each output axis (4)
};

struct Step {
    std::vector<Arg> args;               // the first is always the buffer of the node's input 0
    std::vector<std::uint64_t> release;  // slots whose last use is this step, ascending
    Kind kind = Kind::Unary;
    std::uint8_t variant = 0;
    float alpha = 1.0f;
    std::vector<std::uint64_t> params;  // for the kinds other than Conv
    ConvJob conv;                       // for Conv
    std::uint64_t out = 0;
};

struct Output {
    std::string name;
    std::uint64_t slot = 0;
    std::vector<std::uint64_t> shape;
};

struct Program {
    std::vector<std::uint64_t> buffers;  // element counts; slot 0 is the input
    std::vector<Step> steps;
    std::vector<Output> outputs;  // in the graph's output order
};

// An operand's stride on each of four output axes (0 where it broadcasts), or nothing when
// its shape does not broadcast to `out4` or has more than four axes.
std::optional<std::array<std::uint64_t, 4>> broadcast_strides(std::span<const std::uint64_t, 4> out4,
                                                              std::span<const std::uint64_t> operand);
struct Chw {
    std::uint64_t c = 0, h = 0, w = 0;
};
// (C, H, W) of a [1, C, H, W] shape.
std::expected<Chw, NetError> chw_of(std::span<const std::uint64_t> shape);

}  // namespace zorva::faces::net::program
