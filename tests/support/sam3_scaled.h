// The sizes of the scaled SAM 3 model that libs/segment/tests/py/sam3_reference.py writes: a
// network input of 12 and masks of 24 × 24, under the model's own weight names.
#pragma once

#include <cstdint>

#include "zorva/segment/sam3.h"

namespace zorva_test {

inline constexpr std::uint32_t SCALED_SAM3_GRID = 24;

inline zorva::segment::Sam3Config scaled_sam3() {
    namespace zs = zorva::segment;
    zs::Sam3Config c;
    c.vit = zs::vit::Config{.width = 24, .heads = 2, .mlp = 24, .layers = 2, .patch = 2, .grid = 6, .window = 3,
                            .global_layers = {1}};
    c.detector.width = 32;
    c.detector.heads = 8;
    c.detector.ffn = 64;
    c.detector.encoder_layers = 2;
    c.detector.decoder_layers = 2;
    c.detector.text = zs::clip::Config{.width = 16, .heads = 2, .mlp = 24, .layers = 2};
    c.detector.neck = zs::neck::Config{24, 12, 8, 32};
    c.tracker_neck = zs::neck::Config{24, 12, 8, 32};
    c.tracker = zs::tracker::Config{.width = 32, .heads = 8, .mlp = 48, .grid = 6, .input = 12};
    return c;
}

}  // namespace zorva_test
