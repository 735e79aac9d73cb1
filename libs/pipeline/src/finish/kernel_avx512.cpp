// The finish kernel's 16-lane rows. This file alone is built for AVX-512 (see CMakeLists.txt)
// and is only called where the processor has it.
#include "finish/kernel_rows.h"

namespace zorva::pipeline::finish::detail {

#if defined(__x86_64__) && defined(__AVX512F__)
[[gnu::flatten]] void row16(const Kernel& k, std::size_t y, void* out, RowKind kind) { row<lanes::F16>(k, y, out, kind); }
#elif defined(__x86_64__)
// An unoptimised build keeps this file on plain x86-64 and marks the one function.
[[gnu::target("avx512f,avx512bw,avx512dq,avx512vl"), gnu::flatten]] void row16(const Kernel& k, std::size_t y, void* out,
                                                                              RowKind kind) {
    row<lanes::F16>(k, y, out, kind);
}
#endif

}  // namespace zorva::pipeline::finish::detail
