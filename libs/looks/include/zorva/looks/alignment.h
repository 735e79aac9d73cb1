#pragma once
// Registration of the two fit proxies: how well two small images line up (the lens choice of
// the proxies), and the slightly different framing a CR3's embedded JPEG has against the raw
// rendering, found by a small zoom and shift search and resampled away.

#include <array>
#include <optional>
#include <string>

#include "zorva/raster/image.h"

namespace zorva::looks {

// Maps a position p in the preview's W x H frame to q = (offset + 0.5) * (W, H) +
// scale * (p - (W, H) / 2) in the raw rendering's frame (pixel centres at + 0.5).
struct Cr3Framing {
    float scale = 1.0f;
    std::array<float, 2> offset{0.0f, 0.0f};

    // "Cr3Framing {scale: 1.0, offset: [0.0, 0.0]}": each number the shortest text that reads
    // back as the same float, whole numbers with one decimal.
    std::string text() const;

    friend bool operator==(const Cr3Framing&, const Cr3Framing&) = default;
};

// Pearson correlation of the high-passed log luminance of two images, in -1 ... 1; -1 also
// when it cannot tell (other sizes, a side below 3, fewer than 64 finite pairs).
double alignment(const raster::RgbImage& a, const raster::RgbImage& b);

// The framing under which the raw rendering's edges point as the preview's do, accepted only
// when it is clearly better than none on the searched and on held-out edges.
std::optional<Cr3Framing> estimate_cr3_framing(const raster::RgbImage& raw, const raster::RgbImage& preview);

// The image resampled into the preview's framing; pixels with no source are NaN.
raster::RgbImage align_cr3_framing(const raster::RgbImage& image, const Cr3Framing& framing);

}  // namespace zorva::looks
