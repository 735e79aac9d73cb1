#pragma once
// zlib streams (deflate at level 6, zlib header and Adler-32) for PDF streams. A large input
// is cut into chunks compressed side by side on the worker pool, each a raw deflate ending in
// a full flush, joined under one header with the checksums combined: a standard stream that
// any inflater reads, a little larger than one made in one go.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "zorva/print/error.h"

namespace zorva::print::print_pdf {

inline constexpr int FLATE_LEVEL = 6;
// Inputs up to this size are compressed in one call; larger ones in chunks of this size.
inline constexpr std::size_t FLATE_CHUNK_BYTES = std::size_t{1} << 20;

print::PrintResult<std::vector<std::uint8_t>> flate(std::span<const std::uint8_t> data);

}  // namespace zorva::print::print_pdf
