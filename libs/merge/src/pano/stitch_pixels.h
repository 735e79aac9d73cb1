#pragma once
// The stitch driver's per-pixel steps: the seam map, a tile's log colour and seam mask for
// the blender, and the composed output.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zorva/merge/pano/blend.h"
#include "zorva/merge/pano/tile.h"

namespace zorva::merge::pano {

inline constexpr std::uint16_t NO_OWNER = 0xFFFF;

// Which frame's tent weight is highest at each pixel of the pw × ph canvas, the lower index
// winning ties; NO_OWNER where no tile reaches.
struct SeamMap {
    std::vector<std::uint16_t> owner;
    std::size_t width = 0;
};
SeamMap seam_map(std::span<const std::optional<Tile>> tiles, std::size_t pw, std::size_t ph);

// ln(max(value × gain, 1e-6)) where the tile's weight is above 0 (NaN as 1e-6), 0 elsewhere,
// in the tile's own pixel memory, which the image takes over; and 1 where frame `index` owns
// the canvas pixel. The tile keeps its weights.
struct LogTile {
    blend::Buf image;
    blend::Buf seam;
};
LogTile log_tile(Tile& tile, float gain, const SeamMap& seams, std::uint16_t index);

// exp of the blended canvas on the W × H output wherever some frame owns the pixel, with
// coverage 1 there; 0 in both elsewhere.
struct Composed {
    raster::RgbImage image;
    raster::Plane coverage;
};
Composed compose(const blend::Buf& canvas, const SeamMap& seams, std::size_t width, std::size_t height);

}  // namespace zorva::merge::pano
