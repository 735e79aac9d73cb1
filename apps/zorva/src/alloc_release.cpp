/*
 * Passes the release request straight to the sysmem library, adding nothing.
 */
#include "zorva/app/alloc_release.h"

#include "zorva/sysmem/release.h"

namespace zorva::app::alloc_release {

void release() { zorva::sysmem::release_free_memory(); }

}  // namespace zorva::app::alloc_release
