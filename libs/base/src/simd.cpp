/*
 * Picks a vector level of 16, 8 or 4 from the processor's features, once per process. A level
 * needs its whole feature set: AVX-512F without AVX-512VL falls through to the next test.
 */
#include "zorva/base/simd.h"

namespace zorva::base {

int simd_level() noexcept {
    static const int level = [] {
#if defined(__x86_64__) && defined(__GNUC__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
            return 16;
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2")) return 8;
#endif
        return 4;
    }();
    return level;
}

}  // namespace zorva::base
