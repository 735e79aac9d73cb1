#pragma once
// A face tile cut out of a raw file's own preview instead of rendered: what to ask of the
// preview, the face's box in it and the tile's size. A preview that is too small, of another
// shape than the photo, or a box that is empty in it gives none, and the tile is rendered.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "zorva/raster/image.h"

namespace zorva::engine::files {
struct PreviewLoader;
}

namespace zorva::engine::face_tiles {

inline constexpr std::uint64_t MOST_TILE_SIDE = 512;
// How far the preview's width over height may be from the photo's, relatively.
inline constexpr double SHAPE_TOLERANCE = 0.02;

struct PreviewCut {
    std::string path;
    std::shared_ptr<const files::PreviewLoader> loader;
    std::uint64_t want = 0;      // the long side asked of the preview
    std::uint64_t min_side = 0;  // a preview whose long side is smaller will not do
    std::array<double, 4> rect{0, 0, 1, 1};  // x0, y0, x1, y1, fractions of the photo as shown
    double aspect = 1.0;  // the photo's width over height
    std::uint64_t size = 0;  // the tile's side (1 … 512)

    // The tile from the file's preview; none when the loader gives none or `cut_from` refuses.
    std::optional<raster::Rgba8Image> cut() const;
    // The square tile: the box cut from `preview`, resized in linear light with the Mitchell
    // filter, alpha 255.
    std::optional<raster::Rgba8Image> cut_from(const raster::Rgba8Image& preview) const;
};

}  // namespace zorva::engine::face_tiles

namespace zorva::engine {
using face_tiles::PreviewCut;
}
