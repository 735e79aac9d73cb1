#pragma once
// One drag of a crop handle turned into a new crop. A pure function of its inputs: given
// the crop and pointer position at the start of the drag, the result depends only on the
// total pointer offset. The result stays inside the straightened picture, a dragged side
// never goes below 2 % of the picture's shorter side, and a drag that cannot be followed
// fully is followed as far as the limits allow.

#include <cstdint>
#include <optional>
#include <string_view>

#include "zorva/geom/crop.h"
#include "zorva/geom/point.h"

namespace zorva::geom::crop_drag {

// The nine grips: 0..3 corners, 4..7 edges, 8 the whole box.
enum class CropHandle : std::uint8_t {
    TopLeft = 0,
    TopRight = 1,
    BottomRight = 2,
    BottomLeft = 3,
    Top = 4,
    Right = 5,
    Bottom = 6,
    Left = 7,
    Move = 8,
};

// "topLeft", "topRight", …, "move".
std::string_view name(CropHandle h);
// The handle of exactly that name (case and length), else none.
std::optional<CropHandle> from_name(std::string_view text);

// `from` and `to` in 0..1 coordinates of the shown W x H picture. With `keep_ratio` the
// crop keeps the pixel aspect `ratio` (clamped to 0.05..20). Unusable input gives back
// `start` unchanged; the angle is always the start crop's.
crop::CropGeometry drag_crop(const crop::CropGeometry& start, CropHandle handle, bool keep_ratio, Point from, Point to,
                             double W, double H, double ratio);

}  // namespace zorva::geom::crop_drag
