#pragma once
// The 3 × 3 products the panorama cameras are chained and turned with.

#include "zorva/merge/linalg.h"

namespace zorva::merge::pano {

inline linalg::Mat3 mul3(const linalg::Mat3& a, const linalg::Mat3& b) {
    linalg::Mat3 c{};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) c[r][k] = a[r][0] * b[0][k] + a[r][1] * b[1][k] + a[r][2] * b[2][k];
    return c;
}

inline double dot3(const linalg::Vec3& a, const linalg::Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace zorva::merge::pano
