// Bit unpackers of packed integer raw samples (1 to 16 bits each). Every function fills all
// of `out`; bytes past the end of `data` read as zero.
#pragma once

#include <cstdint>
#include <span>

#include "zorva/tiff/value.h"

namespace zorva::raw::unpack {

// Most significant bit first: 12-bit samples of 12 34 56 are 0x123, 0x456.
void unpack_msb(std::span<const std::uint8_t> data, unsigned bits, std::span<std::uint16_t> out) noexcept;
// Least significant bit first: 12-bit samples of 12 34 56 are 0x412, 0x563.
void unpack_lsb(std::span<const std::uint8_t> data, unsigned bits, std::span<std::uint16_t> out) noexcept;
// Most significant bit first within 32-bit words stored in `order` (a short last word is
// padded with zero bytes).
void unpack_words32_msb(std::span<const std::uint8_t> data, unsigned bits, tiff::ByteOrder order,
                        std::span<std::uint16_t> out) noexcept;

}  // namespace zorva::raw::unpack
