// The zero-filled sample buffer of a decode. A raw frame is tens of megabytes of fresh
// memory; it is offered to transparent huge pages before the first touch, which turns
// thousands of page faults into a few dozen.
#pragma once

#include <cstdint>
#include <vector>

#include "zorva/base/large_pages.h"

namespace zorva::ljpeg::detail {

inline std::vector<std::uint16_t> zeroed_samples(std::size_t count) {
    std::vector<std::uint16_t> v;
    v.reserve(count);
    if (count * sizeof(std::uint16_t) >= base::LARGE_BUFFER_BYTES) base::advise_huge_pages(v.data(), count * sizeof(std::uint16_t));
    v.assign(count, 0);
    return v;
}

}  // namespace zorva::ljpeg::detail
