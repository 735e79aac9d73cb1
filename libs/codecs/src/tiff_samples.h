// libtiff's decoded bytes turned into the three sample depths the builder takes.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "tiff_reader.h"
#include "zorva/codecs/convert.h"

namespace zorva::codecs::tiff_codec {

enum class SampleFormat : std::uint8_t { Unsigned, Signed, Float };

// 1, 2 and 4-bit samples unpacked (scaled unless `indices`); 8 and 16-bit as they are;
// wider unsigned samples cut to their top 16 bits; signed samples clamped at 0 and doubled
// (8, 16-bit) or cut to 16 bits; 16 and 64-bit floats to 32-bit.
std::expected<convert::Buf, Error> to_samples(std::vector<std::uint8_t> bytes, const RowLayout& layout,
                                              SampleFormat format, bool indices);

// An IEEE half-precision value widened exactly.
float half_to_float(std::uint16_t h) noexcept;

}  // namespace zorva::codecs::tiff_codec
