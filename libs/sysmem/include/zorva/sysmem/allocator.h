#pragma once
// The system allocator's settings, made once as the process starts.

#include <cstddef>

namespace zorva::sysmem {

// The size from which the system allocator maps a block on its own: the large-buffer size.
inline constexpr std::size_t MAPPED_BLOCK_BYTES = std::size_t{2} << 20;

// Holds the C library's mmap threshold at MAPPED_BLOCK_BYTES. Left to itself it rises to the
// size of every mapped block freed (up to 32 MiB), so that after the first picture-sized
// vector goes, the blocks of a few MiB a develop makes on each thread come from the arenas and
// stay there when freed: about 20 MiB on top of a 24 MP export's peak. Called first in main,
// before any thread starts; nothing elsewhere.
void settle_allocator();

}  // namespace zorva::sysmem
