#pragma once
// The orientation (base::Orientation, the EXIF Orientation tag's eight values) with its
// stored names and the geometry of turning: composition and mapping rectangles.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "zorva/base/orientation.h"
#include "zorva/geom/point.h"

namespace zorva::base {

// The stored names, found by the record layer beside the type.
constexpr auto json_enum(std::type_identity<Orientation>) {
    return std::array{json::name(Orientation::Normal, "Normal"),       json::name(Orientation::FlipH, "FlipH"),
                      json::name(Orientation::Rotate180, "Rotate180"), json::name(Orientation::FlipV, "FlipV"),
                      json::name(Orientation::Transpose, "Transpose"), json::name(Orientation::Rotate90, "Rotate90"),
                      json::name(Orientation::Transverse, "Transverse"),
                      json::name(Orientation::Rotate270, "Rotate270")};
}

}  // namespace zorva::base

namespace zorva::geom {

using base::exchanges_width_height;
using base::exif_value;
using base::from_exif_value;
using base::Orientation;

// The name, which is also the diagnostic text form.
std::string_view name(Orientation o);

// One quarter turn clockwise / counter-clockwise more; the mirror stays.
Orientation turned_cw(Orientation o);
Orientation turned_ccw(Orientation o);

// The orientation that undoes `o`: a quarter turn one way (Rotate90) and the other
// (Rotate270) undo each other; mirrors, the half turn and the two diagonal flips undo
// themselves.
Orientation inverse(Orientation o);

// A rectangle in 0..1 coordinates of the stored image to 0..1 coordinates of the upright
// image, with x0 <= x1 and y0 <= y1.
Rect map_norm_rect(Orientation o, const Rect& r);

}  // namespace zorva::geom
