// The HEIF branch of the decoding entry: limits, the thumbnail shortcut for small requests,
// and the decoded-image builder over the HEIF library's 16-bit RGB(A).
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "zorva/codecs/decoded.h"
#include "zorva/codecs/error.h"

namespace zorva::codecs::heif {

std::expected<Decoded, Error> decode(std::span<const std::uint8_t> bytes, const DecodeOptions& options);

// The displayed size (after the file's own crop and rotation), orientation 1.
std::expected<ImageHeader, Error> header(std::span<const std::uint8_t> bytes);

}  // namespace zorva::codecs::heif
