// Matroska (EBML) element builders of the WebM writer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zorva::codecs::video {

// The ID's bytes without leading zero bytes (IDs carry their own length marker).
std::vector<std::uint8_t> ebml_id(std::uint32_t id);
// ID, payload size in the shortest size field that is not all ones, payload.
std::vector<std::uint8_t> el(std::uint32_t id, std::span<const std::uint8_t> payload);
std::vector<std::uint8_t> el_uint(std::uint32_t id, std::uint64_t value);
void el_int_into(std::vector<std::uint8_t>& out, std::uint32_t id, std::int64_t value);
std::vector<std::uint8_t> el_float(std::uint32_t id, double value);

}  // namespace zorva::codecs::video
