#pragma once
// Log luminance over lanes: one float or a vector of them, the same bits in every lane.

#include "fastmath.h"

namespace zorva::pipeline::local {

template <class V>
inline V log_lum_of(V r, V g, V b) {
    using lanes::splat;
    V y = splat<V>(0.2627f) * r + splat<V>(0.678f) * g + splat<V>(0.0593f) * b;
    y = lanes::select(y > splat<V>(1e-7f), y, splat<V>(1e-7f));  // a NaN takes the floor
    return lanes::log2(y / splat<V>(0.18f));
}

}  // namespace zorva::pipeline::local
