#pragma once
// Decompression of the compressed metadata some containers hold: zlib streams (PNG text
// chunks) and Brotli streams (JPEG XL "brob" boxes). Output is bounded, so a small hostile
// stream cannot expand without limit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorva::meta::detail {

// None when the stream is damaged, or would grow beyond `max` bytes.
std::optional<std::vector<std::uint8_t>> inflate(std::span<const std::uint8_t> zlib, std::size_t max);
std::optional<std::vector<std::uint8_t>> unbrotli(std::span<const std::uint8_t> brotli, std::size_t max);

}  // namespace zorva::meta::detail
