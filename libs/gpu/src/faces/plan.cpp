/*
 * Plans GPU work without touching the device: it turns a layer's shape into a kernel choice,
 * parameter words and workgroup counts. plan_conv handles convolutions and plan_op the other
 * operators. Both return an error for numbers too large to handle, an empty optional when the
 * device's limits don't allow the work, and a plan otherwise. pick_free separately chooses a
 * buffer to reuse by size.
 */
#include "zorva/gpu/faces/plan.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace zorva::gpu::faces {
namespace {

using U = std::uint64_t;
using zorva::faces::net::program::Kind;

constexpr U MAX_ROW = 65'535;
const std::string TOO_LARGE = "a layer too large";

std::optional<U> mul(U a, U b) {
    U out = 0;
    if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
    return out;
}

// Adding the remainder test instead of b - 1 can't overflow; b must not be zero.
U ceil_div(U a, U b) { return a / b + (a % b != 0 ? 1 : 0); }

// x and y workgroups for g workgroups in all; absent when y exceeds the device's count.
std::optional<std::array<U, 2>> spread(U g, U j) {
    // g must be at least 1, or x would be 0 and the division below would fail. For g = 100000 and
    // j = 65535 the result is 65535 by 2.
    if (j == 0) return std::nullopt;
    const U x = std::min({j, g, MAX_ROW});
    const U y = ceil_div(g, x);
    if (y > j) return std::nullopt;
    return std::array<U, 2>{x, y};
}

}  // namespace

std::expected<std::uint32_t, std::string> u32_of(std::uint64_t number) {
    // Values stay below 2^31, so they also fit a signed 32-bit integer.
    if (number >= (U{1} << 31)) return std::unexpected(std::string("a layer too large for the GPU kernel"));
    return static_cast<std::uint32_t>(number);
}

std::expected<std::optional<ConvPlan>, std::string> plan_conv(const zorva::faces::net::ConvJob& job, const Limits& limits) {
    // A group count of 0 is treated as 1, which keeps the divisions below defined.
    const U G = std::max<U>(job.group, 1);
    const U m = job.out_channels / G;
    const auto n = mul(job.out_h, job.out_w);
    const U cg = job.channels / G;
    const auto taps = mul(job.kernel_h, job.kernel_w);
    const auto K = taps ? mul(cg, *taps) : std::nullopt;
    const auto E = n ? mul(job.out_channels, *n) : std::nullopt;
    const auto chw = mul(job.channels, job.height);
    const auto in_values = chw ? mul(*chw, job.width) : std::nullopt;
    if (!n || !K || !E || !in_values) return std::unexpected(TOO_LARGE);

    ConvPlan plan;
    // A layer with one output channel per group has m = 1 and goes to the direct kernel.
    plan.kernel = m < 8 ? ConvKernel::direct : ConvKernel::tiled;
    // The tiled kernel covers blocks of up to 64 channels by 64 positions, so 100 channels and 400
    // positions make 2 * 7 = 14 tiles per group.
    const U tm = ceil_div(m, 64), tn = ceil_div(*n, 64);
    const auto tiles = mul(G, tm * tn);  // tm·tn fits: both come from counts that did
    if (!tiles) return std::unexpected(TOO_LARGE);
    U u = 1;
    // Splits the sum over K into parallel parts while tiles times u stays within 256, with about
    // 128 terms or more per part. One tile with K = 576 gives u = 4.
    if (plan.kernel == ConvKernel::tiled && *tiles <= 256)
        u = std::min<U>(256 / std::max<U>(*tiles, 1), std::max<U>(*K / 128, 1));
    // Rounds the part length up to a multiple of 16. K = 576 with u = 4 gives 144 and 4 splits;
    // the direct kernel keeps u = 1 and so has one split.
    U kchunk = (ceil_div(*K, u) + 15) / 16 * 16;
    // K = 0 would leave a length of 0 and a division by zero in the next step.
    kchunk = std::max<U>(kchunk, 1);
    const U splits = std::max<U>(ceil_div(*K, kchunk), 1);
    const auto partial = mul(*E, splits);
    if (!partial) return std::unexpected(TOO_LARGE);

    const U J = limits.workgroups;
    if (J == 0) return std::optional<ConvPlan>();
    // One group per 256 output values, laid out in rows. The direct pass and the reduce pass both
    // use this grid.
    const U g2 = std::max<U>(ceil_div(*E, 256), 1);
    const U row = std::min({J, g2, MAX_ROW});
    const U rows = ceil_div(g2, row);
    if (rows > J) return std::optional<ConvPlan>();

    std::array<U, 3> groups = plan.kernel == ConvKernel::direct ? std::array<U, 3>{row, rows, 1} : std::array<U, 3>{tn, tm, 0};
    if (plan.kernel == ConvKernel::tiled) {
        // Groups and splits share the z axis, so each split of each group gets its own layer of
        // tiles.
        const auto z = mul(G, splits);
        if (!z) return std::unexpected(TOO_LARGE);
        groups[2] = *z;
    }
    if (std::ranges::any_of(groups, [&](U g) { return g > J; })) return std::optional<ConvPlan>();
    // Partial sums count at least as many values as the output, so this covers the output as well
    // as the weights and the input.
    const U largest = std::max({*partial, static_cast<U>(job.weights.size()), *in_values});
    const auto bytes = mul(largest, 4);
    if (!bytes || *bytes > limits.binding) return std::optional<ConvPlan>();

    if (m >= (U{1} << 31) || *n >= (U{1} << 31)) return std::unexpected(std::string("a layer too large for the GPU kernel"));
    // The kernel reads these by position, so the order is a contract with the shader; the last two
    // words are zero.
    const std::array<U, CONV_WORDS> numbers = {m,          *n,         *K,          cg,           job.height,
                                               job.width,  job.out_w,  job.kernel_h, job.kernel_w, job.stride_h,
                                               job.stride_w, job.pad_top, job.pad_left, job.bias ? 1u : 0u, *E,
                                               row,        splits,     kchunk,      0,            0};
    for (std::size_t i = 0; i < CONV_WORDS; ++i) {
        const auto word = u32_of(numbers[i]);
        if (!word) return std::unexpected(word.error());
        plan.words[i] = *word;
    }
    for (std::size_t i = 0; i < 3; ++i) plan.groups[i] = static_cast<std::uint32_t>(groups[i]);
    plan.splits = splits;
    plan.kchunk = kchunk;
    plan.total = *E;
    plan.reduce = {static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(rows), 1};
    return plan;
}

// The words begin with u and the x group count, followed by the operator's own numbers from index
// 2.
std::expected<std::optional<OpPlan>, std::string> plan_op(const zorva::faces::net::program::Step& step, std::uint64_t u,
                                                          std::uint32_t workgroups) {
    OpPlan plan;
    const auto& p = step.params;
    // A parameter missing from the step reads as 0.
    const auto param = [&](std::size_t i) -> U { return i < p.size() ? p[i] : 0; };
    // The kernels' numbers, by name from the step's own order.
    std::vector<U> numbers;
    bool reduction = false;
    switch (step.kind) {
        case Kind::Unary: plan.pipeline = "unary"; numbers = {step.variant}; break;
        case Kind::Affine: plan.pipeline = "affine"; numbers = {param(1), param(0)}; break;  // plane, channels
        case Kind::Prelu: plan.pipeline = "prelu"; numbers = {param(1), param(0)}; break;
        case Kind::Binary:
            plan.pipeline = "binary";
            numbers = {step.variant};
            for (std::size_t i = 0; i < 12; ++i) numbers.push_back(param(i));
            break;
        case Kind::Transpose:
            plan.pipeline = "transpose";
            numbers = {0};
            for (std::size_t i = 0; i < 8; ++i) numbers.push_back(param(i));
            break;
        case Kind::MaxPool:  // channels, h, w, kh, kw, sh, sw, oh, ow
            plan.pipeline = "maxpool";
            for (std::size_t i = 1; i < 9; ++i) numbers.push_back(param(i));
            break;
        case Kind::Resize:  // channels, h, w, sh, sw
            plan.pipeline = "resize";
            for (std::size_t i = 1; i < 5; ++i) numbers.push_back(param(i));
            break;
        case Kind::GlobalAverage:  // channels, plane
            plan.pipeline = "gavg";
            numbers = {param(1)};
            reduction = true;
            break;
        case Kind::Gemv:  // k, n
            plan.pipeline = "gemv";
            // Alpha travels as raw float bits: -1.0 is 0xBF800000, which u32_of would refuse for
            // its top bit.
            numbers = {param(0), param(1), step.variant == 1 ? 1u : 0u, std::bit_cast<std::uint32_t>(step.alpha)};
            reduction = true;
            break;
        case Kind::Conv: return std::unexpected(std::string("a convolution is not an operator kernel"));
    }
    // A reduction gets one group per output value, the others one per 256: u = 257 needs 257
    // groups or 2. The result is at least 1, as spread requires.
    const U g = reduction ? std::max<U>(u, 1) : (u <= 256 ? 1 : ceil_div(u, 256));
    const auto xy = spread(g, workgroups);
    if (!xy) return std::optional<OpPlan>();
    plan.groups = {static_cast<std::uint32_t>((*xy)[0]), static_cast<std::uint32_t>((*xy)[1]), 1};
    const auto w0 = u32_of(u);
    if (!w0) return std::unexpected(w0.error());
    plan.words[0] = *w0;
    plan.words[1] = static_cast<std::uint32_t>((*xy)[0]);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // The bit pattern of alpha is a word already.
        if (step.kind == Kind::Gemv && i == 3) {
            plan.words[2 + i] = static_cast<std::uint32_t>(numbers[i]);
            continue;
        }
        const auto word = u32_of(numbers[i]);
        if (!word) return std::unexpected(word.error());
        plan.words[2 + i] = *word;
    }
    return plan;
}

// Returns the index of the smallest free buffer that fits but is at most twice the wanted size, or
// nothing. For sizes 100, 150 and 300 and 120 wanted bytes it picks the 150; among equal sizes the
// first wins.
std::optional<std::size_t> pick_free(std::span<const std::uint64_t> sizes, std::uint64_t bytes) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // The first test keeps the subtraction from wrapping, and comparing the excess avoids
        // doubling bytes, which could overflow.
        if (sizes[i] < bytes || sizes[i] - bytes > bytes) continue;
        if (!best || sizes[i] < sizes[*best]) best = i;
    }
    return best;
}

}  // namespace zorva::gpu::faces
