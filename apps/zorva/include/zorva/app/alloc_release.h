#pragma once
// The memory-release hook the program gives the engine at start-up.

namespace zorva::app::alloc_release {

// Hands the allocator's free memory back to the operating system.
void release();

}  // namespace zorva::app::alloc_release
