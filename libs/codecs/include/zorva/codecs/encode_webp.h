// Lossless WebP output, and the flattened PSD the export writes through the PSD codec.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "zorva/codecs/encode.h"
#include "zorva/codecs/error.h"

namespace zorva::codecs::encode {

// 8-bit grey, grey and alpha, RGB or RGBA, lossless and exact (transparent pixels keep their
// colour), with the ICC profile, EXIF block and XMP packet as ICCP, EXIF and XMP chunks; dpi is
// not written. Encode errors: those of validate(), "WebP needs 8-bit samples", or libwebp's.
std::expected<std::vector<std::uint8_t>, Error> encode_webp_lossless(const EncodeImage& image,
                                                                     const EncodeMetadata& metadata);

// Exactly psd::encode's result for the same arguments.
std::expected<std::vector<std::uint8_t>, Error> encode_psd(const EncodeImage& image, const EncodeMetadata& metadata);

}  // namespace zorva::codecs::encode
