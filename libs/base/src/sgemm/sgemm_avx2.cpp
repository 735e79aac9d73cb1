// The product for processors with AVX2 and FMA. This file alone is built with those
// instructions (see CMakeLists.txt) and is only called where the processor has them. Eigen's
// templates live in a namespace of their own here: shared inline copies built for AVX2 would
// otherwise be free to stand in for the baseline build's.
#define Eigen ZorvaEigenAvx2
#include "sgemm/builds.h"
#include "sgemm/product.h"

namespace zorva::base::sgemm_detail {

bool product_avx2(float alpha, const MatrixView& a, const MatrixView& b, float beta, const MatrixOut& c) {
#if defined(__AVX2__) && defined(__FMA__)
    return product_body(alpha, a, b, beta, c);
#else
    // A build without the flags (an unoptimised one) has only the baseline.
    return product_baseline(alpha, a, b, beta, c);
#endif
}

}  // namespace zorva::base::sgemm_detail
