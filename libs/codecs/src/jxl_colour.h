// Samples of a JPEG XL colour encoding made linear in Rec. 2020, for the encodings libjxl
// 0.7 hands over as they are stored.
#pragma once

#include <cstddef>
#include <span>

#include <jxl/color_encoding.h>

namespace zorva::codecs::jxl {

// `samples` holds `stride` floats a pixel, the first 1 (grey) or 3 (RGB) of them colour.
// PQ and HLG give display light with 1.0 at the reference white of 203 cd/m² (HLG as shown
// on its nominal 1,000 cd/m² peak, its OOTF included), as the HDR encoders take it back.
void to_linear_rec2020(std::span<float> samples, std::size_t stride, std::size_t colours,
                       const JxlColorEncoding& encoding);

}  // namespace zorva::codecs::jxl
