#include "zorva/sysmem/release.h"

#include "zorva/base/large_pages.h"

#include <cstddef>  // defines __GLIBC__ on glibc systems
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zorva::sysmem {

void release_free_memory() {
    // The large buffers kept for reuse are mapped on their own, outside the allocator's arenas.
    base::release_large_buffers();
    release_free_heap();
}

void release_free_heap() {
#if defined(__GLIBC__)
    // Trims every arena, also the free pages in the middle of a heap, not only its top.
    (void)malloc_trim(0);
#endif
}

}  // namespace zorva::sysmem
