// AVIF output through rav1e: 8- and 16-bit stills, and HDR stills in Rec. 2020 PQ or HLG.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "zorva/codecs/encode.h"
#include "zorva/codecs/error.h"

namespace zorva::codecs::encode {

// 8- or 16-bit samples as a 10-bit 4:4:4 AVIF (sRGB primaries and transfer, Rec. 601 matrix),
// with a monochrome alpha image only when some alpha is below full; the EXIF block as an Exif
// item, no ICC or XMP. Encode errors: those of validate(), "AVIF encoder needs 8- or 16-bit
// samples", "AV1: <rav1e's text>".
std::expected<std::vector<std::uint8_t>, Error> encode_avif(const EncodeImage& image, std::uint8_t quality, std::uint8_t speed,
                                                            const EncodeMetadata& metadata);

// Linear RGB floats (1.0 = 203 cd/m²) as a 10-bit 4:4:4 AVIF, Rec. 2020 with PQ (and its
// content light levels) or HLG; the EXIF block as an Exif item, no ICC or XMP. Encode errors:
// "HDR AVIF: sample buffer too short" (also for a zero side), "AV1: <rav1e's text>".
std::expected<std::vector<std::uint8_t>, Error> encode_avif_hdr(std::uint32_t width, std::uint32_t height,
                                                                std::span<const float> samples, std::uint8_t quality,
                                                                std::uint8_t speed, const EncodeMetadata& metadata, bool hlg);

}  // namespace zorva::codecs::encode
