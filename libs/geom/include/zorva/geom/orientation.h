#pragma once
// How stored pixels must be mirrored and turned to show a photo upright: the eight
// values of the EXIF Orientation tag. Each is an optional left-right mirror followed by
// quarter turns clockwise. The ordinals are fixed (EXIF value = ordinal + 1) and are the
// ones raster::Image::oriented takes, so an Orientation can be passed to it directly.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "zorva/geom/point.h"

namespace zorva::geom {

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

constexpr auto json_enum(std::type_identity<Orientation>) {
    return std::array{json::name(Orientation::Normal, "Normal"),       json::name(Orientation::FlipH, "FlipH"),
                      json::name(Orientation::Rotate180, "Rotate180"), json::name(Orientation::FlipV, "FlipV"),
                      json::name(Orientation::Transpose, "Transpose"), json::name(Orientation::Rotate90, "Rotate90"),
                      json::name(Orientation::Transverse, "Transverse"),
                      json::name(Orientation::Rotate270, "Rotate270")};
}

// The name, which is also the diagnostic text form.
std::string_view name(Orientation o);

// The EXIF tag value 1..8, and back (none for any other number).
constexpr unsigned exif_value(Orientation o) { return static_cast<unsigned>(o) + 1; }
std::optional<Orientation> from_exif_value(unsigned value);

// True for the four values that show a W x H photo as H x W.
constexpr bool exchanges_width_height(Orientation o) { return static_cast<unsigned>(o) >= 4; }

// One quarter turn clockwise / counter-clockwise more; the mirror stays.
Orientation turned_cw(Orientation o);
Orientation turned_ccw(Orientation o);

// A rectangle in 0..1 coordinates of the stored image to 0..1 coordinates of the upright
// image, with x0 <= x1 and y0 <= y1.
Rect map_norm_rect(Orientation o, const Rect& r);

}  // namespace zorva::geom
