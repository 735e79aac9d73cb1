#pragma once
// A loaded ONNX model: nodes with their attributes, weights, declared inputs and outputs.
// It owns everything; nothing borrows the file's bytes.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zorva/faces/onnx/error.h"

namespace zorva::faces::graph {

// An attribute whose declared type the interpreter never reads.
struct OtherAttr {
    friend bool operator==(const OtherAttr&, const OtherAttr&) = default;
};
using Attr = std::variant<float, std::int64_t, std::string, std::vector<float>, std::vector<std::int64_t>, OtherAttr>;

struct Node {
    std::string op_type;
    std::vector<std::string> inputs;  // an omitted optional input is an empty name
    std::vector<std::string> outputs;
    std::map<std::string, Attr, std::less<>> attrs;

    // The value of an integer, integer-list or text attribute; nothing when it is missing or
    // of another kind.
    std::optional<std::int64_t> int_attr(std::string_view name) const;
    std::optional<std::span<const std::int64_t>> ints(std::string_view name) const;
    std::optional<std::string_view> string(std::string_view name) const;
};

struct Weight {
    std::variant<std::vector<float>, std::vector<std::int64_t>> data;
    std::vector<std::uint64_t> dims;  // empty: a scalar of one element

    const std::vector<float>* f32() const noexcept { return std::get_if<std::vector<float>>(&data); }
    const std::vector<std::int64_t>* i64() const noexcept { return std::get_if<std::vector<std::int64_t>>(&data); }
    std::size_t count() const noexcept;
};

struct Graph {
    std::vector<Node> nodes;
    // Declared inputs that are not weights; a symbolic or unnamed dimension is 0.
    std::vector<std::pair<std::string, std::vector<std::uint64_t>>> inputs;
    std::vector<std::string> outputs;
    std::map<std::string, Weight, std::less<>> weights;
};

struct Limits {
    static constexpr std::uint64_t MIN_OPSET = 10;
    static constexpr std::uint64_t MAX_OPSET = 17;
    static constexpr std::size_t NODES = 20'000;
    static constexpr std::size_t WEIGHTS = 20'000;
    static constexpr std::size_t GRAPH_INPUTS = 20'000;
    static constexpr std::size_t GRAPH_OUTPUTS = 64;
    static constexpr std::size_t NODE_PARTS = 64;  // inputs, outputs and attributes of a node, each
    static constexpr std::size_t LIST_VALUES = 1'000'000;
    static constexpr std::uint64_t PACKED_FLOAT_BYTES = 4'000'000;
    static constexpr std::size_t WEIGHT_DIMS = 8;
    static constexpr std::uint64_t WEIGHT_ELEMENTS = 67'108'864;
    // All attribute list values of one model together.
    static constexpr std::uint64_t ATTRIBUTE_LIST_VALUES = 16'777'216;
};

// Reads the model's bytes into a graph, refusing what the face interpreter cannot run.
std::expected<Graph, onnx::ProbeError> load(std::span<const std::uint8_t> bytes);

}  // namespace zorva::faces::graph
