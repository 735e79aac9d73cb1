#pragma once
// Handing freed memory back to the operating system.

namespace zorva::sysmem {

// Asks the system allocator to return the free memory of all its arenas to the operating
// system, and unmaps the large buffers kept for reuse. What it gives back is not reported.
void release_free_memory();

// Only the allocator's part: the free pages of all its arenas, also those in the middle of a
// heap, go back to the operating system.
void release_free_heap();

}  // namespace zorva::sysmem
