#pragma once
// A crop: an axis-aligned rectangle (0..1 of the oriented picture) in a frame turned by
// a straighten angle (degrees, clockwise on screen) about the picture's centre.

#include "zorva/geom/point.h"

namespace zorva::geom::crop {

struct CropGeometry {
    Rect rect{0, 0, 1, 1};
    double angle = 0;
    friend bool operator==(const CropGeometry&, const CropGeometry&) = default;
};

constexpr auto json_record(std::type_identity<CropGeometry>) {
    return json::record("CropGeometry", json::field("rect", &CropGeometry::rect).required(),
                        json::field("angle", &CropGeometry::angle).required());
}

}  // namespace zorva::geom::crop
