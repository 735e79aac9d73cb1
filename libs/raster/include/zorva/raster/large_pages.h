// Memory for large pixel buffers. Writing a fresh buffer of hundreds of megabytes costs one
// page fault per 4 KiB page, which on a virtual machine dominates a per-pixel pass; these
// buffers are mapped on their own and offered transparent huge pages, so a 24 MP float image
// takes a few hundred faults instead of tens of thousands.
#pragma once

#include <cstddef>

namespace zorva::raster {

// Buffers from this size up take the large-page path.
inline constexpr std::size_t LARGE_BUFFER_BYTES = std::size_t{8} << 20;

// Like ::operator new(bytes): never null, throws std::bad_alloc when the memory cannot be had.
void* allocate_large(std::size_t bytes);
// `bytes` must be the size given to allocate_large.
void deallocate_large(void* p, std::size_t bytes) noexcept;

}  // namespace zorva::raster
