#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "zorva/geom/homography.h"

namespace zorva_test {

// Each of the nine elements within `tol` of the wanted one.
inline void expect_matrix(const zorva::geom::homography::Homography& got, const zorva::geom::homography::Homography& want,
                          double tol) {
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(got.m[i], want.m[i], tol) << "element " << i;
}

}  // namespace zorva_test
