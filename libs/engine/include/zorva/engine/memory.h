#pragma once
// Handing freed memory back to the operating system: the program installs the allocator's
// call at start-up, and the engine calls it when its caches have let go of their memory.

namespace zorva::engine::memory {

// The first function installed is kept; later calls change nothing.
void set_release_hook(void (*hook)());

// Calls the installed function; nothing when none is installed.
void release();

}  // namespace zorva::engine::memory
