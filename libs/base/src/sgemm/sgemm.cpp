/*
 * Checks the shapes and storage of a single-precision matrix product, then hands it to the AVX2 or
 * the baseline build of the same code. The extents are checked here because the builds map the raw
 * pointers without checks of their own. Failures come back as a shape or a memory fault, and no
 * exception leaves.
 */
#include "zorva/base/sgemm.h"

#include "sgemm/builds.h"

namespace zorva::base {

namespace {

// The last value a view reads lies within its values (sizes overflow-checked).
bool fits(std::size_t size, std::size_t rows, std::size_t cols, std::size_t stride) {
    if (rows == 0 || cols == 0) return true;
    if (stride < cols) return false;
    // The last row needs only its columns, not a full stride: 3 rows of 4 with stride 5 need 2 * 5
    // + 4 = 14 values, not 15.
    std::size_t last = 0;
    return !__builtin_mul_overflow(rows - 1, stride, &last) && !__builtin_add_overflow(last, cols, &last) &&
           last <= size;
}

}  // namespace

bool sgemm_avx2_available() noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return avx2;
#else
    return false;
#endif
}

std::expected<void, SgemmFault> sgemm(float alpha, const MatrixView& a, const MatrixView& b, float beta,
                                      const MatrixOut& c, SgemmBuild build) noexcept {
    const bool ta = a.transpose == Transpose::yes, tb = b.transpose == Transpose::yes;
    const std::size_t m = ta ? a.cols : a.rows, k = ta ? a.rows : a.cols;
    const std::size_t kb = tb ? b.cols : b.rows, n = tb ? b.rows : b.cols;
    if (k != kb || c.rows != m || c.cols != n || !fits(a.data.size(), a.rows, a.cols, a.stride) ||
        !fits(b.data.size(), b.rows, b.cols, b.stride) || !fits(c.data.size(), c.rows, c.cols, c.stride))
        return std::unexpected(SgemmFault::shape);
    // An explicit request for avx2 also becomes baseline where the processor lacks it.
    if (!sgemm_avx2_available()) build = SgemmBuild::baseline;
    if (build == SgemmBuild::chosen) build = SgemmBuild::avx2;
    bool done = false;
    // The function is noexcept, so an exception escaping here would end the process.
    try {
        done = build == SgemmBuild::avx2 ? sgemm_detail::product_avx2(alpha, a, b, beta, c)
                                         : sgemm_detail::product_baseline(alpha, a, b, beta, c);
    } catch (...) {
        done = false;
    }
    // c may already be scaled by beta when this is returned.
    if (!done) return std::unexpected(SgemmFault::memory);
    return {};
}

}  // namespace zorva::base
