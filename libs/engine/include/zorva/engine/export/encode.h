#pragma once
// The last step of one photo's export before its file is placed: output sharpening and the
// watermark on a copy of the finished render, the colour space the file declares with its
// ICC profile, the EXIF block and XMP packet of the photo's export metadata, and the
// encoder of the chosen format. The render passed in is never changed, except by the one
// function that takes it over.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/engine/export/options.h"
#include "zorva/meta/metadata.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline {
struct Rendered;
}
namespace zorva::pipeline::output {
struct DeepImage;
}

namespace zorva::engine::export_ {

using Bytes = std::vector<std::uint8_t>;

// The space the 8-bit file declares: colorSpace, except Rec. 2020 for HDR PNG, AVIF and JPEG
// XL and for lossy JPEG XL in Adobe RGB or ProPhoto, and sRGB for AVIF without HDR.
OutputSpace effective_output_space(const ExportOptions& options);

// Whether the file is encoded from the render's high-precision samples (else its 8-bit picture).
bool deep_wanted(const ExportOptions& options);
// Chooses the 8-bit or the high-precision path by format, bit depth and HDR.
std::expected<Bytes, base::ErrorCause> encode_rendered(const pipeline::Rendered& rendered, const ExportOptions& options,
                                                  const std::optional<meta::Metadata>& metadata);
std::expected<Bytes, base::ErrorCause> encode_with_metadata(const raster::Rgba8Image& image, const ExportOptions& options,
                                                       const std::optional<meta::Metadata>& metadata);
std::expected<Bytes, base::ErrorCause> encode_deep(const pipeline::output::DeepImage& image, const ExportOptions& options,
                                              const std::optional<meta::Metadata>& metadata);
// The same from a render given up: sharpened and watermarked where it lies, and a TIFF's
// samples given back strip by strip as the file is made; the samples go on return.
std::expected<Bytes, base::ErrorCause> encode_deep_spending(pipeline::output::DeepImage image,
                                                       const ExportOptions& options,
                                                       const std::optional<meta::Metadata>& metadata);
// A JPEG of the SDR render with a gain map towards the HDR render of the same photo.
std::expected<Bytes, base::ErrorCause> encode_gain_map_jpeg(const raster::Rgba8Image& sdr,
                                                       const pipeline::output::DeepImage& hdr,
                                                       const ExportOptions& options,
                                                       const std::optional<meta::Metadata>& metadata);

// Sharpened and watermarked copies (the watermark colour in the picture's space).
raster::Rgba8Image finish_8bit(const raster::Rgba8Image& image, const ExportOptions& options);
pipeline::output::DeepImage finish_deep(const pipeline::output::DeepImage& image, const ExportOptions& options);

}  // namespace zorva::engine::export_
