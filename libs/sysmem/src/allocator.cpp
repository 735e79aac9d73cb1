#include "zorva/sysmem/allocator.h"

#include <cstddef>  // defines __GLIBC__ on glibc systems
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zorva::sysmem {

void settle_allocator() {
#if defined(__GLIBC__)
    // A fixed threshold also stops the trim threshold following it: free memory at the top of
    // a heap goes back at the default 128 KiB.
    (void)mallopt(M_MMAP_THRESHOLD, static_cast<int>(MAPPED_BLOCK_BYTES));
#endif
}

}  // namespace zorva::sysmem
