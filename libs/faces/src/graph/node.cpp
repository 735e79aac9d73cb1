/*
 * Looks up a node's attributes by name and type, giving nothing both for a missing name and for a
 * value of another type, and counts a weight's elements; the views handed out point into the node,
 * which must outlive them.
 */
#include "zorva/faces/graph/graph.h"

namespace zorva::faces::graph {

std::optional<std::int64_t> Node::int_attr(std::string_view name) const {
    const auto it = attrs.find(name);
    if (it == attrs.end()) return std::nullopt;
    if (const auto* v = std::get_if<std::int64_t>(&it->second)) return *v;
    return std::nullopt;
}

std::optional<std::span<const std::int64_t>> Node::ints(std::string_view name) const {
    const auto it = attrs.find(name);
    if (it == attrs.end()) return std::nullopt;
    if (const auto* v = std::get_if<std::vector<std::int64_t>>(&it->second)) return std::span<const std::int64_t>(*v);
    return std::nullopt;
}

std::optional<std::string_view> Node::string(std::string_view name) const {
    const auto it = attrs.find(name);
    if (it == attrs.end()) return std::nullopt;
    if (const auto* v = std::get_if<std::string>(&it->second)) return std::string_view(*v);
    return std::nullopt;
}

std::size_t Weight::count() const noexcept {
    if (const auto* f = f32()) return f->size();
    // Relies on a weight without floats holding 64-bit integers.
    return i64()->size();
}

}  // namespace zorva::faces::graph
