#pragma once
// The three gates a face graph passes before it runs: the whole graph, each node against the
// operators the interpreter implements, and the shape of every value for one input shape
// with the run's working memory.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "zorva/faces/net/error.h"

namespace zorva::faces::graph {
struct Graph;
struct Node;
struct Weight;
}  // namespace zorva::faces::graph

namespace zorva::faces::net::shape {

using Shape = std::vector<std::uint64_t>;

struct Limits {
    static constexpr std::uint64_t ELEMENTS = 67'108'864;
    static constexpr std::size_t RANK = 8;
    static constexpr std::size_t OUTPUTS = 64;
    static constexpr std::size_t NODES = 20'000;
    static constexpr std::size_t WEIGHTS = 20'000;
    static constexpr std::size_t NODE_INPUTS = 64;
    static constexpr std::size_t NAME_BYTES = 4096;
    static constexpr std::uint64_t WORKING_ELEMENTS = 134'217'728;  // 512 MiB of float32
    static constexpr std::uint64_t CONV_STEP = 65'536;                 // strides and pads
    static constexpr std::uint64_t COLUMN_ELEMENTS = 67'108'864;
    static constexpr std::uint64_t CONV_CHUNK = 256;
    static constexpr std::uint64_t MAX_RESIZE = 16;
};

std::expected<void, NetError> check_graph(const graph::Graph& g);
std::expected<void, NetError> check(const graph::Node& node, const graph::Graph& g);

struct Shapes {
    std::vector<Shape> nodes;    // each node's single output, in node order
    std::vector<Shape> outputs;  // in the order of the graph's outputs
    std::uint64_t working = 0;   // the largest estimated working set of the run, in float32 values
};
std::expected<Shapes, NetError> infer_all(const graph::Graph& g, const Shape& input);

// The helpers the checks share with the kernels.
std::expected<std::uint64_t, NetError> elements(std::span<const std::uint64_t> shape);
std::expected<Shape, NetError> broadcast(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b);
struct Image {
    std::uint64_t c = 0, h = 0, w = 0;
};
std::expected<Image, NetError> image(std::span<const std::uint64_t> shape);
std::expected<const graph::Weight*, NetError> weight(const graph::Node& node, const graph::Graph& g, std::size_t i);
std::expected<std::span<const float>, NetError> floats(const graph::Node& node, const graph::Graph& g, std::size_t i);
// A float attribute's value, or `fallback` when it is missing or of another kind.
float float_or(const graph::Node& node, std::string_view name, float fallback);
// Flatten's `axis` for an input of `rank` axes, in 0 to rank.
std::expected<std::uint64_t, NetError> axis(const graph::Node& node, std::uint64_t rank);

}  // namespace zorva::faces::net::shape
