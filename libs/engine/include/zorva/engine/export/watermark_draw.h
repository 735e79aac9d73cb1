#pragma once
// Stamping a watermark record into finished pixels: a text laid out with the carried fonts
// (with an optional offset shadow), or a logo read from a file, at the record's anchor,
// inset, size, turn, opacity and colour. Nothing here fails: a watermark that cannot be
// drawn is skipped (a logo file that cannot be read is logged once per drawing).

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/base/error.h"
#include "zorva/engine/export/logo_cache.h"
#include "zorva/engine/export/options.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline::output {
struct DeepImage;
}

namespace zorva::engine::export_ {

// The whole 8-bit picture; `scale` multiplies the 6-pixel least text size and is the least
// shadow offset (1 for exports and contact sheets).
void blend_watermark(raster::Rgba8Image& picture, const Watermark& mark, float scale);
// The rectangle (x, y, w, h) of the picture as if it were the whole picture, clipped to it.
void draw_watermark_in(raster::Rgba8Image& picture, const Watermark& mark, std::uint32_t x, std::uint32_t y,
                       std::uint32_t w, std::uint32_t h);
// A 16-bit or float picture in its output space.
void draw_watermark_deep(pipeline::output::DeepImage& picture, const Watermark& mark);
// A preview of an export whose output's short edge is `output_short_edge` (0: scale 1).
void draw_watermark_preview(raster::Rgba8Image& picture, const Watermark& mark, std::uint32_t output_short_edge);

// A logo file decoded for the whole process, once per path, modification time and size drawn
// at (`fit`: no smaller than that box allows; none: its own size), kept within
// LOGO_CACHE_BUDGET (logo_cache.h).
std::shared_ptr<const raster::Rgba8Image> watermark_logo(const std::string& path,
                                                         std::optional<LogoSize> fit = std::nullopt);
// The logo's own width and height, from its header; none when it cannot be read, decoded or
// is over a photo's limits (logged).
std::optional<LogoSize> logo_size(const std::string& path);

// A picture file as 8-bit sRGB RGBA, decoded to fit within `fit` when given (reduced as it is
// decoded where the format allows), or "can't read …" / "can't decode …". It is admitted as a
// photo is: its header is read first and a picture over a photo's limits is refused with the
// decoders' own message ("image too large: {w}×{h}") before the rest is read, and its decode
// takes its share of the work gate's memory.
std::expected<raster::Rgba8Image, base::ErrorCause> read_graphic(const std::string& path,
                                                            std::optional<LogoSize> fit = std::nullopt);
// The file's own width and height from its header, with read_graphic's refusals.
std::expected<LogoSize, base::ErrorCause> graphic_size(const std::string& path);
// Premultiplied colour on a 0..255 scale, alpha 0..1.
raster::Image<raster::Rgba> logo_coverage(const raster::Rgba8Image& logo);

// An 8-bit sRGB colour (red in the low byte) encoded in the output space, same packing.
std::uint32_t srgb8_in(OutputSpace space, std::uint32_t rgb);

}  // namespace zorva::engine::export_
