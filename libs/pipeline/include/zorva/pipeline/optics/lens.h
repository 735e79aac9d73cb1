#pragma once
// Camera-embedded and lens-database lens models: a global radial-plus-tangential warp, a
// radial vignetting gain and up to three per-channel warp stages, evaluated at a point of
// a W × H picture, and turned along with the picture by an EXIF orientation.
//
// A model keeps its centre as fractions of W and H and its radius as a fraction of
// max(W, H), so one model serves every resolution of the same picture.

#include <cstddef>

#include "zorva/develop/settings/embedded_lens.h"
#include "zorva/geom/orientation.h"
#include "zorva/geom/real.h"

namespace zorva::pipeline::optics {

using develop::settings::EmbeddedLens;
using develop::settings::EmbeddedVignette;
using develop::settings::EmbeddedWarp;
using develop::settings::EmbeddedWarpStage;
using geom::real::Interval;

// A point whose coordinates are doubles or intervals.
template <class T>
struct Xy {
    T x;
    T y;
};

// The global warp's source point for channel 0 (red), 1 (green) or 2 (blue).
template <geom::real::Real T>
Xy<T> embedded_warp_real(const EmbeddedWarp& warp, std::size_t channel, T x, T y, double w, double h);

// One per-channel stage's mapping. A reciprocal stage whose polynomial is 0 at the point
// gives a non-finite point (an empty interval).
template <geom::real::Real T>
Xy<T> embedded_stage_real(const EmbeddedWarpStage& stage, std::size_t channel, T x, T y, double w, double h);

// The factor that undoes the lens's light falloff at a point.
double embedded_vignette_gain(const EmbeddedVignette& vignette, double x, double y, double w, double h);

// The model for the picture that `orientation` makes out of a w × h picture.
EmbeddedLens reorient_lens(const EmbeddedLens& lens, geom::Orientation orientation, double w, double h);

extern template Xy<double> embedded_warp_real(const EmbeddedWarp&, std::size_t, double, double, double, double);
extern template Xy<Interval> embedded_warp_real(const EmbeddedWarp&, std::size_t, Interval, Interval, double, double);
extern template Xy<double> embedded_stage_real(const EmbeddedWarpStage&, std::size_t, double, double, double, double);
extern template Xy<Interval> embedded_stage_real(const EmbeddedWarpStage&, std::size_t, Interval, Interval, double,
                                                 double);

}  // namespace zorva::pipeline::optics
