// WebP files (lossy, lossless, alpha, and the extended format with its ICC, EXIF and XMP
// chunks) through libwebp; of an animation, the first frame.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "zorva/codecs/decoded.h"
#include "zorva/codecs/error.h"

namespace zorva::codecs::webp {

std::expected<Decoded, Error> decode(std::span<const std::uint8_t> bytes, const DecodeOptions& options);

// Size and orientation; the RIFF chunks are walked first to make sure the image data is
// present and complete.
std::expected<ImageHeader, Error> header(std::span<const std::uint8_t> bytes);

// Malformed with format WebP and the text of a libwebp status code.
Error err(int status);

}  // namespace zorva::codecs::webp
