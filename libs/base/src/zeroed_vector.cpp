/*
 * Makes the system back a large block with memory early, by writing one zero byte every 4096 bytes
 * in parallel pieces. Those bytes lose their content, so it suits blocks that are still zero.
 */
#include "zorva/base/zeroed_vector.h"

#include <algorithm>

#include "zorva/base/parallel.h"

namespace zorva::base {

void touch_pages_in_parallel(void* p, std::size_t bytes) {
    if (!p || bytes < PARALLEL_TOUCH_BYTES) return;
    constexpr std::size_t PAGE = 4096, PIECE = std::size_t{512} << 10;
    auto* bytes_at = static_cast<unsigned char*>(p);
    (void)par_for((bytes + PIECE - 1) / PIECE, [&](std::size_t k) {
        const std::size_t end = std::min(bytes, (k + 1) * PIECE);
        // volatile keeps the compiler from dropping the writes.
        for (std::size_t at = k * PIECE; at < end; at += PAGE) static_cast<volatile unsigned char*>(bytes_at)[at] = 0;
    });
}

}  // namespace zorva::base
