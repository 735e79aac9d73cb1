/*
 * Checks the graph as a whole: its counts, its weights and the order in which values are defined.
 * check_graph collects known names in one set, first the weights, then the input, then the output
 * of each node in turn, so a node can read just what was defined before it. Graph outputs are
 * looked up last, once the set is complete. The sets hold views of the graph's own strings.
 */
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "zorva/faces/graph/graph.h"
#include "zorva/faces/net/shape.h"

namespace zorva::faces::net::shape {

namespace {

bool name_fits(const std::string& name) { return !name.empty() && name.size() <= Limits::NAME_BYTES; }

// total runs on across calls, so the element limit applies to the weights together as well as
// singly.
std::expected<void, NetError> check_weight(const std::string& name, const graph::Weight& w, std::uint64_t& total) {
    if (const auto* values = w.f32())
        for (const float v : *values)
            if (!std::isfinite(v)) return shape_err("non-finite weights");
    bool sound = name_fits(name) && w.dims.size() <= Limits::RANK;
    std::uint64_t n = 1;
    // After the first failure the multiplication is skipped. Dims [2, 3] need exactly 6 stored
    // values, and empty dims need 1.
    for (const std::uint64_t d : w.dims) sound = sound && d <= Limits::ELEMENTS && !__builtin_mul_overflow(n, d, &n);
    sound = sound && n == w.count() && n <= Limits::ELEMENTS;
    if (!sound) return shape_err("invalid weight name, shape or size");
    if (__builtin_add_overflow(total, n, &total) || total > Limits::ELEMENTS)
        return shape_err("combined weights exceed 64 Mi elements");
    return {};
}

}  // namespace

std::expected<void, NetError> check_graph(const graph::Graph& g) {
    if (g.inputs.size() != 1 || g.outputs.empty() || g.outputs.size() > Limits::OUTPUTS ||
        g.nodes.size() > Limits::NODES || g.weights.size() > Limits::WEIGHTS)
        return unsupported("one input and at most 64 outputs are required");
    std::unordered_set<std::string_view> known;
    known.reserve(g.weights.size() + g.nodes.size() + 1);
    std::uint64_t total = 0;
    for (const auto& [name, w] : g.weights) {
        if (auto ok = check_weight(name, w, total); !ok) return ok;
        known.insert(name);
    }
    const std::string& input = g.inputs.front().first;
    if (input.empty() || known.contains(input)) return shape_err("invalid or repeated input name");
    known.insert(input);
    for (const graph::Node& node : g.nodes) {
        if (node.inputs.size() > Limits::NODE_INPUTS || node.outputs.size() != 1 || !name_fits(node.outputs.front()))
            return unsupported(fmt::format("{} requires one named output", node.op_type));
        // An empty name stands for an omitted input. The node's own output is added after this
        // loop, so it cannot read itself.
        for (const std::string& in : node.inputs)
            if (!in.empty() && !known.contains(in))
                return shape_err(fmt::format("{} reads an unknown or forward value", node.op_type));
        if (!known.insert(node.outputs.front()).second) return shape_err("a graph value is defined twice");
    }
    // Weights are in the known set, so the lookup further down would accept them.
    for (const std::string& out : g.outputs)
        if (g.weights.contains(out)) return unsupported("constant graph outputs");
    std::unordered_set<std::string_view> listed;
    for (const std::string& out : g.outputs)
        if (!known.contains(out) || !listed.insert(out).second) return shape_err("unknown or repeated graph output");
    return {};
}

}  // namespace zorva::faces::net::shape
