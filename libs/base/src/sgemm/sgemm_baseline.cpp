// The product for any x86-64 processor.
#include "sgemm/builds.h"
#include "sgemm/product.h"

namespace zorva::base::sgemm_detail {

bool product_baseline(float alpha, const MatrixView& a, const MatrixView& b, float beta, const MatrixOut& c) {
    return product_body(alpha, a, b, beta, c);
}

}  // namespace zorva::base::sgemm_detail
