// How long a file of a format can be and still be a picture this library decodes: beyond
// that it holds something else, and reading it whole would only cost memory. Told from the
// file's first bytes, before the rest is read.
#pragma once

#include <cstdint>
#include <expected>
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
// allowance and `max_pixels` admit, at STORED_PIXEL_BYTES each, plus FILE_EXTRAS_BYTES. An
// error when the first bytes already fail the decode (a JPEG without its start marker).
std::expected<std::uint64_t, Error> largest_file(std::span<const std::uint8_t> head, std::optional<Format> format,
                                                 std::uint64_t max_pixels);

}  // namespace zorva::codecs
