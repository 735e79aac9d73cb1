#pragma once
// The steps merge_hdr is made of, over frames already stored from the darkest to the
// brightest: exposure ratios measured from the pixels, ghost maps on a reduced grid,
// saturation planes, and the weighted radiance merge of one output row.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zorva/merge/frame.h"
#include "zorva/raster/image.h"

namespace zorva::merge::hdr {

using frame::Frame;

// W × H, row-major; 1 where a resampled frame has source data. Absent for a frame that was
// not resampled.
using Coverage = std::optional<std::vector<std::uint8_t>>;

// ---- exposures ----------------------------------------------------------------------------

// The median of ln(green_b ÷ green_a) over (a sample of) the pixels both frames see well;
// none with fewer than 500 of them.
std::optional<double> log_ratio(const Frame& a, const Frame& b, const Coverage& a_covered, const Coverage& b_covered);

struct Exposures {
    std::vector<double> offsets;   // ln of each frame's brightness over the reference's
    std::vector<float> relative;   // exp(offset)
    std::vector<double> ev;        // offset ÷ ln 2
};

// Pair ratios of neighbouring frames chained out from the reference; a pair without enough
// usable pixels falls back to the metadata exposures (EV), else to the median luminances.
Exposures normalise_exposures(std::span<const Frame> frames, std::span<const Coverage> covered,
                              std::span<const float> median_luma, const std::optional<std::vector<double>>& metadata,
                              std::size_t reference);

// ---- ghosts -------------------------------------------------------------------------------

// The reduced grid of the ghost maps for a photo whose longer side is `longer`.
struct MapGrid {
    std::size_t scale = 1;  // full-resolution pixels per map pixel, along each side
    unsigned radius = 0;    // of the dilation, in map pixels
};
MapGrid map_grid(std::size_t longer, unsigned radius_factor);

// Block means of the covered pixels (s × s blocks, smaller at the right and bottom edges) and
// the share of each block that is covered.
struct Shrunk {
    raster::RgbImage image;
    raster::Plane coverage;
};
Shrunk shrink(const raster::RgbImage& image, std::size_t scale, const Coverage& covered);

struct GhostMaps {
    std::vector<raster::Plane> maps;  // one per frame, 0..1; the reference's all zeros
    std::size_t scale = 1;
};
// `order` lists the frames from the darkest to the brightest; `exposure` is each frame's
// relative exposure.
GhostMaps deghost_maps(std::span<const Frame> frames, std::span<const Coverage> covered,
                       std::span<const float> exposure, std::span<const std::size_t> order, std::size_t reference,
                       unsigned radius_factor, float threshold);

// The largest map value over the frames other than the reference at every full-resolution
// pixel.
raster::Plane ghost_mask_plane(const GhostMaps& ghosts, std::size_t reference, std::size_t width, std::size_t height);

// Bilinear, pixel centres at half-integers, the edge repeated outside; 0 on an empty plane.
float sample_plane(const raster::Plane& plane, float x, float y);

// ---- saturation and the merge --------------------------------------------------------------

// Each pixel's brightest channel, dilated by a 3 × 3 maximum and never below 0; W × H values,
// row-major.
using SaturationPlane = raster::PixelVec<float>;
SaturationPlane saturation(const raster::RgbImage& image);

struct MergeInputs {
    std::span<const Frame> frames;                    // darkest first; frame 0 takes the floor
    std::span<const Coverage> covered;
    std::span<const float> exposure;                  // relative to the reference
    std::span<const SaturationPlane> saturation;      // per frame
    std::size_t reference = 0;
    const GhostMaps* ghosts = nullptr;                // none without deghosting
};
// Output row y (the frames' width) as the weighted mean of the frames in the reference's
// exposure scale.
void merge_row(const MergeInputs& in, std::size_t y, std::span<raster::Rgb> row);

}  // namespace zorva::merge::hdr
