#pragma once
// Output sharpening: an unsharp mask for the final medium (screen, matte or glossy paper)
// on the finished, sized pixels, in the image's own encoding (8-bit codes, 16-bit codes or
// linear floats). Alpha is never touched.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "zorva/engine/export/values.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline::output {
struct DeepImage;
}

namespace zorva::engine::export_ {

// The sharpened copy: value + (value − box mean of (2r + 1)², edges clamped) × strength,
// unclamped. None for "none" and for pictures of 2 pixels or fewer on a side.
std::optional<std::vector<raster::Rgb>> unsharp(std::size_t width, std::size_t height,
                                                std::span<const raster::Rgb> pixels, SharpenFor target,
                                                SharpenAmount amount);

// In place: codes rounded (halves away from zero) and clamped to 0..255.
void output_sharpen(raster::Rgba8Image& image, SharpenFor target, SharpenAmount amount);
// In place: 16-bit codes rounded and clamped to 0..65535; floats clamped below at 0 only (a
// NaN becomes 0), so HDR highlights may grow.
void output_sharpen_deep(pipeline::output::DeepImage& image, SharpenFor target, SharpenAmount amount);

}  // namespace zorva::engine::export_
