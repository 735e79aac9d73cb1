#pragma once
// Spot healing, cloning and filling in the linear stage of a render, the automatic choice of a
// spot's source, and what a zoomed render must compute so that the spots in view can read
// their sources.
//
// Positions: spot points and source offsets are normalised photo coordinates (fractions of
// the oriented, uncropped photo); sizes are radii as fractions of its long side. Everything
// in pixels has pixel (i, j) centred at (i + 0.5, j + 0.5). None of these keeps state between
// calls; results do not depend on the number of worker threads.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "zorva/develop/document.h"
#include "zorva/geom/affine.h"
#include "zorva/geom/point.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/pipeline/request.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline {
struct Plan;
struct SourceInfo;
}  // namespace zorva::pipeline

namespace zorva::pipeline::spots {

using develop::settings::DevelopSettings;
using develop::settings::Spot;

// ---- source search ----

// Samples of the rings ring_stats takes: 24 angles times three radii.
inline constexpr std::size_t RING_SAMPLES = 72;
// The preview's long side that pick_source searches on.
inline constexpr std::uint32_t PREVIEW_LONG_SIDE = 512;

// A candidate's offset from the spot centre, in pixels of the searched image.
struct Offset {
    float dx = 0;
    float dy = 0;
    friend bool operator==(const Offset&, const Offset&) = default;
};

// 72 samples around (cx, cy), by angle (24 steps from +x towards +y) and within an angle at
// r_in, the middle radius and r_out; none when any sample point falls outside the image.
std::optional<std::vector<raster::Rgb>> ring_stats(const raster::RgbImage& image, float cx, float cy, float r_in,
                                                   float r_out);

// The 48 candidate offsets around a spot of radius r at (cx, cy), best first: whose ring
// matches the spot's own ring and whose inside is even at the ring's brightness. Candidates
// whose rings leave the image are dropped; the list may be empty.
std::vector<Offset> ranked_sources(const raster::RgbImage& image, float cx, float cy, float r);

// The picture the search runs on: the photo as the user sees it (oriented, cropped,
// straightened, lens-corrected) with a long side of 512, and the maps between its pixels and
// normalised photo coordinates. One serves every spot of one photo under one settings.
struct SearchPreview {
    raster::RgbImage image;
    geom::Affine n2o;   // normalised photo coordinates to preview pixels
    geom::Affine back;  // preview pixels to normalised photo coordinates
    double long_side = 0;  // max(W, H) of the oriented photo
    double crop_width = 0;  // W·(x1 − x0), oriented photo pixels, not floored
};

// The preview's size for a crop of aspect `aspect` (width over height).
std::pair<std::uint32_t, std::uint32_t> preview_size(double aspect);

// The preview of a decoded source (stored orientation) under its settings, crop applied.
SearchPreview search_preview(const raster::RgbImage& source, const SourceInfo& info, const DevelopSettings& settings);

// A source offset (normalised photo coordinates) for a spot, searched on the preview, more
// than one radius away from `avoid` when that is given; none for a spot without points or
// when no candidate qualifies. Only the first point is the spot's centre.
std::optional<geom::Point> pick_source(const SearchPreview& preview, const Spot& spot,
                                       const std::optional<geom::Point>& avoid);

// The same on a preview built for this one call.
std::optional<geom::Point> pick_source(const raster::RgbImage& source, const SourceInfo& info,
                                       const DevelopSettings& settings, const Spot& spot,
                                       const std::optional<geom::Point>& avoid);

// ---- rendering ----

// A spot's size as the render uses it: at most 2, an undefined one counting as 0.
double render_size(double size);

// The weight of a pixel at distance d from the nearest point of a spot of radius r, inner
// radius ri (ri >= r: a hard disc) and strength opacity (0..1).
inline float spot_weight(float d, float r, float ri, float opacity) {
    if (ri >= r) return d < r ? opacity : 0.0f;
    const float t = std::clamp((d - ri) / (r - ri), 0.0f, 1.0f);
    return opacity * (1.0f - t * t * (3.0f - 2.0f * t));
}

// Applies the spots to the render's linear image, in place, in list order (scale: the
// oriented photo's long side in output pixels). Spots without a source offset search one on
// the image as the earlier spots left it.
void apply(raster::RgbImage& image, const std::vector<Spot>& spots, const Plan& plan, double scale);

// The window of output pixels to compute so that the spots reaching into `window` find their
// sources and the auto-masking brush dabs over it their surroundings; none when that would
// pass 8192 pixels in width or height.
std::optional<PixelWindow> window_for_reads_checked(const DevelopSettings& settings, const geometry::Frame& frame,
                                                    std::uint64_t out_w, std::uint64_t out_h,
                                                    const PixelWindow& window, double scale);

// The largest window width or height window_for_reads_checked answers.
inline constexpr double MAX_READ_WINDOW = 8192.0;

}  // namespace zorva::pipeline::spots
