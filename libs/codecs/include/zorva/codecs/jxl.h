// JPEG XL files (bare codestreams and containers) through libjxl: the first frame in the
// image's orientation, as linear floats, with the EXIF and XMP boxes.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "zorva/codecs/decoded.h"
#include "zorva/codecs/error.h"

namespace zorva::codecs::jxl {

// Malformed with format Jxl and `text`.
Error err(std::string text);

// libjxl may allocate max(128 x max_pixels, 64 MiB) bytes through its memory manager.
std::expected<Decoded, Error> decode(std::span<const std::uint8_t> bytes, const DecodeOptions& options);

// The same with another limit on libjxl's memory.
std::expected<Decoded, Error> decode_with_memory_limit(std::span<const std::uint8_t> bytes,
                                                       const DecodeOptions& options, std::uint64_t memory_limit);

}  // namespace zorva::codecs::jxl
