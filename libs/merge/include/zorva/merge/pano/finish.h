#pragma once
// Finishing a blended panorama: the boundary warp that pulls a ragged covered outline out
// towards the image borders, the edge fill that lays colour continued from the fully covered
// area under the empty and partly covered border, and the automatic crop, the largest fully
// covered rectangle. The panorama is linear RGB; the coverage one float per pixel, covered at
// 0.5 or more for the warp and fully covered at 0.999 or more for the fill and the crop.
//
// A panorama and coverage of different sizes throw std::logic_error; a failed allocation
// throws std::bad_alloc.

#include <cstddef>
#include <optional>
#include <vector>

#include "zorva/raster/image.h"

namespace zorva::merge::pano::finish {

// Columns: each column (a line of height pixels) is stretched vertically. Rows: each row
// horizontally.
enum class Axis { Columns, Rows };

// The covered span [start, end) of every line, in pixels along the line.
struct Extents {
    std::vector<double> start;
    std::vector<double> end;
};

struct Stretched {
    raster::RgbImage panorama;
    raster::Plane coverage;
};

// The covered span of every line along the axis: lines without a covered pixel take the
// extents of their covered neighbours (interpolated between two, copied beyond the last), then
// both arrays are smoothed by a centred moving average of radius max(lines / 40, 1), cut at
// the ends. Nothing when fewer than two lines hold a covered pixel.
std::optional<Extents> edges(const raster::Plane& coverage, Axis axis);

// Every line resampled so that strength 1 maps the whole line onto its covered span and
// smaller strengths blend linearly with the unchanged position; the coverage is resampled
// alike. Copies of the inputs when edges() finds nothing.
Stretched stretch(const raster::RgbImage& panorama, const raster::Plane& coverage, Axis axis, double strength);

// Columns, then rows, with the strength capped at 1; copies of the inputs at strength 0 or
// below.
Stretched boundary_warp(const raster::RgbImage& panorama, const raster::Plane& coverage, double strength);

// The panorama with every pixel below full coverage given colour spread from the fully
// covered pixels (a push-pull fill of the logarithms, samples floored at 1e-6) under its own:
// v + (1 - c) exp(fill) at coverage c, or (1 - c) exp(fill) at 0.001 or less.
raster::RgbImage fill_edges(const raster::RgbImage& panorama, const raster::Plane& coverage);

struct CropRect {
    std::size_t x = 0;
    std::size_t y = 0;
    std::size_t width = 0;
    std::size_t height = 0;
    friend bool operator==(const CropRect&, const CropRect&) = default;
};

// The largest rectangle of fully covered blocks, in pixels. Blocks are g x g pixels with
// g = max(ceil(max(W, H) / 1500), 1); a block counts when none of its values is below 0.999
// (NaN does not spoil it). Among equal areas the first found wins: the one whose bottom comes
// first, then the one of the smaller right edge, then the taller. Nothing when no block counts.
std::optional<CropRect> auto_crop(const raster::Plane& coverage);

}  // namespace zorva::merge::pano::finish
