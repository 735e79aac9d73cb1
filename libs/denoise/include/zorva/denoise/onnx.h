#pragma once
// An ONNX model file to a checked network, or the one sentence that says why it can't be used.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "zorva/denoise/net.h"
#include "zorva/denoise/onnx_proto.h"

namespace zorva::denoise::onnx {

// Larger files are refused before they are read.
inline constexpr std::uint64_t MAX_FILE_BYTES = onnx_proto::MAX_INPUT_BYTES - 1;

std::expected<net::Net, net::NetError> read(const std::filesystem::path& path);

// The network a decoded graph describes; the graph's raw data must still be readable.
std::expected<net::Net, net::NetError> walk(const onnx_proto::Graph& graph);

// The walk's helpers.
// The first attribute named exactly `name`, or null.
const onnx_proto::AttributeProto* attr(std::span<const onnx_proto::AttributeProto> attrs, std::string_view name);
// That attribute's `ints`, whatever its declared type, or `fallback` when it is absent.
std::vector<std::int64_t> ints_or(std::span<const onnx_proto::AttributeProto> attrs, std::string_view name,
                                  std::vector<std::int64_t> fallback);
// Exactly four dimensions, each from 1 to 1,048,576.
std::expected<std::array<std::uint64_t, 4>, net::NetError> four(std::span<const std::int64_t> dims);

}  // namespace zorva::denoise::onnx
