// What the PNG header reader and decoder share.
#pragma once

#include <cstdint>
#include <span>

namespace zorva::codecs::png_codec {

// An eXIf chunk's TIFF stream: without a leading "Exif\0\0" when present.
std::span<const std::uint8_t> exif_payload(std::span<const std::uint8_t> data);

}  // namespace zorva::codecs::png_codec
