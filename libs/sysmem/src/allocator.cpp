/*
 * Fixes glibc's mmap and trim thresholds through mallopt, which stops their automatic growth; on
 * other systems it does nothing.
 */
#include "zorva/sysmem/allocator.h"

#include <cstddef>  // defines __GLIBC__ on glibc systems
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zorva::sysmem {

void settle_allocator() {
#if defined(__GLIBC__)
    (void)mallopt(M_MMAP_THRESHOLD, static_cast<int>(MAPPED_BLOCK_BYTES));
    (void)mallopt(M_TRIM_THRESHOLD, static_cast<int>(TRIM_BYTES));
#endif
}

}  // namespace zorva::sysmem
