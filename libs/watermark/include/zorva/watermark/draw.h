#pragma once
// Stamping a watermark record into finished pixels: a text laid out with the carried fonts
// (with an optional offset shadow), or a logo taken from the caller's logo cache, at the
// record's anchor, inset, size, turn, opacity and colour. Nothing here fails: a watermark that
// cannot be drawn is skipped (a logo file that cannot be read is logged once per drawing).

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "zorva/raster/image.h"
#include "zorva/watermark/logo_cache.h"
#include "zorva/watermark/watermark.h"

namespace zorva::pipeline::output {
struct DeepImage;
}

namespace zorva::watermark {

using pipeline::output::OutputSpace;

// The whole 8-bit picture; `scale` multiplies the 6-pixel least text size and is the least
// shadow offset (1 for exports and contact sheets).
void blend_watermark(raster::Rgba8Image& picture, const Watermark& mark, float scale, LogoCache& logos);
// The rectangle (x, y, w, h) of the picture as if it were the whole picture, clipped to it.
void draw_watermark_in(raster::Rgba8Image& picture, const Watermark& mark, std::uint32_t x, std::uint32_t y,
                       std::uint32_t w, std::uint32_t h, LogoCache& logos);
// A 16-bit or float picture in its output space.
void draw_watermark_deep(pipeline::output::DeepImage& picture, const Watermark& mark, LogoCache& logos);
// A preview of an export whose output's short edge is `output_short_edge` (0: scale 1).
void draw_watermark_preview(raster::Rgba8Image& picture, const Watermark& mark, std::uint32_t output_short_edge,
                            LogoCache& logos);

// The logo's own width and height; none when it cannot be read or has no pixels.
std::optional<LogoSize> logo_size(LogoCache& logos, const std::string& path);
// Premultiplied colour on a 0..255 scale, alpha 0..1.
raster::Image<raster::Rgba> logo_coverage(const raster::Rgba8Image& logo);

// An 8-bit sRGB colour (red in the low byte) encoded in the output space, same packing.
std::uint32_t srgb8_in(OutputSpace space, std::uint32_t rgb);

}  // namespace zorva::watermark
