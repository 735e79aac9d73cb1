// How long a file of a format can be and still be a picture this library decodes: beyond
// that it holds something else, and reading it whole would only cost memory. Told from the
// file's first bytes, before the rest is read: a file longer than that is refused as too large
// before the faults of its first bytes are looked at.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "zorva/codecs/error.h"
#include "zorva/codecs/format.h"

namespace zorva::codecs {

// The bytes a stored pixel can take at most: four 32-bit float samples, more than the
// worst entropy-coded JPEG sample data.
inline constexpr std::uint64_t STORED_PIXEL_BYTES = 16;
// Room for metadata, profiles, previews and trailers besides the picture.
inline constexpr std::uint64_t FILE_EXTRAS_BYTES = std::uint64_t{256} << 20;

// The largest file of `format` (none: not recognised, or a camera raw) that `head`, its
// first bytes, can begin: the pixels its header declares there, else as many as the decode
// allowance and `max_pixels` admit, at STORED_PIXEL_BYTES each, plus FILE_EXTRAS_BYTES.
std::uint64_t largest_file(std::span<const std::uint8_t> head, std::optional<Format> format, std::uint64_t max_pixels);

// The error the first bytes already give a decode of `format` (a JPEG without its start
// marker, or with a marker segment whose length is below 2: jpeg::markers_fault); none when
// they give none yet.
std::optional<Error> head_fault(std::span<const std::uint8_t> head, std::optional<Format> format);

}  // namespace zorva::codecs
