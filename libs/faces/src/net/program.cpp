// Compiling a checked network for one input shape into a flat program for a device: batch
// normalisation folded into a scale and shift, the Gemm bias into a vector, broadcasts into
// strides, shape-only operators into aliases, and every slot's last use recorded.

#include <cmath>
#include <map>
#include <unordered_map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "zorva/faces/net/attrs.h"
#include "zorva/faces/net/kernels.h"
#include "zorva/faces/net/net.h"
#include "try.h"

namespace zorva::faces::net {

namespace program {

// Right-aligns the operand to four axes and gives each axis its step through the operand's data,
// or 0 where the operand repeats. An operand {64,1,1} against {1,64,7,7} is widened to {1,64,1,1}
// and gets {0,1,0,0}. No result means the shapes do not broadcast or have too many axes.
std::optional<std::array<std::uint64_t, 4>> broadcast_strides(std::span<const std::uint64_t, 4> out4,
                                                              std::span<const std::uint64_t> operand) {
    if (operand.size() > 4) return std::nullopt;
    std::array<std::uint64_t, 4> d{1, 1, 1, 1};
    std::copy(operand.begin(), operand.end(), d.begin() + static_cast<std::ptrdiff_t>(4 - operand.size()));
    std::array<std::uint64_t, 4> strides{};
    std::uint64_t stride = 1;
    for (std::size_t a = 4; a-- > 0;) {
        // An extent must equal the output's or be 1; nothing else can be expressed by a stride.
        if (d[a] != out4[a] && d[a] != 1) return std::nullopt;
        // An axis of extent 1 gets 0 even where the output's extent is also 1, since its only
        // index is 0.
        strides[a] = d[a] == out4[a] && d[a] != 1 ? stride : 0;
        stride *= d[a];
    }
    return strides;
}

// Drops the batch axis, which must be 1, so steps built from it carry only channels, height and
// width.
std::expected<Chw, NetError> chw_of(std::span<const std::uint64_t> shape) {
    if (shape.size() != 4 || shape[0] != 1) return std::unexpected(kernels::not_an_image(shape));
    return Chw{shape[1], shape[2], shape[3]};
}

}  // namespace program

namespace {

using namespace program;
using U = std::uint64_t;

// A translation's result: a step, an alias of the input, or no program.
struct NoProgram {};
// The output keeps the input's slot under a new shape, so no data moves and the device gets no
// step.
struct Alias {};
using Translation = std::variant<Step, Alias, NoProgram>;

// Translates one node at a time into a step. The methods share their conventions: i is the node's
// index, s the slot of its first input, x and y the shapes of that input and of the output.
// NoProgram means the node is valid but has no device form, which sends the network to the CPU; an
// error means that the model contradicts itself.
struct Compiler {
    const graph::Graph& g;
    // Where each computed value lives and which shape it has there. The keys are views of names
    // held by the graph, so the graph must outlive the compiler.
    std::unordered_map<std::string_view, std::pair<U, shape::Shape>> map;

    // The data stays in the graph's weights and the holder is null, so the graph must outlive the
    // program. Callers form the key as the node's index times 4 plus 1 or 2, which keeps keys
    // apart: node 5 uses 21 and 22.
    Weight borrowed(std::span<const float> data, U key) { return Weight{data, nullptr, key}; }
    // For values computed during compilation. The span points into a vector that the weight also
    // holds by shared pointer, so copies of the weight keep the data alive after the compiler is
    // gone.
    Weight owned(std::vector<float> values, U key) {
        auto held = std::make_shared<const std::vector<float>>(std::move(values));
        return Weight{*held, held, key};
    }

    std::expected<Translation, NetError> binary(std::size_t i, const graph::Node& n, U s, const shape::Shape& x,
                                                const shape::Shape& y) {
        if (n.inputs.size() < 2) return NoProgram{};
        Step step;
        step.kind = Kind::Binary;
        // Anything but Add and Sub counts as multiplication; translate lets only Mul through
        // besides them.
        step.variant = n.op_type == "Add" ? 0 : n.op_type == "Sub" ? 1 : 2;
        step.args.push_back({Buffer{s}});
        shape::Shape b_shape;
        // The second operand may be an earlier result or a float constant, and computed values are
        // looked up first. The first operand has to be a computed value, which Net::program has
        // already made sure of.
        if (const auto it = map.find(n.inputs[1]); it != map.end()) {
            step.args.push_back({Buffer{it->second.first}});
            b_shape = it->second.second;
        } else if (const auto w = g.weights.find(n.inputs[1]); w != g.weights.end() && w->second.f32()) {
            step.args.push_back({borrowed(*w->second.f32(), i * 4 + 1)});
            b_shape = w->second.dims;
        } else {
            return NoProgram{};
        }
        if (y.size() > 4) return NoProgram{};
        std::array<U, 4> out4{1, 1, 1, 1};
        std::copy(y.begin(), y.end(), out4.begin() + static_cast<std::ptrdiff_t>(4 - y.size()));
        const auto sa = broadcast_strides(out4, x), sb = broadcast_strides(out4, b_shape);
        if (!sa || !sb) return NoProgram{};
        // Twelve numbers in a fixed order: the four output extents, the four strides of the first
        // operand, then the four of the second. Code reading the step relies on their positions.
        step.params.assign(out4.begin(), out4.end());
        step.params.insert(step.params.end(), sa->begin(), sa->end());
        step.params.insert(step.params.end(), sb->begin(), sb->end());
        return step;
    }

    // Covers only a single row times a matrix: one batch row and no transposed A. Other valid
    // forms give NoProgram, though the CPU kernel handles them.
    std::expected<Translation, NetError> gemm(std::size_t i, const graph::Node& n, U s, const shape::Shape& x,
                                              const shape::Shape& y) {
        const auto bw = n.inputs.size() > 1 ? g.weights.find(n.inputs[1]) : g.weights.end();
        if (bw == g.weights.end() || !bw->second.f32()) return NoProgram{};
        if (x.size() != 2 || y.size() != 2 || x[0] != 1 || n.int_attr("transA").value_or(0) != 0 || y[0] != 1)
            return NoProgram{};
        const bool trans_b = n.int_attr("transB").value_or(0) != 0;
        const U k = x[1], nn = y[1];
        const auto& b = *bw->second.f32();
        // The weight count is the same whether or not B is transposed; the variant alone records
        // the orientation.
        if (bw->second.dims.size() != 2 || b.size() != k * nn) return shape_err("Gemm weights do not match");
        // Without a third input the zeros remain, so a Gemv step has a bias argument in every
        // case.
        std::vector<float> bias(nn, 0.0f);
        if (n.inputs.size() > 2 && !n.inputs[2].empty()) {
            ZF_TRY(cw, shape::weight(n, g, 2));
            ZF_TRY(c, shape::floats(n, g, 2));
            const float beta = shape::float_or(n, "beta", 1.0f);
            // Broadcasts C to one value per output column and multiplies beta in, so the step need
            // not carry beta. A C holding just 0.5 with a beta of 2 gives 1.0 in every column.
            // Alpha is left for the device, in step.alpha.
            for (U j = 0; j < nn; ++j) {
                const U o = kernels::broadcast_offset(j, y, (*cw)->dims);
                if (o >= c->size()) return shape_err("short matrix bias");
                bias[j] = beta * (*c)[o];
            }
        }
        Step step;
        step.kind = Kind::Gemv;
        step.variant = trans_b ? 1 : 0;
        step.alpha = shape::float_or(n, "alpha", 1.0f);
        step.args = {{Buffer{s}}, {borrowed(b, i * 4 + 1)}, {owned(std::move(bias), i * 4 + 2)}};
        step.params = {k, nn};
        return step;
    }

    // The device form has exactly one slope per channel. Slopes that vary within a plane give
    // NoProgram, while the CPU kernel broadcasts them.
    std::expected<Translation, NetError> prelu(std::size_t i, const graph::Node& n, U s, const shape::Shape& x) {
        const auto sw = n.inputs.size() > 1 ? g.weights.find(n.inputs[1]) : g.weights.end();
        if (sw == g.weights.end() || !sw->second.f32()) return NoProgram{};
        const auto& slope = *sw->second.f32();
        const U channels = x.size() < 2 ? 1 : x[1];
        // The start is capped at the rank because a subspan beginning past the end is undefined;
        // for a rank of 2 or less nothing is left after the channels.
        ZF_TRY(plane, shape::elements(std::span(x).subspan(std::min<std::size_t>(2, x.size()))));
        shape::Shape padded = sw->second.dims;
        if (padded.size() < x.size()) padded.insert(padded.begin(), x.size() - padded.size(), 1);
        // The count alone could match by accident, so every axis other than the channel axis must
        // also be 1 once the shape is right-aligned.
        bool per_channel = slope.size() == channels;
        for (std::size_t d = 0; d < padded.size(); ++d) per_channel = per_channel && (d == 1 || padded[d] == 1);
        Step step;
        step.kind = Kind::Prelu;
        step.args.push_back({Buffer{s}});
        // Slopes already laid out per channel are borrowed from the graph. A single shared slope
        // is repeated for each channel in an owned vector, so both cases look alike to the device.
        if (per_channel)
            step.args.push_back({borrowed(slope, i * 4 + 1)});
        else if (slope.size() == 1)
            step.args.push_back({owned(std::vector<float>(channels, slope[0]), i * 4 + 1)});
        else
            return NoProgram{};
        step.params = {channels, *plane};
        return step;
    }

    // Evaluates the constants once per channel, leaving the device a multiplication and an
    // addition per element. The formulas follow the CPU kernel's, including the order of
    // operations, which keeps rounding differences small when the outputs are compared.
    std::expected<Translation, NetError> batch_norm(std::size_t i, const graph::Node& n, U s, const shape::Shape& x) {
        if (x.size() < 2) return shape_err("BatchNormalization rank");
        const U channels = x[1];
        ZF_TRY(plane, shape::elements(std::span(x).subspan(2)));
        ZF_TRY(scale, shape::floats(n, g, 1));
        ZF_TRY(bias, shape::floats(n, g, 2));
        ZF_TRY(mean, shape::floats(n, g, 3));
        ZF_TRY(variance, shape::floats(n, g, 4));
        const float epsilon = shape::float_or(n, "epsilon", 0.00001f);
        std::vector<float> ss(channels), ts(channels);
        for (U c = 0; c < channels; ++c) {
            // Tested before the four lists are indexed; a short list is an error in the model, not
            // a reason to fall back to the CPU.
            if (c >= scale->size() || c >= bias->size() || c >= mean->size() || c >= variance->size())
                return shape_err("short BatchNormalization parameters");
            ss[c] = (*scale)[c] / std::sqrt(epsilon + (*variance)[c]);
            const float shifted = ss[c] * (*mean)[c];
            ts[c] = (*bias)[c] - shifted;
        }
        Step step;
        step.kind = Kind::Affine;
        step.args = {{Buffer{s}}, {owned(std::move(ss), i * 4 + 1)}, {owned(std::move(ts), i * 4 + 2)}};
        step.params = {channels, *plane};
        return step;
    }

    // The output size is taken from the inferred shape y and not worked out again, so the step
    // agrees with the buffer allocated for it. The parameters list the input extents, the window,
    // the strides and the output extents, in that order.
    std::expected<Translation, NetError> max_pool(const graph::Node& n, U s, const shape::Shape& x,
                                                  const shape::Shape& y) {
        ZF_TRY(in, chw_of(x));
        ZF_TRY(k, pair(n, "kernel_shape", 1));
        ZF_TRY(st, pair(n, "strides", 1));
        ZF_TRY(p, pads(n));
        // The step has no parameters for padding, so a padded pool cannot be expressed.
        if (*p != Pads{}) return NoProgram{};
        ZF_TRY(out, chw_of(y));
        Step step;
        step.kind = Kind::MaxPool;
        step.args.push_back({Buffer{s}});
        step.params = {in->c, in->h, in->w, k->first, k->second, st->first, st->second, out->h, out->w};
        return step;
    }

    // The factors are recovered from the shapes instead of being read from the node: a height
    // going from 14 to 28 gives 2. The remainder test ensures that the quotients are exact.
    std::expected<Translation, NetError> resize(U s, const shape::Shape& x, const shape::Shape& y) {
        ZF_TRY(in, chw_of(x));
        ZF_TRY(out, chw_of(y));
        if (out->h % in->h != 0 || out->w % in->w != 0) return shape_err("a Resize that is not by whole numbers");
        Step step;
        step.kind = Kind::Resize;
        step.args.push_back({Buffer{s}});
        step.params = {in->c, in->h, in->w, out->h / in->h, out->w / in->w};
        return step;
    }

    // Describes the permutation as one input stride per output axis, with shorter ranks
    // right-aligned in four axes. For x {2,3,4} and perm {2,0,1}, the extents are {1,4,2,3} and
    // the strides {0,1,12,4}.
    std::expected<Translation, NetError> transpose(const graph::Node& n, U s, const shape::Shape& x,
                                                   const shape::Shape& y) {
        const std::size_t r = x.size();
        std::vector<std::int64_t> perm;
        if (const auto given = n.ints("perm"))
            perm.assign(given->begin(), given->end());
        else
            for (std::size_t a = r; a-- > 0;) perm.push_back(static_cast<std::int64_t>(a));
        // The step has room for four axes, and a perm of another length could not be matched to
        // them.
        if (r > 4 || perm.size() != r) return NoProgram{};
        std::vector<U> stride(r, 1);
        for (std::size_t d = r; d-- > 1;) stride[d - 1] = stride[d] * x[d];
        // Axes missing on the left keep extent 1 and stride 0, so they contribute nothing to the
        // offset.
        std::array<U, 4> dims{1, 1, 1, 1}, from{0, 0, 0, 0};
        std::copy(y.begin(), y.end(), dims.begin() + static_cast<std::ptrdiff_t>(4 - y.size()));
        for (std::size_t p = 0; p < r; ++p) {
            const std::int64_t e = perm[p];
            // The sign is tested before the cast to unsigned, and the range before the value
            // indexes stride.
            if (e < 0) return shape_err("a negative permutation");
            if (static_cast<U>(e) >= r) return shape_err("a bad permutation");
            from[4 - r + p] = stride[static_cast<std::size_t>(e)];
        }
        Step step;
        step.kind = Kind::Transpose;
        step.args.push_back({Buffer{s}});
        step.params.assign(dims.begin(), dims.end());
        step.params.insert(step.params.end(), from.begin(), from.end());
        return step;
    }

    // Chooses the translation by operator name. A name not listed here gives NoProgram, and that
    // alone keeps the whole network off the device.
    std::expected<Translation, NetError> translate(std::size_t i, const graph::Node& n, U s, const shape::Shape& x,
                                                   const shape::Shape& y) {
        const std::string& op = n.op_type;
        // These leave the values and their order in memory as they are; only the shape can differ.
        if (op == "Reshape" || op == "Flatten" || op == "Dropout" || op == "Identity") return Alias{};
        if (op == "Relu" || op == "Sigmoid") {
            Step step;
            step.kind = Kind::Unary;
            step.variant = op == "Relu" ? 0 : 1;
            step.args.push_back({Buffer{s}});
            return step;
        }
        if (op == "Add" || op == "Sub" || op == "Mul") return binary(i, n, s, x, y);
        if (op == "Conv") {
            // The input span is empty because no data exists yet at compile time. The device finds
            // the input through the buffer argument, and the job supplies the geometry and the
            // weights.
            ZF_TRY(job, kernels::conv_job(i, n, x, {}, g));
            Step step;
            step.kind = Kind::Conv;
            step.args.push_back({Buffer{s}});
            step.conv = *job;
            return step;
        }
        if (op == "Gemm") return gemm(i, n, s, x, y);
        if (op == "PRelu") return prelu(i, n, s, x);
        if (op == "BatchNormalization") return batch_norm(i, n, s, x);
        if (op == "GlobalAveragePool") {
            ZF_TRY(in, chw_of(x));
            Step step;
            step.kind = Kind::GlobalAverage;
            step.args.push_back({Buffer{s}});
            step.params = {in->c, in->h * in->w};
            return step;
        }
        if (op == "MaxPool") return max_pool(n, s, x, y);
        if (op == "Resize") return resize(s, x, y);
        if (op == "Transpose") return transpose(n, s, x, y);
        return NoProgram{};
    }
};

}  // namespace

// Has three outcomes: an error for an inconsistent model or input shape, an empty optional when
// some node has no device form, or the finished program. Steps follow the order of the graph's
// nodes, so a node can only read slots that were filled before it.
std::expected<std::optional<program::Program>, NetError> Net::program(const shape::Shape& input) const {
    const graph::Graph& g = graph_;
    ZF_TRY(shapes, shape::infer_all(g, input));
    if (g.inputs.empty()) return shape_err("the model has no input");
    ZF_TRY(count, shape::elements(input));
    program::Program p;
    // Buffers holds the element count of each slot, indexed by slot number. Slot 0 is the
    // network's input.
    p.buffers.push_back(*count);
    Compiler c{g, {}};
    c.map.emplace(g.inputs.front().first, std::pair<U, shape::Shape>{0, input});
    for (std::size_t i = 0; i < g.nodes.size(); ++i) {
        const graph::Node& n = g.nodes[i];
        if (i >= shapes->nodes.size()) return shape_err("a node has no shape");
        const shape::Shape& y = shapes->nodes[i];
        if (n.outputs.empty()) return shape_err("a node has no output");
        const auto x = n.inputs.empty() ? c.map.end() : c.map.find(n.inputs.front());
        // A node without inputs, or whose first input is a constant rather than a computed value,
        // has no device form.
        if (x == c.map.end()) return std::nullopt;
        const U s = x->second.first;
        // Slot and shape are copied out of the map, because the insertions below may rehash it and
        // invalidate x.
        const shape::Shape xs = x->second.second;
        ZF_TRY(t, c.translate(i, n, s, xs, y));
        if (std::holds_alternative<NoProgram>(*t)) return std::nullopt;
        if (std::holds_alternative<Alias>(*t)) {
            // Later nodes that read this name get the input's slot. Only a node's first output is
            // recorded, here and below, so a value taken from a second output will not be found.
            c.map.insert_or_assign(n.outputs.front(), std::pair<U, shape::Shape>{s, y});
            continue;
        }
        ZF_TRY(elements, shape::elements(y));
        Step step = std::move(std::get<Step>(*t));
        // The slot number is the size before the push, so these two lines must stay in this order.
        step.out = p.buffers.size();
        p.buffers.push_back(*elements);
        c.map.insert_or_assign(n.outputs.front(), std::pair<U, shape::Shape>{step.out, y});
        p.steps.push_back(std::move(step));
    }
    for (const std::string& name : g.outputs) {
        // An output may be an alias or the input itself, so two outputs can name the same slot.
        const auto it = c.map.find(name);
        if (it == c.map.end()) return shape_err(fmt::format("output `{}` was never computed", name));
        p.outputs.push_back({name, it->second.first, it->second.second});
    }
    // Each slot is released by the last step that names it, unless it is a graph output.
    std::vector<std::optional<std::size_t>> last(p.buffers.size());
    // Later steps overwrite earlier ones, leaving the last use of each slot. Writing counts as a
    // use, so a result nobody reads is released by the step that made it. A slot no step names,
    // such as an input that only passes through aliases, stays empty here.
    for (std::size_t k = 0; k < p.steps.size(); ++k) {
        last[p.steps[k].out] = k;
        for (const Arg& a : p.steps[k].args)
            if (const Buffer* b = a.buffer()) last[b->slot] = k;
    }
    for (U slot = 0; slot < p.buffers.size(); ++slot) {
        bool output = false;
        // Compared by slot and not by name, so a slot is kept even when the graph's output is just
        // an alias of it. In a chain where step 0 turns slot 0 into slot 1 and step 1 turns slot 1
        // into the output slot 2, step 0 releases slot 0, step 1 releases slot 1, and slot 2
        // stays.
        for (const program::Output& o : p.outputs) output = output || o.slot == slot;
        if (last[slot] && !output) p.steps[*last[slot]].release.push_back(slot);
    }
    return std::optional<program::Program>(std::move(p));
}

}  // namespace zorva::faces::net
