/*
 * Reads padding and two-number attributes from a node, with a default for an absent list and an
 * error for a wrong length or range.
 */
#include "zorva/faces/net/attrs.h"

#include <fmt/format.h>

#include "zorva/faces/graph/graph.h"

namespace zorva::faces::net {

std::expected<Pads, NetError> pads(const graph::Node& node) {
    const auto list = node.ints("pads");
    if (!list) return Pads{};
    if (list->size() != 4) return unsupported("pads that are not [top, left, bottom, right]");
    // The sign is tested before the casts below, which would turn -1 into a huge unsigned number.
    for (const std::int64_t v : *list)
        if (v < 0) return shape_err("a negative pad");
    const auto& p = *list;
    return Pads{static_cast<std::uint64_t>(p[0]), static_cast<std::uint64_t>(p[1]), static_cast<std::uint64_t>(p[2]),
                static_cast<std::uint64_t>(p[3])};
}

// Absence is no error, so a caller that requires the attribute must test for it itself. Returned
// numbers are at least 1, so strides can be divisors.
std::expected<std::pair<std::uint64_t, std::uint64_t>, NetError> pair(const graph::Node& node, std::string_view name,
                                                                       std::uint64_t fallback) {
    const auto list = node.ints(name);
    if (!list) return std::pair(fallback, fallback);
    if (list->size() != 2) return unsupported(fmt::format("`{}` that is not two numbers", name));
    if ((*list)[0] < 1 || (*list)[1] < 1) return shape_err(fmt::format("`{}` must be positive", name));
    return std::pair(static_cast<std::uint64_t>((*list)[0]), static_cast<std::uint64_t>((*list)[1]));
}

}  // namespace zorva::faces::net
