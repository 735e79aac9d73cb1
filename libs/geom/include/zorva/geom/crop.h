#pragma once
// A crop: an axis-aligned rectangle (0..1 of the oriented picture) in a frame turned by
// a straighten angle (degrees, clockwise on screen) about the picture's centre.
//
// W and H are the shown picture's size in pixels. A crop-frame pixel p shows the picture
// point M(p), M being the rotation by -angle about (W/2, H/2). None of these fail:
// degenerate crops give defined results.

#include <optional>
#include <string>

#include "zorva/geom/affine.h"
#include "zorva/geom/point.h"

namespace zorva::geom::crop {

struct CropGeometry {
    Rect rect{0, 0, 1, 1};
    double angle = 0;

    // Every corner, mapped into the picture, lies within it give or take a millionth of
    // its size. A NaN anywhere is outside.
    bool is_within_image(double W, double H) const;

    // Output raster pixels (ow x oh) to picture pixels; output (0, 0) is the crop's
    // top-left corner.
    Affine output_to_source(double W, double H, double ow, double oh) const;

    // Itself when inside; else moved towards the centre, else shrunk about the centre,
    // else the fitted crop of its aspect.
    CropGeometry constrained(double W, double H) const;

    // Adjusted to a new angle: a fitted crop stays fitted, a crop that still fits is
    // kept, otherwise it shrinks about its centre (never below 2 % of the shorter side)
    // or falls back to the fitted crop.
    CropGeometry with_angle(double new_angle, double W, double H) const;

    friend bool operator==(const CropGeometry&, const CropGeometry&) = default;
};

// The largest centred crop of `aspect` (pixel width over height; W/H when none or not
// usable) whose turned frame fits the picture at `angle`; never larger than the base size.
CropGeometry crop_fit_angle(std::optional<double> aspect, double W, double H, double angle);

constexpr auto json_record(std::type_identity<CropGeometry>) {
    return json::record("CropGeometry", json::field("rect", &CropGeometry::rect).required(),
                        json::field("angle", &CropGeometry::angle).required());
}

// "CropGeometry { rect: Rect { … }, angle: 0.0 }"
std::string debug_text(const CropGeometry& c);

}  // namespace zorva::geom::crop
