// DNG output: one RawImage, or a processed linear RGB picture, written as the bytes of a
// complete DNG file in memory (one IFD holding the image and every DNG tag, the metadata only
// in the XMP packet). The caller stores the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/color/matrix.h"
#include "zorva/meta/metadata.h"
#include "zorva/raw/error.h"
#include "zorva/raw/raw_image.h"
#include "zorva/tiff/value.h"

namespace zorva::raw::dngwrite {

// How the samples are stored; the numbers are what callers pass in DngWriteOptions::kind.
enum class StorageKind : std::uint32_t {
    LossyDeveloped = 0,  // the developed picture as 8-bit lossy JPEG tiles
    LossyReduced = 1,    // the same, reduced to a long-edge limit
    Uncompressed = 2,    // the image's own samples in uncompressed strips
    LosslessJpeg = 3,    // lossless JPEG tiles (floats: one uncompressed strip)
    Deflate = 4,         // deflate tiles with a predictor
    LossyStored = 5,     // refused: the image's own samples squeezed into 8-bit codes
};

struct DngWriteOptions {
    std::optional<std::string> xmp;  // the packet; absent: made from the image's metadata
    std::uint32_t kind = static_cast<std::uint32_t>(StorageKind::LosslessJpeg);
    std::uint32_t size = 256;  // kind 1: long-edge limit; kinds 3 and 4: requested tile side
    std::uint32_t tile = 256;  // lossy kinds: requested tile side; kind 4 floats: bit 0 set = 16-bit floats
    std::uint8_t quality = 90;  // lossy kinds: JPEG quality
    tiff::ByteOrder byte_order = tiff::ByteOrder::Little;
};

// The DNG file of `image`. Errors: the image check's, development's (lossy kinds), "empty
// image", "tile too large", "lossy JPEG tile: ...", the TIFF writer's, and a refused kind.
std::expected<std::vector<std::uint8_t>, RawError> write_dng(const RawImage& image, const DngWriteOptions& options);

// The tile side the writer uses for `options` (kinds 0, 1, 3 and 4), or none for strips.
std::expected<std::optional<std::uint32_t>, RawError> tile_side(const DngWriteOptions& options, bool float_samples);

// Nine SRATIONAL pairs, row-major.
std::vector<std::pair<std::int32_t, std::int32_t>> srat_mat(const zorva::color::Mat3& m);
// One RATIONAL pair per value.
std::vector<std::pair<std::uint32_t, std::uint32_t>> rat_vec(std::span<const double> values);

// UniqueCameraModel from the camera make and model.
std::string unique_camera_model(const meta::Metadata& metadata);

// A processed picture (three linear floats per pixel in `space`) as a linear DNG with 16-bit
// float deflate tiles and colour tags describing that space.
std::expected<std::vector<std::uint8_t>, RawError> write_rendered_dng(std::size_t width, std::size_t height,
                                                                      std::span<const float> rgb,
                                                                      const zorva::color::RgbSpace& space,
                                                                      const meta::Metadata& metadata,
                                                                      std::optional<std::string_view> xmp);

}  // namespace zorva::raw::dngwrite
