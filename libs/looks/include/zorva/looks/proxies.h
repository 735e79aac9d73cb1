#pragma once
// The two small images a camera look is fitted on: the raw binned cheaply into working colour
// and the camera's embedded JPEG (decoded by the caller) in the same space, brought to the same crop, orientation,
// framing and lens geometry, with the pixels where the sensor clipped marked; and the test
// that the two show the same picture.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zorva/codecs/decoded.h"
#include "zorva/codecs/error.h"
#include "zorva/looks/look.h"
#include "zorva/raster/image.h"
#include "zorva/raw/color.h"
#include "zorva/raw/raw_image.h"

namespace zorva::looks {

// Pixel i of both proxies shows the same scene point. NaN in a raw proxy pixel means no value
// (no source under the lens or framing resampling); consumers test finiteness.
struct FitProxies {
    raster::RgbImage raw_proxy;      // linear working RGB, scene-referred
    raster::RgbImage preview_proxy;  // linear working RGB, display-referred
    std::vector<std::uint8_t> clipped;  // 0 or 1 per pixel, row-major
};

// The preview's decode that `proxies` takes: at most 128 megapixels, fitted within 384 pixels.
codecs::DecodeOptions preview_decode_options();
// The decode hint `proxies` asks of the preview's finder: the smallest side it needs.
inline constexpr std::uint32_t PREVIEW_DECODE_HINT = 384;

// Nothing when there is no usable preview or rendering; never an error. `preview` is the raw's
// embedded preview decoded with `preview_decode_options`. `size` is the proxies' longer side;
// `minimum_preview_scale` 0 switches the preview size test off.
std::optional<FitProxies> proxies(const raw::RawImage& raw, codecs::Decoded preview,
                                  const raw::color::CameraTransform& transform, std::size_t size,
                                  const std::optional<LensGeometry>& lens, double minimum_preview_scale);

// The even binning factor that brings a crop's longer side to at most 384 pixels (at least 2).
std::size_t binning_factor(std::size_t longer_side);

// (1, 1, 1) where any channel of a binned raw pixel reached the clip level, else (0, 0, 0).
raster::RgbImage clip_mask(raster::RgbImage image);

// The raw binned at `factor` resampled through the lens geometry's radial model; NaN where it
// has no source. Nothing when the image is not that binning of that raw.
std::optional<raster::RgbImage> into_lens_geometry(const raster::RgbImage& image, const raw::RawImage& raw,
                                                   std::size_t factor, const LensGeometry& lens);

// Whether the two proxies show the same picture: their smoothed log luminance correlates well
// and lines up best within a pixel. For proxies of equal size, both sides at least 16.
bool structure_agrees(const raster::RgbImage& raw_proxy, const raster::RgbImage& preview_proxy);

}  // namespace zorva::looks
