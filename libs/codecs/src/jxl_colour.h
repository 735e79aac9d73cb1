// Samples of a JPEG XL colour encoding made linear in Rec. 2020, for the encodings libjxl
// 0.7 hands over as they are stored.
#pragma once

#include <cstddef>
#include <span>

#include <jxl/color_encoding.h>

namespace zorva::codecs::jxl {

// `samples` holds `stride` floats a pixel, the first 1 (grey) or 3 (RGB) of them colour;
// PQ and HLG are scaled so that their reference white (203 cd/m², 75 % signal) becomes 1.
void to_linear_rec2020(std::span<float> samples, std::size_t stride, std::size_t colours,
                       const JxlColorEncoding& encoding);

}  // namespace zorva::codecs::jxl
