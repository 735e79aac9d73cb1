// The makers' raw formats read through LibRaw: one LibRaw object per call, opened from the
// bytes in memory, its samples and levels mapped into a validated RawImage. No exception and
// no LibRaw error code crosses this boundary; every failure is a RawError.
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
// `max_bytes` bounds the sample memory, LibRaw's own allocation included.
std::expected<RawImage, RawError> decode(std::span<const std::uint8_t> bytes, bool metadata_only, RawFormat format,
                                         std::uint64_t max_bytes = tiffraw::DEFAULT_MAX_BYTES);

// "0.20.2-Release", for messages.
std::string version();

}  // namespace zorva::raw::libraw
