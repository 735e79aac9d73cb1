#pragma once
// The masks of a render evaluated on the device: one alpha plane per visible mask with
// components, stacked in one buffer, and the mask-term records the finish kernel weights
// them by. Linear and radial gradients, luminance and colour ranges and brushes within the
// device's limits are drawn by the mask kernels; every other component (depth range, the
// learned and stored kinds, brushes with pressures or more than MAX_DEVICE_DABS dabs) is
// drawn by the pipeline's shape renderer from host copies and uploaded. A mask with an edge
// refine is evaluated whole on the CPU (masks::evaluate_one), so its plane stays the CPU's.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "zorva/gpu/ctx.h"
#include "zorva/pipeline/finish/params.h"
#include "zorva/pipeline/masks/brush.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline {
struct Plan;
}
namespace zorva::gpu::passes {
class Cx;
}

namespace zorva::gpu::render {

// A brush component with more dabs than this over all its strokes is drawn on the CPU.
inline constexpr std::size_t MAX_DEVICE_DABS = 4096;
inline constexpr std::size_t STROKE_WORDS = 13;

// The render's host copies, each made at most once per render: the sample when it was made
// on the CPU, and the working image and its log luminance read back from the device when a
// CPU-drawn component or overlay needs them.
struct Host {
    std::shared_ptr<const raster::RgbImage> sampled;
    std::shared_ptr<const raster::RgbImage> image;
    std::shared_ptr<const raster::Plane> log_l;
};

// The w × h RGB image of the buffer, read back.
raster::RgbImage read_image(passes::Cx& cx, const ctx::Buf& image, std::uint32_t w, std::uint32_t h);

// Reads back what `host` lacks of the w × h working image and its log luminance.
void fill_host(passes::Cx& cx, const ctx::Buf& image, const ctx::Buf& log_l, std::uint32_t w, std::uint32_t h,
               Host& host);

struct MaskPlanes {
    // NMASK planes of w·h, then (with a chromaticity buffer) its 3·w·h values; none without
    // masks.
    std::optional<ctx::Buf> planes;
    std::vector<pipeline::finish::MaskTerms> terms;  // one per plane
};

// The brush table of the "shape" kernel: per stroke 13 words (first dab's word index, dab
// count, radius, hard radius, flow, density, erase, the box x0 y0 x1 y1, edge-aware, the word
// index of its tile grid or 0), then the dab centres (x, y) stroke by stroke, then the grids
// of the strokes of many dabs: side in pixels, first column and row, columns, rows, then per
// tile the range [first, end) of the dabs that may reach its pixels, so that a pixel loops
// over those alone. Counts, indices and flags are held as float values. Without `erasing`
// every stroke's erase word is 0.
std::vector<float> brush_aux(std::span<const pipeline::masks::BrushDabs> strokes, bool erasing);

// The plan gives the settings, the output size (render_width × render_height), the frame
// and the segmentation mattes; `image` is 3·w·h (before exposure), `log_l` w·h, `chroma`
// the blurred chromaticity (3·w·h) or null. Failures go to the thread's failure record.
MaskPlanes masks(passes::Cx& cx, const ctx::Buf& image, const ctx::Buf& log_l, const ctx::Buf* chroma,
                 const pipeline::Plan& plan, Host& host);

}  // namespace zorva::gpu::render
