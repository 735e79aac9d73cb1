// The zero-filled sample buffer of a decode. A raw frame is tens of megabytes of fresh
// memory; on Linux it is offered to transparent huge pages before the first touch, which
// turns thousands of page faults into a few dozen.
#pragma once

#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zorva::raw::ljpeg::detail {

inline std::vector<std::uint16_t> zeroed_samples(std::size_t count) {
    std::vector<std::uint16_t> v;
    v.reserve(count);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
    const auto begin = reinterpret_cast<std::uintptr_t>(v.data());
    const std::uintptr_t end = begin + count * sizeof(std::uint16_t);
    const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    if (count * sizeof(std::uint16_t) >= 4 * kHuge && end > first + kHuge)
        ::madvise(reinterpret_cast<void*>(first), (end - first) & ~(kHuge - 1), MADV_HUGEPAGE);  // a hint only
#endif
    v.assign(count, 0);
    return v;
}

}  // namespace zorva::raw::ljpeg::detail
