#pragma once
// Local-adjustment masks into alpha planes: each component's shape is rendered at the output
// size, the components are combined by their ops, the union is refined along the edges of
// the log-luminance plane, then the mask's invert and amount apply (in that order).
//
// Inputs shared by every call: the render's frame and output size W × H; the working image
// (linear Rec. 2020, W × H, before exposure); its log-luminance plane (W × H); the photo's
// segmentation mattes (may be absent); the document's exposure in EV, which the brightness
// and colour tests add so that masks follow what the user sees.

#include <cstdint>
#include <span>
#include <vector>

#include "zorva/develop/local_adjustment.h"
#include "zorva/develop/mask.h"
#include "zorva/develop/mask_shape.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/pipeline/masks/brush.h"
#include "zorva/pipeline/masks/mattes.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline::masks {

using develop::settings::LocalAdjustments;
using develop::settings::Mask;

struct Evaluated {
    Plane alpha;  // W × H
    LocalAdjustments adjust;
    std::uint32_t id = 0;
};

// One entry per visible mask with components, in document order. All brush components of
// the call share one BrushBudget.
std::vector<Evaluated> evaluate(std::span<const Mask> masks, const Frame& frame, std::uint32_t out_w,
                                std::uint32_t out_h, const RgbImage& image, const Plane& log_l,
                                const Mattes* mattes, float exposure);

// The alpha plane of one mask, visible or not. Without a budget the call has one of its own.
Plane evaluate_one(const Mask& mask, const Frame& frame, std::uint32_t out_w, std::uint32_t out_h,
                   const RgbImage& image, const Plane& log_l, const Mattes* mattes, float exposure,
                   BrushBudget* budget = nullptr);

// One component's shape by its kind (all zeros for the depth-range and landscape kinds).
Plane shape_alpha(const MaskShape& shape, const Frame& frame, std::uint32_t out_w, std::uint32_t out_h,
                  const RgbImage& image, const Plane& log_l, const Mattes* mattes, float exposure,
                  BrushBudget* budget = nullptr);

}  // namespace zorva::pipeline::masks
