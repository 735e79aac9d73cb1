#pragma once
// Memory a buffer no longer needs, given back while the buffer lives on.

#include <cstddef>

namespace zorva::base {

// Gives the whole 4 KiB pages inside [p, p + bytes) back to the system, the memory staying
// mapped: they read as zero when next touched. For the end of a buffer nothing reads any more
// (a picture whose samples moved to its front); large_buffer_use still counts the buffer whole.
void discard_pages(void* p, std::size_t bytes) noexcept;

}  // namespace zorva::base
