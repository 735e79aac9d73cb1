/*
 * Checks and derives tensor shapes and reads a node's constant inputs and attributes, reporting a
 * misfit as a NetError instead of going on with a bad value. Broadcasting leans on the element
 * count for both its operands and its result, and the float reader builds on the weight lookup.
 * Weights are handed out as pointers or spans into the graph, so they are valid only while the
 * graph is alive and unchanged.
 */
#include <algorithm>

#include <fmt/format.h>

#include "zorva/faces/graph/graph.h"
#include "zorva/faces/net/shape.h"

namespace zorva::faces::net::shape {

// An empty shape counts as 1, a scalar. The limit is tested after each factor, so the product
// stops early and a wrapped value is never used.
std::expected<std::uint64_t, NetError> elements(std::span<const std::uint64_t> shape) {
    if (shape.size() > Limits::RANK || std::ranges::find(shape, 0u) != shape.end())
        return shape_err("a tensor has a zero dimension or excessive rank");
    std::uint64_t n = 1;
    for (const std::uint64_t d : shape)
        if (__builtin_mul_overflow(n, d, &n) || n > Limits::ELEMENTS) return shape_err("a tensor exceeds the element limit");
    return n;
}

// Shapes are aligned at their last dimension and the shorter one is padded with 1 in front:
// [2,3,4] with [3,1] compares 4 with 1, 3 with 3 and 2 with the padding, giving [2,3,4].
std::expected<Shape, NetError> broadcast(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b) {
    if (auto n = elements(a); !n) return std::unexpected(n.error());
    if (auto n = elements(b); !n) return std::unexpected(n.error());
    const std::size_t rank = std::max(a.size(), b.size());
    Shape out(rank);
    for (std::size_t k = 0; k < rank; ++k) {
        const std::uint64_t x = k < a.size() ? a[a.size() - 1 - k] : 1;
        const std::uint64_t y = k < b.size() ? b[b.size() - 1 - k] : 1;
        if (x != y && x != 1 && y != 1) return shape_err("incompatible broadcast shapes");
        // The maximum is right only because elements() has refused zero dimensions; otherwise 0
        // against 1 would give 1.
        out[rank - 1 - k] = std::max(x, y);
    }
    // Two small operands can still give a huge result, as [N,1] with [1,N] gives N*N elements.
    if (auto n = elements(out); !n) return std::unexpected(n.error());
    return out;
}

std::expected<Image, NetError> image(std::span<const std::uint64_t> shape) {
    if (shape.size() != 4 || shape[0] != 1) return shape_err("a spatial operator needs [1,C,H,W]");
    return Image{shape[1], shape[2], shape[3]};
}

std::expected<const graph::Weight*, NetError> weight(const graph::Node& node, const graph::Graph& g, std::size_t i) {
    if (i < node.inputs.size()) {
        const auto it = g.weights.find(node.inputs[i]);
        if (it != g.weights.end()) return &it->second;
    }
    return unsupported(fmt::format("{} needs constant input {}", node.op_type, i));
}

std::expected<std::span<const float>, NetError> floats(const graph::Node& node, const graph::Graph& g, std::size_t i) {
    auto w = weight(node, g, i);
    if (!w) return std::unexpected(w.error());
    const auto* values = (*w)->f32();
    if (!values) return unsupported(fmt::format("{} needs float32 weights", node.op_type));
    return std::span<const float>(*values);
}

// An attribute that is present but holds another type also gives the fallback.
float float_or(const graph::Node& node, std::string_view name, float fallback) {
    const auto it = node.attrs.find(name);
    if (it == node.attrs.end()) return fallback;
    if (const auto* v = std::get_if<float>(&it->second)) return *v;
    return fallback;
}

// A negative axis counts from the end: with rank 4, -1 becomes 3, while -5 becomes -1 and is
// refused. The rank itself is accepted, and a missing attribute means 1.
std::expected<std::uint64_t, NetError> axis(const graph::Node& node, std::uint64_t rank) {
    std::int64_t a = node.int_attr("axis").value_or(1);
    if (a < 0 && __builtin_add_overflow(a, static_cast<std::int64_t>(rank), &a)) return shape_err("axis overflow");
    if (a < 0 || static_cast<std::uint64_t>(a) > rank) return shape_err("Flatten axis is outside its rank");
    return static_cast<std::uint64_t>(a);
}

}  // namespace zorva::faces::net::shape
