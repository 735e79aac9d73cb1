/*
 * Builds a checked network from a list of layers over numbered tensors: tensor 0 is the input and
 * layer i makes tensor i + 1. Net::create walks the layers once, derives each output's channels
 * and level from the shapes already found, and has check_weights test the weights and add them to
 * a total kept across the walk. A level counts halvings of the side: pooling adds one,
 * depth-to-space and transposed convolution take one away. The first misfit ends the walk with a
 * NetError. fits_tile later judges a tile side from the stored levels alone.
 */
#include "zorva/denoise/net.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorva::denoise::net {

base::ErrorKind NetError::kind() const noexcept {
    return variant_ == Variant::Unsupported ? base::ErrorKind::Unsupported : base::ErrorKind::Malformed;
}

std::string NetError::message() const {
    return (variant_ == Variant::Unsupported ? "not supported by the denoise runners: " : "not a valid network: ") + text_;
}

NetError unsupported(std::string text) { return {NetError::Variant::Unsupported, std::move(text)}; }
NetError invalid(std::string text) { return {NetError::Variant::Invalid, std::move(text)}; }

namespace {

// Sticks at the largest value, so a running total can't wrap round and fall below MAX_WEIGHTS
// again.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// a × b × c, or none on overflow.
std::optional<std::uint64_t> product(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    std::uint64_t ab = 0;
    std::uint64_t abc = 0;
    if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) return std::nullopt;
    return abc;
}

}  // namespace

// Tests the sizes first, then the total, and scans the values last, so the costly pass only runs
// on layers of the right size. The total is the caller's and carries over from layer to layer.
std::expected<void, NetError> check_weights(std::size_t layer, std::uint64_t expected, std::uint64_t out_channels,
                                            const std::vector<float>& weights, const std::vector<float>& bias,
                                            std::optional<float> slope, std::uint64_t& total) {
    if (weights.size() != expected || bias.size() != out_channels)
        return std::unexpected(invalid(fmt::format("layer {}: the weights are not the size its shape needs", layer)));
    // Biases count too: a 3-wide convolution from 4 to 32 channels adds 1152 + 32 = 1184.
    total = saturating_add(saturating_add(total, weights.size()), bias.size());
    if (total > MAX_WEIGHTS) return std::unexpected(invalid("the network has too many weights"));
    auto finite = [](float v) { return std::isfinite(v); };
    // One NaN or infinity would spread into every sum it enters. The slope is optional and is
    // tested only when present.
    if (!std::all_of(weights.begin(), weights.end(), finite) || !std::all_of(bias.begin(), bias.end(), finite) ||
        (slope && !std::isfinite(*slope)))
        return std::unexpected(invalid(fmt::format("layer {}: a weight is not a finite number", layer)));
    return {};
}

std::expected<Net, NetError> Net::create(std::uint64_t input_channels, std::vector<Op> ops) {
    if (input_channels < 1 || input_channels > MAX_CHANNELS)
        return std::unexpected(invalid("the input has no channels or too many"));
    if (ops.empty() || ops.size() > MAX_LAYERS) return std::unexpected(invalid("the network has no layers or too many"));
    std::vector<Shape> shapes;
    shapes.reserve(ops.size() + 1);
    // The input is level 0, and later levels are relative to it.
    shapes.push_back({input_channels, 0});
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        auto exists = [&](std::size_t index) -> std::expected<void, NetError> {
            // While layer i is checked, shapes holds i + 1 entries, so index i is the newest
            // tensor: layer 2 may read 0, 1 or 2.
            if (index > i)
                return std::unexpected(invalid(fmt::format("layer {} reads tensor {}, which does not exist yet", i, index)));
            return {};
        };
        // Shared by plain and joined convolutions. The caller passes the channels really present,
        // which for a join is the sum of both tensors, and the layer's own count must match it.
        auto conv = [&](std::uint64_t in, const auto& c, std::int32_t level) -> std::expected<void, NetError> {
            if (in != c.in_channels || c.out_channels < 1 || c.out_channels > MAX_CHANNELS || (c.kernel != 1 && c.kernel != 3))
                return std::unexpected(invalid(fmt::format(
                    "layer {}: a convolution of {} to {} channels with a {}-wide kernel does not fit", i, c.in_channels,
                    c.out_channels, c.kernel)));
            // One kernel factor is widened first so the square is computed in 64 bits.
            auto count = product(c.in_channels, c.out_channels, std::uint64_t{c.kernel} * c.kernel);
            if (!count) return std::unexpected(invalid(fmt::format("layer {}: the weights are not the size its shape needs", i)));
            if (auto w = check_weights(i, *count, c.out_channels, c.weights, c.bias, c.slope, total); !w) return w;
            shapes.push_back({c.out_channels, level});
            return {};
        };
        std::expected<void, NetError> step = std::visit(
            [&](const auto& op) -> std::expected<void, NetError> {
                using T = std::decay_t<decltype(op)>;
                // Has to come before the lookup on the next line, which does no range check.
                if (auto e = exists(op.input); !e) return e;
                const Shape in = shapes[op.input];
                if constexpr (std::is_same_v<T, Pool>) {
                    shapes.push_back({in.channels, in.level + 1});
                } else if constexpr (std::is_same_v<T, Shuffle>) {
                    // Every four channels fold into one 2 × 2 block: 12 channels at level 0 become
                    // 3 at level -1.
                    if (in.channels % 4 != 0)
                        return std::unexpected(invalid(fmt::format("layer {}: depth-to-space needs a multiple of 4 channels", i)));
                    shapes.push_back({in.channels / 4, in.level - 1});
                } else if constexpr (std::is_same_v<T, Up>) {
                    if (in.channels != op.in_channels || op.out_channels < 1 || op.out_channels > MAX_CHANNELS)
                        return std::unexpected(invalid(fmt::format(
                            "layer {}: a transposed convolution of {} to {} channels does not fit", i, op.in_channels,
                            op.out_channels)));
                    // The 4 is the 2 × 2 block made from each input pixel, so 64 to 32 channels
                    // need 8192 weights.
                    auto count = product(op.in_channels, op.out_channels, 4);
                    if (!count)
                        return std::unexpected(invalid(fmt::format("layer {}: the weights are not the size its shape needs", i)));
                    if (auto w = check_weights(i, *count, op.out_channels, op.weights, op.bias, op.slope, total); !w) return w;
                    shapes.push_back({op.out_channels, in.level - 1});
                } else if constexpr (std::is_same_v<T, JoinConv>) {
                    if (auto e = exists(op.second); !e) return e;
                    const Shape second = shapes[op.second];
                    // Equal levels mean equal sides for any tile. A tensor pooled once (level 1)
                    // can join the input's level only after something brings it back up.
                    if (second.level != in.level)
                        return std::unexpected(invalid(fmt::format("layer {} joins tensors of different resolutions", i)));
                    // For example, 64 and 32 channels joined must meet a convolution that declares
                    // 96.
                    return conv(in.channels + second.channels, op, in.level);
                } else {
                    return conv(in.channels, op, in.level);
                }
                // Reached by the kinds that appended their shape above; the convolutions return
                // from conv, which appends its own. Either way a layer that passes adds exactly
                // one shape.
                return {};
            },
            ops[i]);
        if (!step) return std::unexpected(std::move(step.error()));
    }
    return Net{std::move(ops), std::move(shapes), input_channels};
}

// The side must be a multiple of two to the power of the deepest level, and the output must be
// twice the tile's side. With a deepest level of 3, a side of 96 fits and 100 leaves 4 and does
// not. Channel counts are not looked at here.
bool Net::fits_tile(std::uint64_t tile) const {
    std::int32_t deepest = 0;
    for (const Shape& s : shapes) deepest = std::max(deepest, s.level);
    // Keeps the shift below within the 64-bit width.
    if (deepest > 63) return false;
    return tile != 0 && !shapes.empty() && tile % (std::uint64_t{1} << deepest) == 0 && shapes.back().level == -1;
}

}  // namespace zorva::denoise::net
