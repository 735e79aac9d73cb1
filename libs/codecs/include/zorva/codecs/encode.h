// What every encoder receives: interleaved pixels with their sample type and channel count,
// and the metadata to embed.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "zorva/codecs/convert.h"
#include "zorva/codecs/error.h"

namespace zorva::codecs::encode {

// 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA; 8-bit, 16-bit or float samples, rows top first.
struct EncodeImage {
    convert::Buf samples;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t channels = 0;

    // Encode errors: "unsupported channel count <n>", "zero dimension",
    // "sample buffer too short: <len> < <needed>".
    std::expected<void, Error> validate() const;
};

struct EncodeMetadata {
    std::optional<std::vector<std::uint8_t>> icc;
    std::optional<std::vector<std::uint8_t>> exif;  // a TIFF stream
    std::optional<std::vector<std::uint8_t>> xmp;
    std::uint16_t density = 0;  // dots per inch; 0: none
};

}  // namespace zorva::codecs::encode
