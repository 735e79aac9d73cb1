#pragma once
// The loader's steps over one walk of the model's bytes in memory.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>

#include "zorva/faces/graph/graph.h"
#include "zorva/faces/onnx/walker.h"

namespace zorva::faces::graph::detail {

struct LoadWalk {
    onnx::Walker& walker;
    std::span<const std::uint8_t> bytes;
    std::uint64_t weight_budget;     // weight elements still free
    std::uint64_t attribute_budget;  // attribute list values still free
};

inline std::unexpected<onnx::ProbeError> load_fault(const char* message) {
    return std::unexpected(onnx::ProbeError::invalid(message));
}

std::expected<Node, onnx::ProbeError> read_node(LoadWalk& walk, std::uint64_t end);
std::expected<std::pair<std::string, Weight>, onnx::ProbeError> read_tensor(LoadWalk& walk, std::uint64_t end);

// Varints of a packed field appended to `out` up to the payload's end; before each one, a
// list already holding `most` values is "a list is too long".
std::expected<void, onnx::ProbeError> packed_varints(LoadWalk& walk, const onnx::Field& field, std::size_t most,
                                                     std::vector<std::int64_t>& out,
                                                     std::uint64_t* shared_budget = nullptr);

}  // namespace zorva::faces::graph::detail
