#pragma once
// n zeros in a plain vector (for a type that cannot take ScratchVec's allocator), its pages
// offered huge pages before the one thread that zero-fills it touches them: a fault per 2 MiB
// instead of one per 4 KiB (35,000 for a 144 MB picture).

#include <cstddef>
#include <vector>

#include "zorva/base/large_pages.h"

namespace zorva::base {

template <class T>
std::vector<T> zeroed_vector(std::size_t n) {
    std::vector<T> v;
    v.reserve(n);
    advise_huge_pages(v.data(), n * sizeof(T));
    v.resize(n);
    return v;
}

}  // namespace zorva::base
