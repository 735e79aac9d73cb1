#pragma once
// The model probe: the operator-set version, the producer and the graph's declared inputs
// and outputs of an ONNX model, read without touching a weight.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zorva/faces/onnx/error.h"

namespace zorva::faces::onnx {

class ByteSource;
class Walker;

// A declared dimension: a fixed size, or a symbolic one (possibly unnamed).
struct DimParam {
    std::string name;
    friend bool operator==(const DimParam&, const DimParam&) = default;
};
using Dim = std::variant<std::uint64_t, DimParam>;

struct TensorInfo {
    static constexpr std::size_t MAX_DIMS = 16;
    std::string name;
    std::vector<Dim> dims;  // empty when the type carries no shape
    std::uint32_t elem_type = 0;  // ONNX element-type code; 1 is 32-bit float
};

struct OnnxInfo {
    static constexpr std::uint64_t MAX_MODEL_BYTES = 536'870'912;
    static constexpr std::size_t MAX_INPUTS = 64;
    static constexpr std::size_t MAX_OUTPUTS = 64;
    std::optional<std::uint64_t> opset;  // of the default domain
    std::string producer;
    std::vector<TensorInfo> inputs;  // declared inputs that are not initializers, in file order
    std::vector<TensorInfo> outputs;
};

std::expected<OnnxInfo, ProbeError> probe_reader(ByteSource& source);
// The same over a file read through an 8,192-byte buffer.
std::expected<OnnxInfo, ProbeError> probe_path(const std::filesystem::path& path);

// One ValueInfoProto ending at `end`.
std::expected<TensorInfo, ProbeError> value_info(Walker& walker, std::uint64_t end);
// One TypeProto ending at `end`, into `info`'s element type and dims.
std::expected<void, ProbeError> type_proto(Walker& walker, std::uint64_t end, TensorInfo& info);

}  // namespace zorva::faces::onnx
