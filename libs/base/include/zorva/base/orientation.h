#pragma once
// How stored pixels must be mirrored and turned to show a photo upright: the eight values of
// the EXIF Orientation tag, as the one type every library passes around. Each is an optional
// left-right mirror followed by quarter turns clockwise. The ordinals are fixed: EXIF value =
// ordinal + 1. Files carry the EXIF number; it is converted where a reader meets it.

#include <cstdint>
#include <optional>

namespace zorva::base {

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

// The EXIF tag value 1..8, and back (none for any other number).
constexpr unsigned exif_value(Orientation o) { return static_cast<unsigned>(o) + 1; }
constexpr std::optional<Orientation> from_exif_value(unsigned value) {
    if (value < 1 || value > 8) return std::nullopt;
    return static_cast<Orientation>(value - 1);
}

// True for the four values that show a W x H photo as H x W.
constexpr bool exchanges_width_height(Orientation o) { return static_cast<unsigned>(o) >= 4; }

}  // namespace zorva::base
