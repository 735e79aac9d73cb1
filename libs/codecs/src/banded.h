// 8-bit grey or RGB rows that a decoder delivers in order, band by band: each finished band
// is made linear on other threads while the decoder reads the next, so the colour pass costs
// little more than the decode itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>

#include "zorva/codecs/convert.h"

namespace zorva::codecs::convert {

// Reads the next rows, at most `max_rows` of them, into `dst` (rows `stride` bytes apart):
// how many it read (at least one), or the decoder's error.
using ReadRows = std::function<std::expected<std::size_t, Error>(std::uint8_t* dst, std::size_t stride, std::size_t max_rows)>;

// As finish() with Raw samples of `layout` (Grey or Rgb, 8 bits, no alpha) read through
// `read`. Samples whose colour needs the colour engine are read whole and go through finish().
std::expected<Decoded, Error> finish_banded(Format format, SampleLayout layout, std::size_t width, std::size_t height,
                                            SourceInfo info, std::uint32_t source_width, std::uint32_t source_height,
                                            const DecodeOptions& options, const ReadRows& read);

}  // namespace zorva::codecs::convert
