#pragma once
// The finish kernel run over an image band by band: each dispatch gets the block with its
// first row in F_Y0, the steps the block turns on (`params::finish_features`) and
// ceil(W/16) × ceil(rows/16) workgroups of 16 × 16.

#include <cstdint>

#include "zorva/gpu/ctx.h"
#include "zorva/gpu/params.h"

namespace zorva::gpu::passes {
class Cx;
}

namespace zorva::gpu::render {

// The device buffers the kernel reads; a null plane binds the dummy buffer (its flag in the
// block must be 0). `masks` holds the mask planes and, after them, the blurred chromaticity.
struct FinishInputs {
    const ctx::Buf* image = nullptr;  // 3·W·H
    const ctx::Buf* log_l = nullptr;  // W·H
    const ctx::Buf* base = nullptr;   // W·H
    const ctx::Buf* clarity = nullptr;
    const ctx::Buf* texture = nullptr;  // with the sharpen base at SHARP_OFF when there is one
    const ctx::Buf* dark = nullptr;
    const ctx::Buf* masks = nullptr;
};

// The rows of one band of a display render W wide: about 4 Mi pixels, a multiple of 16 and at
// least 16 rows.
std::uint32_t band_rows(std::uint32_t w);

// W·H packed pixels (red in the low byte, alpha 255; the buffer starts zeroed, so a pixel
// left unwritten has alpha 0), in bands of `band_rows` rows (0: the
// whole image when its workgroups fit in one dispatch, else the most rows that do).
ctx::Buf finish(passes::Cx& cx, const params::FinishBlock& block, const FinishInputs& in, std::uint32_t band_rows = 0);

}  // namespace zorva::gpu::render
