#pragma once
// A protobuf wire decoder for the part of the ONNX schema that denoise networks use. It reads
// the listed fields only, refuses a few features by name, and caps every count and size, so
// that a hostile file cannot run the process out of memory.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zorva/denoise/net.h"

namespace zorva::denoise::onnx_proto {

using Bytes = std::span<const std::uint8_t>;
using net::NetError;

// Inputs of this size or more are refused (at most 528 MiB).
inline constexpr std::uint64_t MAX_INPUT_BYTES = 553648129;

struct AttributeProto {
    std::string name;
    std::optional<float> f;
    std::int64_t i = 0;
    std::string s;
    std::vector<std::int64_t> ints;
    std::uint64_t type = 0;  // 0 when not written
};

struct NodeProto {
    std::vector<std::string> input;
    std::vector<std::string> output;
    std::string op_type;
    std::vector<AttributeProto> attribute;
};

struct TensorProto {
    std::vector<std::int64_t> dims;
    std::int32_t data_type = 0;
    std::vector<float> float_data;
    std::string name;
    Bytes raw_data;  // inside the decoded buffer, which must outlive this record
};

struct ValueInfoProto {
    std::string name;
    // Known only for a FLOAT tensor whose second dimension is written as a non-zero number.
    std::optional<std::uint64_t> channels;
};

struct Graph {
    std::vector<NodeProto> node;
    std::vector<TensorProto> initializer;
    std::vector<ValueInfoProto> input;
    std::vector<ValueInfoProto> output;  // at most one
};

// One field as read: its number and the value of its wire type.
struct Field {
    std::uint32_t number = 0;
    std::uint8_t wire = 0;
    std::uint64_t varint = 0;  // wire type 0
    std::uint32_t bits = 0;    // wire type 5: a float's bits or an integer
    Bytes bytes;               // wire type 2
};

// The fields of one message's bytes, in order.
class Fields {
public:
    explicit Fields(Bytes bytes) : rest_(bytes) {}
    // The next field, none at the end, or the malformed error.
    std::expected<std::optional<Field>, NetError> next();

private:
    std::expected<std::uint64_t, NetError> varint();
    std::expected<Bytes, NetError> take(std::uint64_t count);

    Bytes rest_;
    std::uint64_t read_ = 0;
};

// The model's graph; texts are copied, raw tensor data stays in `model`.
std::expected<Graph, NetError> decode(Bytes model);

}  // namespace zorva::denoise::onnx_proto
