// The one decoded-image type of the system: linear-light RGB in 32-bit floats with optional
// straight alpha, the colour space those values are in, and what the file said besides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zorva/codecs/format.h"
#include "zorva/codecs/space.h"
#include "zorva/raster/image.h"

namespace zorva::codecs {

struct Decoded {
    raster::Image<raster::Rgb> rgb;              // linear, in the primaries of `space`
    std::optional<raster::Image<float>> alpha;   // straight alpha 0..1, the size of rgb
    std::optional<std::vector<std::uint8_t>> exif;
    std::optional<std::vector<std::uint8_t>> xmp;
    std::optional<std::vector<std::uint8_t>> icc;
    space::SourceSpace space;
    std::uint32_t width = 0;          // of rgb, after any fit
    std::uint32_t height = 0;
    std::uint32_t source_width = 0;   // as the file declares
    std::uint32_t source_height = 0;
    base::Orientation orientation = base::Orientation::Normal;  // the pixels are not turned
    bool float_samples = false;
    bool has_alpha = false;
    bool grey = false;
    bool cmyk = false;
    Format format = Format::Jpeg;
    std::uint8_t bit_depth = 8;
    // Set when the file decoded only in part (cut short, or with data that could not be
    // read): what the user is told beside the picture.
    std::optional<std::string> damage;

    // Linear Rec. 2020, composited over white when there is alpha. The rvalue form converts
    // the decoded pixels in place instead of copying them.
    raster::Image<raster::Rgb> to_working() const&;
    raster::Image<raster::Rgb> to_working() &&;
    // 8-bit sRGB with alpha (colour is not divided by alpha).
    raster::Image<raster::Rgba8> to_srgb8() const;
};

// The working image of a decoded one: linear Rec. 2020, three floats per pixel, the alpha
// (when it has the image's size) composited over white in linear light. Nothing is clamped.
raster::Image<raster::Rgb> to_working(const Decoded& d);
raster::Image<raster::Rgb> to_working(Decoded&& d);

}  // namespace zorva::codecs
