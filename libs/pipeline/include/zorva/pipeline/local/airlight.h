#pragma once
// The dehaze airlight: the brightness of the haze, the 99.5th percentile of a blurred dark
// channel (the per-pixel minimum of R, G and B), at least 0.05. The prepare stage takes it
// from the dark plane of the render; a windowed render takes the whole frame's, estimated on
// a small proxy of the frame, so that a zoomed view dehazes exactly like the whole picture.

#include <cstdint>
#include <vector>

#include "zorva/develop/document.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline {
struct SourceInfo;
}

namespace zorva::pipeline::local {

using develop::settings::DevelopSettings;

// min(R, G, B); a NaN channel gives way to the others.
float dark_of(const raster::Rgb& c);
// The dark channel of every pixel.
raster::Plane dark_plane(const raster::RgbImage& image);

// Every seventh value of a plane in row-major order, starting with the first.
std::vector<float> airlight_samples(const raster::Plane& plane);

// The k-th smallest sample in IEEE total order, k = min(n − 1, trunc(n·0.995)) (the product
// in f32), at least 0.05; a NaN there gives 0.05 and no samples give 1.0. Reorders them.
float airlight_of(std::vector<float> samples);

// The whole output frame's airlight from a w × h proxy of it (w, h ≥ 1): the proxy is
// resampled once per (source content, frame, size) and kept among the 4 most recent; white
// balance, the dark channel and its blur are applied to a copy on every call.
float frame_airlight(const raster::RgbImage& source, const SourceInfo& info, const DevelopSettings& settings,
                     const geometry::Frame& frame, std::uint32_t w, std::uint32_t h);

// How many proxies have been resampled rather than found (for tests).
std::uint64_t frame_proxy_samples();

}  // namespace zorva::pipeline::local
