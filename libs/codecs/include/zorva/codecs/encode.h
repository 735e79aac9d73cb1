// What every still-image encoder receives: borrowed interleaved pixels with their sample type
// and channel count, and the borrowed metadata to embed.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <variant>

#include "zorva/codecs/error.h"
#include "zorva/raster/image.h"

namespace zorva::codecs::encode {

// Display-referred 8-bit or 16-bit samples, or linear float (1.0 = diffuse white); the length
// counts samples.
using U8 = std::span<const std::uint8_t>;
using U16 = std::span<const std::uint16_t>;
using F32 = std::span<const float>;
using EncodeSamples = std::variant<U8, U16, F32>;

// 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA (straight alpha); rows top first, packed. The buffer
// may be longer than width x height x channels; only that many samples are read.
struct EncodeImage {
    EncodeSamples samples;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t channels = 0;

    // The pixels of `image` as 8-bit RGBA, not copied: the image must outlive the result.
    static EncodeImage rgba8(const raster::Rgba8Image& image);

    // Encode errors: "unsupported channel count <n>", "zero dimension",
    // "sample buffer too short: <len> < <needed>".
    std::expected<void, Error> validate() const;
};

// Each field is optional and borrowed from the caller.
struct EncodeMetadata {
    std::optional<std::span<const std::uint8_t>> icc;
    std::optional<std::span<const std::uint8_t>> exif;  // the TIFF stream that follows "Exif\0\0"
    std::optional<std::span<const std::uint8_t>> xmp;   // one whole XMP packet, UTF-8
    std::optional<std::uint16_t> dpi;                   // dots per inch; 0 counts as absent
};

}  // namespace zorva::codecs::encode
