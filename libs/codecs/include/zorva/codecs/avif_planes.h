// What the AVIF encoders hand the AV1 encoder: the quantiser and speed from the export's
// settings, and the pictures as full-range Y'CbCr 4:4:4 planes: 8-bit pictures at 8 bits,
// the others at 10.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zorva/codecs/encode.h"

namespace zorva::codecs::encode {

// The AV1 quantiser index (0 best, 255 worst) of an export quality (0 counts as 1, above 100
// as 100).
std::uint8_t av1_quantiser(std::uint8_t quality);

// The AV1 speed preset, 1 slowest to 10 fastest (0 counts as 1, above 10 as 10).
std::uint8_t av1_speed(std::uint8_t speed);

// Row-major planes of one picture, each code of `depth` bits; `alpha` is empty when there is
// none to code.
struct YuvPlanes {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint16_t> y, cb, cr, alpha;
    std::uint8_t depth = 10;
};

// 8-bit samples (already validated) as 8-bit planes, 16-bit ones as 10-bit planes, in Rec. 601
// full range; an alpha plane only for 2 or 4 channels with some alpha below full.
YuvPlanes rec601_planes(const EncodeImage& image);

// Linear RGB floats (1.0 = 203 cd/m²; at least 3 × width × height) as Rec. 2020 PQ or HLG in
// the Rec. 2020 non-constant-luminance matrix, with the PQ light levels in whole cd/m²
// (1 to 10,000).
struct HdrPlanes {
    YuvPlanes planes;
    std::uint16_t max_cll = 1;
    std::uint16_t max_fall = 1;
};
HdrPlanes hdr_planes(std::uint32_t width, std::uint32_t height, std::span<const float> samples, bool hlg);

}  // namespace zorva::codecs::encode
