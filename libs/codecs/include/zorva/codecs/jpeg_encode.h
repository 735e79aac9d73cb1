// The program's one baseline JPEG encoder (libjpeg): thumbnails, lossy DNG tiles.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "zorva/codecs/error.h"

namespace zorva::codecs::jpeg {

// 8-bit pixels, rows top first and packed: 3 channels (RGB), or 4 whose fourth (alpha) is
// dropped, not blended.
struct Rgb8View {
    std::span<const std::uint8_t> samples;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t channels = 3;
};

// A baseline JFIF JPEG at `quality` (1 to 100), chroma subsampled 2 x 2 (4:2:0). Errors
// (Encode): "zero dimension", "a JPEG side is at most 65500 pixels", "unsupported channel
// count <n>", "quality <q> is outside 1 to 100", "sample buffer too short: <len> < <needed>",
// or the JPEG library's own message.
std::expected<std::vector<std::uint8_t>, Error> encode_baseline(const Rgb8View& image, int quality);

}  // namespace zorva::codecs::jpeg
