// Colour temperature and tint.
//
// Temperature in kelvin, tint as a signed CIE 1960 uv distance from the Planckian locus
// scaled by 3000 (positive = larger v = green side). Pure functions; nothing is tabled.
#pragma once

#include "zorva/color/matrix.h"

namespace zorva::color {

struct Uv {
    double u = 0;
    double v = 0;
};

struct TempTint {
    double temp = 0;  // kelvin
    double tint = 0;
};

// CIE 1960 uv of an xy chromaticity and back.
Uv xy_to_uv(Xy xy) noexcept;
Xy uv_to_xy(Uv uv) noexcept;

// Planckian locus (Kim et al. cubic) in CIE 1960 uv; T below 1000 K (or NaN) counts as 1000 K;
// outside 1667..25000 K the locus is extended linearly in mired.
Uv locus_uv(double temperature) noexcept;

// Unit normal of the locus at a temperature, pointing to larger v ((0, 0) where the locus is
// flat because both neighbours clamp to 1000 K).
Uv locus_normal(double temperature) noexcept;

Xy temp_tint_to_xy(double temperature, double tint) noexcept;

// Coarse search over mired 20..1000 step 5, then 60 golden-section iterations. The result
// temperature lies in 1000..50000 K.
TempTint xy_to_temp_tint(Xy xy) noexcept;

// In the space's linear RGB: from_xyz * bradford(white, space.white) * to_xyz.
Mat3 wb_matrix(const RgbSpace& space, Xy white) noexcept;

}  // namespace zorva::color
