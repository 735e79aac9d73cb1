// Rendered TIFF files (scans, exports, other editors' files) decoded through libtiff from
// memory, with limits on the decoded size, on every tag value and on libtiff's own buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "zorva/codecs/decoded.h"
#include "zorva/codecs/error.h"

namespace zorva::codecs::tiff_codec {

// The most bytes one tag value may hold.
inline constexpr std::uint64_t MAX_TAG_BYTES = std::uint64_t{32} << 20;

// Malformed with format Tiff and `text` (the reader's own text, or ours).
Error err(std::string text);

std::expected<Decoded, Error> decode(std::span<const std::uint8_t> bytes, const DecodeOptions& options);
std::expected<ImageHeader, Error> header(std::span<const std::uint8_t> bytes);

// Planes (plane after plane) into pixels; a buffer too short is returned unchanged.
template <class T>
std::vector<T> interleave(std::vector<T> samples, std::size_t pixel_count, std::size_t samples_per_pixel);

// The first `keep` samples of every pixel; a buffer too short is returned unchanged.
template <class T>
std::vector<T> select_channels(std::vector<T> samples, std::size_t pixel_count, std::size_t samples_per_pixel,
                               std::size_t keep);

// Samples of 1, 2 or 4 bits, rows starting on a byte, into bytes scaled to 0..255 (palette
// indices, with `scale` false, keep their values).
std::expected<std::vector<std::uint8_t>, Error> unpack(std::span<const std::uint8_t> bytes, std::size_t width,
                                                      std::size_t height, std::size_t samples_per_pixel,
                                                      std::uint32_t bits, bool scale = true);

}  // namespace zorva::codecs::tiff_codec
