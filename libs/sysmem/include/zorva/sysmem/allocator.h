#pragma once
// The system allocator's settings, made once as the process starts.

#include <cstddef>

namespace zorva::sysmem {

// The size from which the system allocator maps a block on its own (the most the C library
// raises it to by itself), and the free memory at the top of a heap it gives back from.
inline constexpr std::size_t MAPPED_BLOCK_BYTES = std::size_t{32} << 20;
inline constexpr std::size_t TRIM_BYTES = std::size_t{128} << 10;

// Holds the C library's thresholds at those sizes. Left to itself it raises both with every
// mapped block freed, the trim threshold to twice the block: after the first picture-sized
// vectors go, the blocks of a few MiB a develop makes on each thread stay in the heaps when
// freed, about 20 MiB on top of a 24 MP export's peak. Called first in main, before any
// thread starts; nothing elsewhere.
void settle_allocator();

}  // namespace zorva::sysmem
