// The eight EXIF orientations by their fixed ordinals.
//
// The Orientation type itself belongs to zorva_geom; zorva_raster does not depend on it.
// Image::oriented accepts any enumeration whose values are these ordinals (0 = Normal ...
// 7 = Rotate270), so geom's Orientation can be passed directly; this local enumeration serves
// callers (and tests) that do not use geom.
#pragma once

#include <cstdint>

namespace zorva::raster {

enum class Orientation : std::uint8_t {
    Normal = 0,
    FlipH = 1,
    Rotate180 = 2,
    FlipV = 3,
    Transpose = 4,
    Rotate90 = 5,
    Transverse = 6,
    Rotate270 = 7,
};

}  // namespace zorva::raster
