// The finish kernel's 8-lane rows. This file alone is built for AVX2 (see CMakeLists.txt) and
// is only called where the processor has it.
#include "finish/kernel_rows.h"

namespace zorva::pipeline::finish::detail {

#if defined(__x86_64__) && defined(__AVX2__)
[[gnu::flatten]] void row8(const Kernel& k, std::size_t y, void* out, RowKind kind) { row<lanes::F8>(k, y, out, kind); }
#elif defined(__x86_64__)
// An unoptimised build keeps this file on plain x86-64 and marks the one function.
[[gnu::target("avx2"), gnu::flatten]] void row8(const Kernel& k, std::size_t y, void* out, RowKind kind) {
    row<lanes::F8>(k, y, out, kind);
}
#endif

}  // namespace zorva::pipeline::finish::detail
