#include "zorva/sysmem/release.h"

#include <cstddef>  // defines __GLIBC__ on glibc systems
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zorva::sysmem {

void release_free_memory() {
#if defined(__GLIBC__)
    // Trims every arena, also the free pages in the middle of a heap, not only its top.
    (void)malloc_trim(0);
#endif
}

}  // namespace zorva::sysmem
