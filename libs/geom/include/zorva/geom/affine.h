#pragma once
// The 2-D affine map [a b c d e f]: (x, y) goes to (a x + c y + e, b x + d y + f).

#include <optional>

#include "zorva/geom/point.h"

namespace zorva::geom {

struct Affine {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double e = 0;
    double f = 0;

    Point apply(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }

    // None when the map is singular (|det| < 1e-300) or anything is not finite.
    std::optional<Affine> inverse() const;

    // Turns by `angle` radians about (cx, cy); with y downwards a positive angle is
    // clockwise on screen.
    static Affine rotate_about(double angle, double cx, double cy);

    friend bool operator==(const Affine&, const Affine&) = default;
};

}  // namespace zorva::geom
