// PNG output: ordinary 8- and 16-bit files, and the HDR PNG in Rec. 2020 PQ.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "zorva/codecs/encode.h"
#include "zorva/codecs/error.h"

namespace zorva::codecs::encode {

// 1 to 4 channels of U8 or U16 samples, with iCCP, eXIf, pHYs (from dpi) and the XMP as an
// uncompressed iTXt. Encode errors: those of validate(), "PNG needs 8- or 16-bit samples",
// or libpng's own message.
std::expected<std::vector<std::uint8_t>, Error> encode_png(const EncodeImage& image, const EncodeMetadata& metadata);

// Linear RGB floats (1.0 = 203 cd/m²) as 16-bit PQ with cICP (Rec. 2020, PQ, RGB, full range)
// and cLLI (MaxCLL, MaxFALL); no iCCP even when `metadata` has a profile. Encode errors:
// "HDR PNG: sample buffer too short" (also for a zero side), or libpng's own message.
std::expected<std::vector<std::uint8_t>, Error> encode_png_pq(std::uint32_t width, std::uint32_t height,
                                                              std::span<const float> samples,
                                                              const EncodeMetadata& metadata);

}  // namespace zorva::codecs::encode
