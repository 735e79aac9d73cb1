// The makers' raw formats read through LibRaw. LibRaw runs in a helper process (zorva-rawd,
// see rawd.h): a file that crashes it, loops or allocates without bound costs an error on that
// file, never the program. No exception and no LibRaw error code crosses this boundary; every
// failure is a RawError.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "zorva/raw/raw_image.h"
#include "zorva/raw/tiffraw.h"

namespace zorva::raw::libraw {

// Whatever LibRaw reads, stored as `format`: raw samples with the margins kept (the active area
// is LibRaw's visible area), the CFA or X-Trans pattern phased to the image origin, black per
// pattern position, white level, as-shot multipliers, the D65 camera matrix as colour matrix 2,
// orientation and the file's own metadata. With metadata_only no sample is decoded.
// `max_bytes` bounds the sample memory, LibRaw's own allocation included. Sample data LibRaw
// finds damaged or cut short makes the file Corrupt.
std::expected<RawImage, RawError> decode(std::span<const std::uint8_t> bytes, bool metadata_only, RawFormat format,
                                         std::uint64_t max_bytes = tiffraw::DEFAULT_MAX_BYTES);

// The same with LibRaw in the calling process: what the helper runs. Nothing in the program
// calls it; the benchmark compares the two paths with it.
std::expected<RawImage, RawError> decode_in_process(std::span<const std::uint8_t> bytes, bool metadata_only,
                                                    RawFormat format,
                                                    std::uint64_t max_bytes = tiffraw::DEFAULT_MAX_BYTES);

// "0.20.2-Release", for messages.
std::string version();

}  // namespace zorva::raw::libraw
