#pragma once
// Readers of the padding and two-number attributes that the graph checks and the kernels share.

#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>

#include "zorva/faces/net/error.h"

namespace zorva::faces::graph {
struct Node;
}

namespace zorva::faces::net {

struct Pads {
    std::uint64_t top = 0, left = 0, bottom = 0, right = 0;
    friend bool operator==(const Pads&, const Pads&) = default;
};

// `pads` as [top, left, bottom, right]; all 0 when absent.
std::expected<Pads, NetError> pads(const graph::Node& node);
// An integer list of two positive numbers (height, width), or `fallback` twice when absent.
std::expected<std::pair<std::uint64_t, std::uint64_t>, NetError> pair(const graph::Node& node, std::string_view name,
                                                                       std::uint64_t fallback);

}  // namespace zorva::faces::net
