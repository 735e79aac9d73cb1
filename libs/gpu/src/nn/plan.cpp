/*
 * Plans how a network runs on a tile without touching the GPU. refusal rejects networks the
 * kernels cannot handle and should run first, since layout counts on the ending it checks. layout
 * then walks the operations in order, turns each convolution, transposed convolution and pooling
 * into a Step with its parameters and dispatch size, and reorders the weights for the kernel.
 * Activations share buffers: a slot goes back to the free list after the last operation that reads
 * it, and plan::alloc hands it out again.
 */
#include "zorva/gpu/nn/plan.h"

#include <algorithm>
#include <bit>
#include <variant>

#include <fmt/format.h>

namespace zorva::gpu::nn {
namespace {

namespace dn = denoise::net;

std::unexpected<base::ErrorCause> refused(std::string text) {
    return std::unexpected(base::ErrorCause{base::ErrorKind::Unsupported, std::move(text)});
}

// Each level halves the side and a negative level doubles it: a tile of 256 is 128 at level 1 and
// 512 at level -1.
std::uint64_t side_of(const dn::Shape& s, std::uint64_t tile) {
    return s.level >= 0 ? tile >> s.level : tile << -s.level;
}

// Goes up to the next multiple of `to`: 48 rounded to 32 gives 64, while 64 stays 64.
std::uint64_t round_up(std::uint64_t v, std::uint64_t to) { return (v + to - 1) / to * to; }
std::uint32_t ceil_div(std::uint64_t v, std::uint64_t by) { return static_cast<std::uint32_t>((v + by - 1) / by); }
std::uint32_t u32(std::uint64_t v) { return static_cast<std::uint32_t>(v); }

// BK: the whole chunks of input channels the kernel reads at once.
std::uint32_t chunk_of(std::uint64_t cin) { return cin % 16 == 0 ? 16 : cin % 8 == 0 ? 8 : 4; }

// bm positions times bn output columns is 4096 in both forms: 64 × 64 when wide, 128 × 32
// otherwise.
Kernel conv_kernel(bool wide, std::uint64_t cin) {
    const std::uint32_t bn = wide ? 64 : 32;
    return {false, 4096 / bn, bn, chunk_of(cin)};
}

// A slope of 0.0f also has zero bits, which is why the parameters carry a separate word saying
// whether there is a slope.
std::uint32_t slope_bits(const std::optional<float>& slope) { return slope ? std::bit_cast<std::uint32_t>(*slope) : 0; }

// The tensors an operation reads.
std::vector<std::size_t> reads(const dn::Op& op) {
    // The tensor numbers index net.shapes. The first is the one layout takes the side from, and a
    // JoinConv adds its second input.
    return std::visit(
        [](const auto& o) -> std::vector<std::size_t> {
            if constexpr (std::is_same_v<std::decay_t<decltype(o)>, dn::JoinConv>)
                return {o.input, o.second};
            else
                return {o.input};
        },
        op);
}

// A convolution's weights (co, ci, ky, kx) as k·k·cin rows (tap, input channel) of np columns.
Layer conv_layer(const std::vector<float>& w, const std::vector<float>& bias, std::uint64_t cin, std::uint64_t cout,
                 std::uint32_t k, std::uint64_t np) {
    // Zero-filled because np may exceed cout: with 48 outputs padded to 64 columns, columns 48 to
    // 63 stay zero.
    Layer layer{std::vector<float>(k * k * cin * np, 0.0f), std::vector<float>(np, 0.0f)};
    for (std::uint64_t co = 0; co < cout; ++co)
        for (std::uint64_t ci = 0; ci < cin; ++ci)
            for (std::uint32_t ky = 0; ky < k; ++ky)
                for (std::uint32_t kx = 0; kx < k; ++kx)
                    layer.weights[((ky * k + kx) * cin + ci) * np + co] = w[((co * cin + ci) * k + ky) * k + kx];
    std::copy(bias.begin(), bias.end(), layer.bias.begin());
    return layer;
}

// A transposed convolution's weights (ci, co, dy, dx) as cin rows of np columns (dy, dx, co).
Layer up_layer(const dn::Up& up, std::uint64_t np) {
    const std::uint64_t cin = up.in_channels, cout = up.out_channels;
    Layer layer{std::vector<float>(cin * np, 0.0f), std::vector<float>(np, 0.0f)};
    // q is dy · 2 + dx, so the four output positions become four blocks of cout columns. With cout
    // = 8, position dy 1, dx 0 and channel 3 go to column 2 · 8 + 3 = 19.
    for (std::uint64_t ci = 0; ci < cin; ++ci)
        for (std::uint64_t co = 0; co < cout; ++co)
            for (std::uint64_t q = 0; q < 4; ++q) layer.weights[ci * np + q * cout + co] = up.weights[(ci * cout + co) * 4 + q];
    // The bias is stored once per channel, and each of the four positions needs its own copy.
    for (std::uint64_t q = 0; q < 4; ++q)
        for (std::uint64_t co = 0; co < cout; ++co) layer.bias[q * cout + co] = up.bias[co];
    return layer;
}

}  // namespace

// Gives the reason a network cannot run, or nothing when it can. A network with fewer than two
// operations leaves both pointers null and falls under the last reason.
std::optional<std::string> refusal(const dn::Net& net, std::uint64_t tile) {
    if (!net.fits_tile(tile)) return "the tile does not fit the network";
    if (tile > MAX_TILE) return "the tile is larger than the kernels' dispatches reach";
    if (net.input_channels % 4 != 0) return "the input channel count is not a multiple of 4";
    const auto& ops = net.ops;
    const std::size_t n = ops.size();
    const auto* last_conv = n >= 2 ? std::get_if<dn::Conv>(&ops[n - 2]) : nullptr;
    const auto* shuffle = n >= 2 ? std::get_if<dn::Shuffle>(&ops[n - 1]) : nullptr;
    // Operation j writes tensor j + 1, so the last convolution, at n - 2, writes tensor n - 1,
    // which the shuffle has to read. A slope on that convolution is refused too.
    if (!last_conv || !shuffle || last_conv->kernel != 1 || last_conv->out_channels != 12 || last_conv->slope ||
        shuffle->input != n - 1)
        return "the network does not end in a 1 × 1 convolution to 12 channels and depth-to-space";
    return std::nullopt;
}

namespace plan {

// Takes the smallest free slot that is large enough, else the largest free one and enlarges it,
// and adds a new slot only when none is free. With free sizes 100, 400 and 200, a request for 150
// gets the 200; a request for 500 gets the 400, grown to 500.
std::uint32_t alloc(Slots& slots, std::uint64_t bytes) {
    if (slots.free.empty()) {
        slots.sizes.push_back(bytes);
        return static_cast<std::uint32_t>(slots.sizes.size() - 1);
    }
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < slots.free.size(); ++i) {
        const auto size = slots.sizes[slots.free[i]];
        if (size >= bytes && (!best || size < slots.sizes[slots.free[*best]])) best = i;
    }
    if (!best) {
        best = 0;
        for (std::size_t i = 1; i < slots.free.size(); ++i)
            if (slots.sizes[slots.free[i]] >= slots.sizes[slots.free[*best]]) best = i;
    }
    const std::uint32_t slot = slots.free[*best];
    // The free list has no order to keep, so the last entry fills the gap.
    slots.free[*best] = slots.free.back();
    slots.free.pop_back();
    // Enlarging a slot in use earlier in the plan does no harm: these are only sizes, and the
    // buffers are created from the final values.
    slots.sizes[slot] = std::max(slots.sizes[slot], bytes);
    return slot;
}

}  // namespace plan

std::expected<Layout, base::ErrorCause> layout(const dn::Net& net, std::uint64_t tile, std::uint64_t limit) {
    const auto& ops = net.ops;
    // Operations are visited in order, so the value that remains is the last reader.
    std::vector<std::size_t> last_reader(net.shapes.size(), 0);
    for (std::size_t j = 0; j < ops.size(); ++j)
        for (const std::size_t t : reads(ops[j])) last_reader[t] = j;

    std::vector<std::optional<Place>> places(net.shapes.size());
    // Tensor 0 is the network's input. Its place is not a slot, so the release loop at the end
    // passes it over.
    places[0] = Place{Place::Kind::Input};
    plan::Slots slots;
    Layout out;

    for (std::size_t j = 0; j < ops.size(); ++j) {
        const auto inputs = reads(ops[j]);
        // After this check the places of all inputs can be dereferenced below.
        for (const std::size_t t : inputs)
            if (!places[t]) return refused(fmt::format("tensor {} has no buffer", t));
        const std::uint64_t s = side_of(net.shapes[inputs[0]], tile);
        // The final operation is the shuffle, so the last one with a step is the one before it,
        // and it writes to the output buffer instead of a slot.
        const bool last = j + 2 == ops.size();
        auto slot_for = [&](std::uint64_t bytes) {
            return Place{Place::Kind::Slot, plan::alloc(slots, bytes)};
        };

        if (std::holds_alternative<dn::Conv>(ops[j]) || std::holds_alternative<dn::JoinConv>(ops[j])) {
            const auto* c = std::get_if<dn::Conv>(&ops[j]);
            const auto* jc = std::get_if<dn::JoinConv>(&ops[j]);
            const std::uint64_t cin = c ? c->in_channels : jc->in_channels;
            const std::uint64_t cout = c ? c->out_channels : jc->out_channels;
            const std::uint32_t k = c ? c->kernel : jc->kernel;
            const auto& slope = c ? c->slope : jc->slope;
            if (cin % 4 != 0 || cout % 4 != 0) return refused("a convolution whose channel counts are not multiples of 4");
            const Kernel kernel = conv_kernel(cout % 64 == 0, cin);
            // The output channels are padded to whole blocks of bn columns: 48 outputs use bn = 32
            // and np = 64, which makes two workgroups along y.
            const std::uint64_t np = round_up(cout, kernel.bn);
            const std::uint64_t c0 = net.shapes[inputs[0]].channels;
            const std::uint64_t c1 = jc ? net.shapes[jc->second].channels : 0;
            Step step;
            step.kernel = kernel;
            step.layer = out.layers.size();
            out.layers.push_back(conv_layer(c ? c->weights : jc->weights, c ? c->bias : jc->bias, cin, cout, k, np));
            // Four bytes a float: a side of 256 with 32 channels takes 8388608 bytes.
            step.dst = last ? Place{Place::Kind::Output} : slot_for(s * s * cout * 4);
            // The eighth word tells the kernel how to write its result: 0 for a plain convolution,
            // 2 for the last one, and 1 in the transposed case below. The order of the words is
            // fixed by the shader.
            step.params = {u32(s), u32(s), u32(c0), u32(c1), u32(cout), u32(np), k, last ? 2u : 0u, u32(cout),
                           slope ? 1u : 0u, slope_bits(slope), 0};
            // Positions are shared out along x and output columns along y: a side of 256 with bm =
            // 128 and np = 64 gives 512 × 2 groups.
            step.groups = {ceil_div(s * s, kernel.bm), u32(np / kernel.bn), 1};
            step.src = *places[inputs[0]];
            if (jc) step.src2 = *places[jc->second];
            out.steps.push_back(std::move(step));
        } else if (const auto* up = std::get_if<dn::Up>(&ops[j])) {
            const std::uint64_t cin = up->in_channels, cout = up->out_channels;
            if (cin % 4 != 0 || cout % 4 != 0)
                return refused("a transposed convolution whose channel counts are not multiples of 4");
            // Treated as a 1 × 1 convolution with four times the outputs, one set for each of the
            // 2 × 2 positions that an input position grows into.
            const std::uint64_t n = 4 * cout;
            const Kernel kernel = conv_kernel(cout % 16 == 0, cin);
            const std::uint64_t np = round_up(n, kernel.bn);
            Step step;
            step.kernel = kernel;
            step.layer = out.layers.size();
            out.layers.push_back(up_layer(*up, np));
            // Twice the side in both directions and four bytes a float: (2s)² · cout · 4.
            step.dst = slot_for(16 * s * s * cout);
            step.params = {u32(s), u32(s), u32(cin), 0, u32(n), u32(np), 1, 1, u32(cout), up->slope ? 1u : 0u,
                           slope_bits(up->slope), 0};
            step.groups = {ceil_div(s * s, kernel.bm), u32(np / kernel.bn), 1};
            step.src = *places[up->input];
            out.steps.push_back(std::move(step));
        } else if (const auto* pool = std::get_if<dn::Pool>(&ops[j])) {
            const std::uint64_t ch = net.shapes[pool->input].channels;
            if (ch % 4 != 0) return refused("a max-pool over a channel count that is not a multiple of 4");
            // Counted in groups of four channels, which is why the slot below takes 16 bytes for
            // each.
            const std::uint64_t total = (s / 2) * (s / 2) * ch / 4;
            Step step;
            step.kernel = Kernel{true};
            step.dst = slot_for(16 * total);
            step.params = {u32(s), u32(s), u32(ch / 4), u32(total)};
            const std::uint32_t g = ceil_div(total, 64);
            // Large pools spill into a second dimension to keep x at 8192 or less: a side of 512
            // with 64 channels needs 16384 groups and becomes 8192 × 2.
            step.groups = {std::min<std::uint32_t>(g, 8192), ceil_div(g, 8192), 1};
            step.src = *places[pool->input];
            out.steps.push_back(std::move(step));
        }
        // A depth-to-space has no step: the last convolution writes its result rearranged.
        if (!out.steps.empty() && !std::holds_alternative<dn::Shuffle>(ops[j])) places[j + 1] = out.steps.back().dst;

        // Runs after this operation's own output has its slot, so a step does not write into a
        // buffer it is reading.
        for (std::size_t t = 0; t < places.size(); ++t) {
            if (last_reader[t] != j || !places[t] || places[t]->kind != Place::Kind::Slot) continue;
            const std::uint32_t n = places[t]->slot;
            // A slot already on the list is not added again, or two live tensors could be given
            // the same buffer.
            if (std::find(slots.free.begin(), slots.free.end(), n) == slots.free.end()) slots.free.push_back(n);
        }
    }
    // Checked at the end because alloc can still enlarge a slot at any step.
    for (const auto size : slots.sizes)
        if (size > limit) return refused("an activation buffer is larger than this GPU allows");
    for (const auto& layer : out.layers)
        if (layer.weights.size() * 4 > limit) return refused("a weight buffer is larger than this GPU allows");
    out.slots = std::move(slots.sizes);
    return out;
}

}  // namespace zorva::gpu::nn
