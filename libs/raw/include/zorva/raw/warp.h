// Opcode list 3 on the demosaiced image, and the rectilinear lens warps.
//
// The warps map every output pixel back to a source position (inverse mapping) in lens
// coordinates: centre (cx * (W - 1), cy * (H - 1)) in pixels, normalised by the distance to
// the farthest corner pixel centre. Channel c uses coefficient set min(c, sets - 1). Source
// positions outside the image take the edge pixels.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "zorva/raster/image.h"
#include "zorva/raw/opcode.h"

namespace zorva::raw::opcodes {

// Applies list 3 in order to the image (linear camera RGB of the active area), in place: the
// rectilinear warps here, the per-pixel opcodes through apply_list with scale 1 and no CFA.
// WarpFisheye, TrimBounds and Other do nothing; an optional WarpRectilinear2 replaces the
// warp that directly follows it (see applied_ops).
void apply_list3(std::span<const Opcode> list, raster::Image<raster::Rgb>& image);

// A new image of the same size: the source under a WarpRectilinear (sets of kr0..kr3, kt0, kt1).
raster::Image<raster::Rgb> warp_rectilinear(const raster::Image<raster::Rgb>& source,
                                            std::span<const std::array<double, 6>> sets, double cx, double cy);

// A new image of the same size: the source under a WarpRectilinear2; an unchanged copy when
// there is no coefficient set.
raster::Image<raster::Rgb> warp_rectilinear2(const raster::Image<raster::Rgb>& source,
                                             std::span<const std::array<double, 19>> sets, double cx, double cy,
                                             bool reciprocal);

// The radial factor of one WarpRectilinear2 set at radius r (limited to the set's valid
// radii), or its reciprocal; nothing when the result is not finite.
std::optional<double> wr2_factor(const std::array<double, 19>& set, double r, bool reciprocal) noexcept;

}  // namespace zorva::raw::opcodes
