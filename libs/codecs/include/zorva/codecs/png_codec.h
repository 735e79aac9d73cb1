// PNG files: a header check of our own that walks the chunk list without decompressing
// anything, and decoding through libpng with the colour facts the conversion needs.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "zorva/codecs/decoded.h"
#include "zorva/codecs/error.h"
#include "zorva/codecs/space.h"

namespace zorva::codecs::png_codec {

std::expected<Decoded, Error> decode(std::span<const std::uint8_t> bytes, const DecodeOptions& options);

// Size and the EXIF orientation, from the chunk headers and the eXIf chunk alone.
std::expected<ImageHeader, Error> header(std::span<const std::uint8_t> bytes);

// The colour chunks of a decoded file, each the first of its kind.
struct ColourChunks {
    std::optional<std::array<std::uint8_t, 4>> cicp;  // primaries, transfer, matrix, full range
    bool srgb = false;
    std::optional<std::uint32_t> gamma;  // gAMA x 100,000
    std::optional<std::array<std::uint32_t, 8>> chrm;  // white x, y, red x, y, green x, y, blue x, y (x 100,000)
};

// The colour space the chunks declare: cICP, else sRGB, else gAMA and cHRM; none when
// they declare nothing usable.
std::optional<space::SourceSpace> container_hint(const ColourChunks& chunks);

// Malformed with format Png and the text.
Error err(std::string text);

}  // namespace zorva::codecs::png_codec
