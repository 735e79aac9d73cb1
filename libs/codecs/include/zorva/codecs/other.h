// GIF (the first frame on its logical screen: giflib reads the file's structure, our own decoder
// its image blocks) and BMP (our own reader).
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "zorva/codecs/decoded.h"
#include "zorva/codecs/error.h"

namespace zorva::codecs::other {

// The most memory the GIF reader may take: the first frame as RGBA and its extensions.
inline constexpr std::uint64_t GIF_MEMORY_LIMIT = 50'000'000;

// Format Gif or Bmp; any other is Unsupported "not handled by this decoder".
std::expected<Decoded, Error> decode(std::span<const std::uint8_t> bytes, Format format, const DecodeOptions& options);

std::expected<Decoded, Error> decode_gif(std::span<const std::uint8_t> bytes, const DecodeOptions& options);
std::expected<Decoded, Error> decode_bmp(std::span<const std::uint8_t> bytes, const DecodeOptions& options);

}  // namespace zorva::codecs::other
