#pragma once
// Baseline JPEGs decoded at an eighth of their size with their entropy-coded data shared out
// among the worker pool. libjpeg reads that data on one thread, which is most of the time of a
// reduced decode of a large camera preview; the pixels here are libjpeg's own at scale 1/8.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "zorva/codecs/convert.h"

namespace zorva::codecs::jpeg {

// The scale-1/8 decode of an 8-bit Huffman JPEG (SOF0 or SOF1) of one grey or three YCbCr
// components in one scan, sample for sample what libjpeg gives there. None for any other file
// and for damaged data, which the caller leaves to libjpeg and its reports. `pieces` above 0
// sets how many pieces the data is cut into; 0 chooses by its length.
std::optional<convert::Raw> decode_eighth(std::span<const std::uint8_t> bytes, std::size_t pieces = 0);

}  // namespace zorva::codecs::jpeg
