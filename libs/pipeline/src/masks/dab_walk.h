// The dab walk of one stroke with a smaller cap than the stroke limit, for a render whose
// brush budget cannot pay for more dabs than that.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zorva/pipeline/masks/brush.h"

namespace zorva::pipeline::masks::detail {

// brush_dabs, stopping at max_dabs (at most MAX_STROKE_DABS) as it stops at the stroke limit.
BrushDabs brush_dabs_upto(const BrushStroke& stroke, const Frame& frame, std::uint32_t out_w, std::uint32_t out_h,
                          std::size_t max_dabs);

}  // namespace zorva::pipeline::masks::detail
