#pragma once
// Logo files for watermarks and identity plates, read as photos are: the process's one cache
// of decoded logos over the reader below, and the watermark drawing of zorva_watermark handed
// that cache, under the export's names.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "zorva/base/error.h"
#include "zorva/engine/export/options.h"
#include "zorva/raster/image.h"
#include "zorva/watermark/draw.h"
#include "zorva/watermark/logo_cache.h"

namespace zorva::pipeline::output {
struct DeepImage;
}

namespace zorva::engine::export_ {

using watermark::LOGO_CACHE_BUDGET;
using watermark::LogoCache;
using watermark::LogoSize;
using watermark::logo_coverage;
using watermark::srgb8_in;

// Logos decoded for the whole process, once per path, modification time and size drawn at,
// kept within LOGO_CACHE_BUDGET; read with `read_graphic` and sized with `graphic_size`.
LogoCache& logos();

// The drawing of zorva_watermark with the process's logos.
void blend_watermark(raster::Rgba8Image& picture, const Watermark& mark, float scale);
void draw_watermark_in(raster::Rgba8Image& picture, const Watermark& mark, std::uint32_t x, std::uint32_t y,
                       std::uint32_t w, std::uint32_t h);
void draw_watermark_deep(pipeline::output::DeepImage& picture, const Watermark& mark);
void draw_watermark_preview(raster::Rgba8Image& picture, const Watermark& mark, std::uint32_t output_short_edge);

// A logo decoded for the whole process (`fit`: no smaller than that box allows; none: its own
// size).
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

}  // namespace zorva::engine::export_
