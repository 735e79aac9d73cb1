#pragma once
// The denoise network every runner executes: layers in execution order, the shape of every
// tensor they make and the input's channel count, checked once when it is made.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zorva/base/error.h"

namespace zorva::denoise::net {

// A tensor at level L >= 0 has the tile side divided by 2^L; level -1 has twice the side.
struct Shape {
    std::uint64_t channels = 0;
    std::int32_t level = 0;
    friend bool operator==(const Shape&, const Shape&) = default;
};

// Tensor indices (`input`, `second`) are positions in Net::shapes: 0 is the network input,
// k + 1 the output of layer k. Weights are row-major; `slope` is a leaky rectifier after the
// bias, multiplying negative results.
struct Conv {
    std::size_t input = 0;
    std::uint64_t in_channels = 0;
    std::uint64_t out_channels = 0;
    std::uint32_t kernel = 1;    // 1 or 3
    std::vector<float> weights;  // out × in × kernel × kernel
    std::vector<float> bias;     // out
    std::optional<float> slope;
    friend bool operator==(const Conv&, const Conv&) = default;
};

// A convolution over `input` and `second` joined along the channels, `input`'s first.
struct JoinConv {
    std::size_t input = 0;
    std::size_t second = 0;
    std::uint64_t in_channels = 0;  // of both together
    std::uint64_t out_channels = 0;
    std::uint32_t kernel = 1;
    std::vector<float> weights;
    std::vector<float> bias;
    std::optional<float> slope;
    friend bool operator==(const JoinConv&, const JoinConv&) = default;
};

// A 2 × 2 transposed convolution with stride 2.
struct Up {
    std::size_t input = 0;
    std::uint64_t in_channels = 0;
    std::uint64_t out_channels = 0;
    std::vector<float> weights;  // in × out × 2 × 2
    std::vector<float> bias;     // out
    std::optional<float> slope;
    friend bool operator==(const Up&, const Up&) = default;
};

// A 2 × 2 max-pool with stride 2.
struct Pool {
    std::size_t input = 0;
    friend bool operator==(const Pool&, const Pool&) = default;
};

// Depth-to-space with block size 2, channel-major (CRD) order.
struct Shuffle {
    std::size_t input = 0;
    friend bool operator==(const Shuffle&, const Shuffle&) = default;
};

using Op = std::variant<Conv, JoinConv, Up, Pool, Shuffle>;

// Why a network is refused: outside what the runners implement, or damaged or inconsistent.
class NetError {
public:
    enum class Variant { Unsupported, Invalid };

    NetError(Variant variant, std::string text) : variant_(variant), text_(std::move(text)) {}

    Variant variant() const noexcept { return variant_; }
    const std::string& text() const noexcept { return text_; }
    base::ErrorKind kind() const noexcept;
    // "not supported by the denoise runners: …" or "not a valid network: …".
    std::string message() const;

    friend bool operator==(const NetError&, const NetError&) = default;

private:
    Variant variant_;
    std::string text_;
};

static_assert(base::LibraryError<NetError>);

NetError unsupported(std::string text);
NetError invalid(std::string text);

inline constexpr std::uint64_t MAX_CHANNELS = 4096;
inline constexpr std::size_t MAX_LAYERS = 512;
inline constexpr std::uint64_t MAX_WEIGHTS = std::uint64_t{1} << 27;

struct Net {
    std::vector<Op> ops;
    std::vector<Shape> shapes;  // one more than ops
    std::uint64_t input_channels = 0;

    // The network of these layers over an input of `input_channels`, or the first reason it
    // does not hold together.
    static std::expected<Net, NetError> create(std::uint64_t input_channels, std::vector<Op> ops);

    // Whether a tile of this side passes every level evenly and the output lies at level -1.
    bool fits_tile(std::uint64_t tile) const;

    friend bool operator==(const Net&, const Net&) = default;
};

// The check of one layer's weights: `expected` weights, `out_channels` biases, all finite;
// adds both counts to `total`, which may not pass MAX_WEIGHTS.
std::expected<void, NetError> check_weights(std::size_t layer, std::uint64_t expected, std::uint64_t out_channels,
                                            const std::vector<float>& weights, const std::vector<float>& bias,
                                            std::optional<float> slope, std::uint64_t& total);

}  // namespace zorva::denoise::net
