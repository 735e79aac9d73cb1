// The runner's plan: the tile contract, every tensor placed in a reusable buffer by liveness
// (best fit), the scratch sizes, and the transposed convolutions' weights re-laid for the
// product.

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "cpu/workspace.h"
#include "zorva/base/sgemm.h"
#include "zorva/denoise/cpu/net_runner.h"

namespace zorva::denoise::cpu {

namespace {

constexpr std::size_t MAX_TILE = 2048;
// Doubles as the overflow marker: it lies above any real limit, so a later comparison with a cap
// refuses it without a separate error path.
constexpr std::size_t TOO_MUCH = std::numeric_limits<std::size_t>::max();

// a × b × c, the largest size on overflow (so it counts as too much).
std::size_t saturating(std::size_t a, std::size_t b, std::size_t c = 1) {
    std::size_t ab = 0, abc = 0;
    // The first product is tested on its own, so an overflow in a × b counts as too much even when
    // c is 0.
    if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) return TOO_MUCH;
    return abc;
}

// Compares a with the room left above b instead of adding first, because an unsigned sum would
// wrap to a small number and pass the memory limit.
std::size_t saturating_add(std::size_t a, std::size_t b) { return a > TOO_MUCH - b ? TOO_MUCH : a + b; }

// Accepts a tile only if every pooling can halve an even side, and only if four channels go in and
// three come out at twice the side (level -1). With a deepest level of 4 the side must be a
// multiple of 16: 256 passes, while 264 leaves 8 and is refused.
bool fits_contract(const net::Net& net, std::size_t tile) {
    if (tile < 1 || tile > MAX_TILE || net.shapes.empty() || net.input_channels != 4 || net.shapes.front().channels != 4)
        return false;
    // Starts at 0, so levels below zero, which are larger than the tile, put no demand on its
    // side.
    std::int32_t deepest = 0;
    for (const net::Shape& s : net.shapes) deepest = std::max(deepest, s.level);
    // Must come before the shift below, which is undefined for a 64-bit value from 64 on.
    if (deepest > 63) return false;
    if (tile % (std::uint64_t{1} << deepest) != 0) return false;
    const net::Shape& last = net.shapes.back();
    return last.level == -1 && last.channels == 3;
}

std::size_t input_of(const net::Op& op) {
    return std::visit([](const auto& o) { return o.input; }, op);
}

// What one layer reads: its input, and the second tensor of a join.
std::pair<std::size_t, std::optional<std::size_t>> reads(const net::Op& op) {
    // Only a join has a second tensor. The liveness pass and the release step in create both go
    // through here, so they agree on what a layer reads.
    if (const auto* j = std::get_if<net::JoinConv>(&op)) return {j->input, j->second};
    return {input_of(op), std::nullopt};
}

// Keeps in_use parallel to plan.buffers: entry b tells whether a live tensor holds buffer b. place
// only sets flags; create clears one after the tensor's last reader.
struct Planner {
    Plan& plan;
    std::vector<bool> in_use;

    // The free buffer with the smallest (shortfall, size), lower index first; a new one when
    // every buffer is in use. Grown to `need` and marked in use.
    std::size_t place(std::size_t need) {
        std::optional<std::size_t> best;
        std::pair<std::size_t, std::size_t> best_key{};
        for (std::size_t b = 0; b < plan.buffers.size(); ++b) {
            if (in_use[b]) continue;
            const std::size_t size = plan.buffers[b];
            // With free buffers of 80, 120 and 300, a need of 100 gives the keys (20, 80), (0,
            // 120) and (0, 300), so 120 wins. A need of 400 picks 300, which has to grow least.
            const std::pair<std::size_t, std::size_t> key{need > size ? need - size : 0, size};
            if (!best || key < best_key) {
                best = b;
                best_key = key;
            }
        }
        if (!best) {
            plan.buffers.push_back(need);
            in_use.push_back(true);
            return plan.buffers.size() - 1;
        }
        // A buffer never shrinks, so tensors placed in it earlier still fit. Its size is final
        // only after the last layer is planned.
        plan.buffers[*best] = std::max(plan.buffers[*best], need);
        in_use[*best] = true;
        return *best;
    }
};

// The output side and channels of layer `op` over the input tensor.
std::expected<std::pair<std::size_t, std::size_t>, net::NetError> output_of(const net::Op& op, const Tensor& in,
                                                                            const std::vector<Tensor>& tensors) {
    const std::size_t s = in.side;
    auto doubled = [&]() -> std::expected<std::size_t, net::NetError> {
        // Tested before doubling, since the unsigned product would wrap instead of failing.
        if (s > TOO_MUCH / 2) return std::unexpected(bad("size overflow"));
        return 2 * s;
    };
    if (std::holds_alternative<net::Pool>(op)) {
        // An odd side would lose a row in the division, and a side of 1 would become 0.
        if (s < 2 || s % 2 != 0) return std::unexpected(bad("pooling does not divide the tile"));
        return std::pair{s / 2, in.channels};
    }
    if (std::holds_alternative<net::Shuffle>(op)) {
        auto side = doubled();
        if (!side) return std::unexpected(side.error());
        // Net::create refuses channel counts that are not a multiple of 4 here, so for its nets
        // the division is exact.
        return std::pair{*side, in.channels / 4};
    }
    if (const auto* u = std::get_if<net::Up>(&op)) {
        auto side = doubled();
        if (!side) return std::unexpected(side.error());
        return std::pair{*side, static_cast<std::size_t>(u->out_channels)};
    }
    if (const auto* j = std::get_if<net::JoinConv>(&op)) {
        // The liveness pass only refuses indices beyond the network's last tensor. One that a
        // later layer makes is caught here, because tensors holds just those planned so far.
        if (j->second >= tensors.size() || tensors[j->second].side != s)
            return std::unexpected(bad("a join has different sizes"));
        return std::pair{s, static_cast<std::size_t>(j->out_channels)};
    }
    return std::pair{s, static_cast<std::size_t>(std::get<net::Conv>(op).out_channels)};
}

// Column and product floats the layer needs for chunks of its input's pixels.
std::pair<std::size_t, std::size_t> scratch_of(const net::Op& op, std::size_t side) {
    const std::size_t w = std::min(saturating(side, side), CHUNK_PIXELS);
    auto conv = [&](const auto& c) {
        // The columns hold kernel × kernel values per input channel for each pixel: 64 channels
        // under a 3-wide kernel need 576 rows of w floats. The product needs one row per output
        // channel.
        return std::pair{saturating(c.in_channels, saturating(c.kernel, c.kernel), w), saturating(c.out_channels, w)};
    };
    if (const auto* c = std::get_if<net::Conv>(&op)) return conv(*c);
    if (const auto* j = std::get_if<net::JoinConv>(&op)) return conv(*j);
    // Each input pixel becomes a 2 × 2 block, hence four products per output channel. No
    // neighbours are gathered, so the columns need just one row per input channel.
    if (const auto* u = std::get_if<net::Up>(&op)) return {saturating(u->in_channels, w), saturating(4, u->out_channels, w)};
    return {0, 0};
}

// W (in × 4·out) transposed into W′ ((4·out) × in).
std::expected<std::vector<float>, net::NetError> relaid(const net::Up& u) {
    const std::size_t in = u.in_channels, cols = 4 * u.out_channels;
    auto made = zeros(u.weights.size());
    if (!made) return std::unexpected(made.error());
    std::vector<float>& t = *made;
    for (std::size_t i = 0; i < in; ++i)
        for (std::size_t j = 0; j < cols; ++j) {
            // With 2 input channels and 1 output channel (cols = 4), the weight at i = 1, j = 2
            // moves from 1·4 + 2 = 6 to 2·2 + 1 = 5.
            const std::size_t to = j * in + i, from = i * cols + j;
            if (to >= t.size() || from >= u.weights.size()) return std::unexpected(bad("invalid transposed weights"));
            t[to] = u.weights[from];
        }
    return std::move(*made);
}

}  // namespace

// Adds the scratch and all buffers in floats, sticking at the largest size on overflow. The
// weights, re-laid or not, are not part of the sum.
std::size_t working_floats(const Plan& plan) {
    std::size_t total = saturating_add(plan.im2col, plan.product);
    for (const std::size_t b : plan.buffers) total = saturating_add(total, b);
    return total;
}

net::NetError bad(std::string text) { return net::invalid(std::move(text)); }

std::expected<std::size_t, net::NetError> count(std::uint64_t channels, std::uint64_t side) {
    std::uint64_t area = 0, n = 0;
    // Zero channels or a zero side end in n = 0 and are refused with the oversized ones. Four
    // channels at side 256 give 65536 · 4 = 262144 floats.
    if (__builtin_mul_overflow(side, side, &area) || __builtin_mul_overflow(channels, area, &n) || n < 1 ||
        n > MAX_WORKING_FLOATS)
        return std::unexpected(bad("a tensor has no size or is too large"));
    return static_cast<std::size_t>(n);
}

std::expected<std::vector<float>, net::NetError> zeros(std::size_t n) {
    // Running out of memory and a size beyond what a vector can hold both become the same returned
    // error, so neither exception reaches the caller.
    try {
        return std::vector<float>(n, 0.0f);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return std::unexpected(bad("not enough memory for a denoise tile"));
}

// Computes c = a · b for row-major matrices without gaps: a is m × k, b is k × n and c is m × n.
// The factor 0 on c means its old content is overwritten, not added to.
std::expected<void, net::NetError> multiply(std::span<const float> a, std::span<const float> b, std::span<float> c,
                                            std::size_t m, std::size_t k, std::size_t n) {
    std::size_t mk = 0, kn = 0, mn = 0;
    // The spans must have exactly these sizes, so a caller with a larger buffer has to cut it
    // first.
    if (m == 0 || k == 0 || n == 0 || __builtin_mul_overflow(m, k, &mk) || __builtin_mul_overflow(k, n, &kn) ||
        __builtin_mul_overflow(m, n, &mn) || a.size() != mk || b.size() != kn || c.size() != mn)
        return std::unexpected(bad("invalid matrix dimensions"));
    const auto done = base::sgemm(1.0f, {a, m, k, k}, {b, k, n, n}, 0.0f, {c, m, n, n});
    if (!done) {
        return std::unexpected(done.error() == base::SgemmFault::memory ? bad("not enough memory for a denoise tile")
                                                                        : bad("invalid matrix dimensions"));
    }
    return {};
}

// Plans in two passes: the first finds each tensor's last reader, the second walks the layers in
// order, placing outputs and freeing inputs as a run would. Nothing is returned unless every layer
// fits and the total stays under the limit.
std::expected<NetRunner, net::NetError> NetRunner::create(const net::Net& net, std::size_t tile) {
    if (!fits_contract(net, tile)) return std::unexpected(bad("the tile or Bayer-to-RGB contract does not fit the network"));
    const std::size_t layers = net.ops.size();

    // Last use: the number (from 1) of the last layer reading each tensor, 0 for none.
    std::vector<std::size_t> last_use(layers + 1, 0);
    for (std::size_t k = 1; k <= layers; ++k) {
        const auto [first, second] = reads(net.ops[k - 1]);
        for (const std::optional<std::size_t> t : {std::optional{first}, second}) {
            if (!t) continue;
            if (*t >= last_use.size()) return std::unexpected(bad("missing tensor"));
            // k only rises, so the last write wins: a tensor read by layers 2 and 7 ends with 7
            // and keeps its buffer until then.
            last_use[*t] = k;
        }
    }

    auto plan = std::make_shared<Plan>();
    plan->net = net;
    auto input = count(4, tile);
    if (!input) return std::unexpected(input.error());
    // Tensor 0 is the tile itself, in buffer 0, which is why the planner starts with one buffer
    // marked in use.
    plan->tensors.push_back({0, tile, 4});
    plan->buffers.push_back(*input);
    // One slot per layer, so a layer's number finds its weights; slots of other kinds of layer
    // stay empty.
    plan->up.resize(layers);
    Planner planner{*plan, {true}};

    for (std::size_t k = 1; k <= layers; ++k) {
        const net::Op& op = net.ops[k - 1];
        const std::size_t in = input_of(op);
        // At this point tensors holds exactly k entries, so a layer that reads its own output or a
        // later one is refused.
        if (in >= plan->tensors.size()) return std::unexpected(bad("missing tensor"));
        // A copy, because the push_back below may move the vector's elements and the side is
        // needed after it.
        const Tensor source = plan->tensors[in];
        auto shape = output_of(op, source, plan->tensors);
        if (!shape) return std::unexpected(shape.error());
        const auto [side, channels] = *shape;
        auto need = count(channels, side);
        if (!need) return std::unexpected(need.error());
        plan->tensors.push_back({planner.place(*need), side, channels});

        // Released only now, so the output never lands in a buffer this layer reads.
        const auto [first, second] = reads(op);
        // A tensor nobody reads has last use 0, which no k equals, so it is never released. That
        // keeps the final output's buffer from being reused.
        for (const std::optional<std::size_t> t : {std::optional{first}, second})
            if (t && last_use[*t] == k) planner.in_use[plan->tensors[*t].buffer] = false;

        const auto [columns, products] = scratch_of(op, source.side);
        // Layers run one after another and share one pair of scratch areas, so the largest need
        // counts, not the sum.
        plan->im2col = std::max(plan->im2col, columns);
        plan->product = std::max(plan->product, products);
        if (const auto* u = std::get_if<net::Up>(&op)) {
            auto w = relaid(*u);
            if (!w) return std::unexpected(w.error());
            plan->up[k - 1] = std::move(*w);
        }
    }

    // count has limited each tensor alone; this limits all buffers and scratch together.
    if (working_floats(*plan) > MAX_WORKING_FLOATS) return std::unexpected(bad("the tile needs too much working memory"));
    return NetRunner(std::move(plan), std::make_shared<WorkspacePool>());
}

}  // namespace zorva::denoise::cpu
