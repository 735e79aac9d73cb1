#pragma once
// The two builds of the product (sgemm_baseline.cpp, sgemm_avx2.cpp), checked and dispatched by sgemm.cpp.

#include "zorva/base/sgemm.h"

namespace zorva::base::sgemm_detail {

// False when the product's working memory could not be had.
bool product_baseline(float alpha, const MatrixView& a, const MatrixView& b, float beta, const MatrixOut& c);
bool product_avx2(float alpha, const MatrixView& a, const MatrixView& b, float beta, const MatrixOut& c);

}  // namespace zorva::base::sgemm_detail
