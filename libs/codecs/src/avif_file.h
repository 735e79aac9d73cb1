// Our own AVIF (HEIF) writer: one AV1-coded still, an optional monochrome alpha image, an
// optional EXIF block and XMP packet, in the box layout readers expect of a still AVIF.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "zorva/codecs/error.h"

namespace zorva::codecs::encode::detail {

struct Av1Image {
    std::span<const std::uint8_t> data;      // the AV1 stream (OBUs)
    std::span<const std::uint8_t> config;    // the av1C record
};

struct AvifStill {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bit_depth = 10;
    Av1Image colour;
    std::optional<Av1Image> alpha;
    std::uint16_t primaries = 1, transfer = 13, matrix = 6;  // nclx, full range
    struct LightLevel {
        std::uint16_t max_cll, max_fall;
    };
    std::optional<LightLevel> light;
    std::optional<std::span<const std::uint8_t>> exif;  // the TIFF stream
    std::optional<std::span<const std::uint8_t>> xmp;   // the packet
};

std::expected<std::vector<std::uint8_t>, Error> avif_file(const AvifStill& still);

}  // namespace zorva::codecs::encode::detail
