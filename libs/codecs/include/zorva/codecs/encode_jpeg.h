// The JPEG output of the encoders: the program's own parallel encoder for 4:4:4 and 4:2:0,
// the general one (libjpeg) for 4:2:2, and the metadata segments both write.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "zorva/codecs/encode.h"
#include "zorva/codecs/error.h"
#include "zorva/codecs/jpeg_par.h"

namespace zorva::codecs::encode {

// The whole file. `quality` 1 to 100 (0 counts as 1, above 100 as 100); `chroma` 0 full
// resolution, 1 halved across (4:2:2), 2 or more halved both ways (4:2:0). A grey-and-alpha
// image becomes grey (the alpha is dropped, nothing is composited); RGBA is written as RGB.
// Encode errors, in the order they are checked: those of validate(), "JPEG needs 8-bit
// samples", "JPEG dimensions are limited to 65535", then those of jpeg_app_segments, or the
// general encoder's own message.
std::expected<std::vector<std::uint8_t>, Error> encode_jpeg(const EncodeImage& image, std::uint8_t quality,
                                                            std::uint8_t chroma, const EncodeMetadata& metadata);

// JFIF APP0 (with the density), EXIF APP1, XMP APP1 and ICC APP2 payloads, in that order.
// Encode errors: "EXIF larger than one APP1 segment (64 KiB)", those of xmp_segment,
// "ICC profile too large for JPEG" (more than 255 chunks).
std::expected<std::vector<jpeg_par::AppSegment>, Error> jpeg_app_segments(const EncodeMetadata& metadata);

// The XMP APP1 payload: the XMP namespace signature, a zero byte, the packet. Encode error
// "XMP larger than one APP1 segment (extended XMP not supported)".
std::expected<std::vector<std::uint8_t>, Error> xmp_segment(std::span<const std::uint8_t> xmp);

}  // namespace zorva::codecs::encode
