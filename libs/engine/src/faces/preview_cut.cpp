// A face tile cut out of a file's own preview: the checks that the preview shows what a render
// would, then crop, resize in linear light and back to sRGB.
#include "zorva/engine/faces/preview_cut.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zorva/engine/files/hooks.h"
#include "zorva/raster/resample.h"

namespace zorva::engine::face_tiles {

std::optional<raster::Rgba8Image> PreviewCut::cut() const {
    if (!loader || !loader->call) return std::nullopt;
    auto preview = loader->call(path, want);
    if (!preview) return std::nullopt;
    return cut_from(*preview);
}

std::optional<raster::Rgba8Image> PreviewCut::cut_from(const raster::Rgba8Image& preview) const {
    const std::size_t W = preview.width(), H = preview.height();
    if (W == 0 || H == 0 || std::max(W, H) < min_side) return std::nullopt;
    // H is known to be non-zero here, so the division is valid and stops W * H from wrapping
    // before it is compared with the pixel count.
    if (W > std::numeric_limits<std::size_t>::max() / H || preview.pixels().size() != W * H) return std::nullopt;
    if (!std::isfinite(aspect) || !(aspect > 0)) return std::nullopt;
    const double shape = static_cast<double>(W) / static_cast<double>(H);
    // The difference is measured relative to aspect: for an aspect of 1.5, a 1600 by 1200 preview
    // has shape 1.333 and differs by 0.111.
    if (std::abs(shape - aspect) / aspect > SHAPE_TOLERANCE) return std::nullopt;
    for (const double v : rect)
        if (!std::isfinite(v)) return std::nullopt;

    // Rounds to the nearest pixel edge and never past the side: 0.25 of 1001 pixels is 250.25, so
    // edge 250.
    const auto at = [](double fraction, std::size_t side) {
        return static_cast<std::size_t>(std::round(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(side)));
    };
    const std::size_t px0 = at(rect[0], W), py0 = at(rect[1], H), px1 = at(rect[2], W), py1 = at(rect[3], H);
    // Rounding can collapse a thin rect to nothing, and a reversed one would wrap the unsigned
    // widths below.
    if (!(px0 < px1) || !(py0 < py1)) return std::nullopt;

    // A size of 0 becomes 1, and the tile is square whatever the crop's shape.
    const auto side = static_cast<std::size_t>(std::clamp<std::uint64_t>(size, 1, MOST_TILE_SIDE));
    const raster::RgbImage linear = preview.crop(px0, py0, px1 - px0, py1 - py0).to_linear();
    return raster::resize(linear, side, side, raster::ResampleFilter::Mitchell).to_srgb8();
}

}  // namespace zorva::engine::face_tiles
