// TIFF output: one baseline image, grey or RGB with or without alpha, in 8-bit, 16-bit or
// float samples, with the compression the user chose.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "zorva/codecs/encode.h"
#include "zorva/codecs/error.h"

namespace zorva::codecs::encode {

enum class TiffCompression : std::uint8_t { None = 0, Lzw = 1, Deflate = 2, PackBits = 3 };

// Its name in settings: "None", "Lzw", "Deflate", "PackBits"; parsing takes exactly those.
std::string_view tiff_compression_name(TiffCompression c);
std::optional<TiffCompression> parse_tiff_compression(std::string_view name);

// Little-endian classic TIFF with the ICC profile, the XMP packet and the resolution (inch,
// from dpi); EXIF is not written. Grey with alpha is written as RGBA. Encode errors: those of
// validate(), or libtiff's own message.
std::expected<std::vector<std::uint8_t>, Error> encode_tiff(const EncodeImage& image, TiffCompression compression,
                                                            const EncodeMetadata& metadata);
// The same from samples the caller gives up: the whole pages under each strip go back to the
// system once the strip is in the file, so that the samples and the file are never both held
// whole. The samples read as zeros afterwards (grey with alpha is encoded from a copy and
// left alone).
std::expected<std::vector<std::uint8_t>, Error> encode_tiff_spending(const EncodeImage& image,
                                                                     TiffCompression compression,
                                                                     const EncodeMetadata& metadata);

}  // namespace zorva::codecs::encode
