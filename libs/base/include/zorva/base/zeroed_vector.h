#pragma once
// n zeros in a plain vector (for a type that cannot take ScratchVec's allocator), its pages
// offered huge pages and first touched from the worker pool, so that the system's zeroing of
// fresh memory runs on many threads, before the one thread that fills the vector with zeros
// finds them in place. A 144 MB picture so takes a fault per 2 MiB instead of 35,000 small ones,
// and not on one thread.

#include <cstddef>
#include <vector>

#include "zorva/base/large_pages.h"

namespace zorva::base {

// Below this a range is left to the thread that fills it.
inline constexpr std::size_t PARALLEL_TOUCH_BYTES = std::size_t{1} << 20;

// Writes a zero byte into every 4 KiB page of the range, pages in parallel (nothing for a range
// under PARALLEL_TOUCH_BYTES).
void touch_pages_in_parallel(void* p, std::size_t bytes);

template <class T>
std::vector<T> zeroed_vector(std::size_t n) {
    std::vector<T> v;
    v.reserve(n);
    advise_huge_pages(v.data(), n * sizeof(T));
    touch_pages_in_parallel(v.data(), n * sizeof(T));
    v.resize(n);
    return v;
}

}  // namespace zorva::base
