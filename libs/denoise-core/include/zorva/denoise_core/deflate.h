#pragma once
// Raw deflate streams (no zlib or gzip wrapper) through libdeflate, inflated only into a
// buffer of the size the caller expects.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "zorva/base/large_pages.h"

namespace zorva::denoise_core::deflate {

// A buffer filled whole at once: not zeroed first.
using Bytes = std::vector<std::uint8_t, base::DefaultInitAllocator<std::uint8_t>>;

enum class Fault { NoMemory, NoOutput };
std::expected<Bytes, Fault> compress(std::span<const std::uint8_t> raw, int level);

enum class Inflated { Whole, Damaged, TooLong, Short, NoMemory };
struct InflateResult {
    Inflated how = Inflated::Damaged;
    std::size_t size = 0;  // the bytes written
};
// Inflates into exactly `into`: a stream that would give more is TooLong, less Short.
InflateResult inflate(std::span<const std::uint8_t> stream, std::span<std::uint8_t> into);

}  // namespace zorva::denoise_core::deflate
