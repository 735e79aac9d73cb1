/*
 * Yields the decode allowance in bytes: the value last set or, while that is zero, half the
 * physical memory, worked out once on first need.
 */
#include "zorva/base/memory_allowance.h"

#include <atomic>
#include <limits>

#include <unistd.h>

namespace zorva::base {

namespace {

std::atomic<std::uint64_t> chosen{0};

}  // namespace

std::uint64_t physical_memory() noexcept {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGE_SIZE);
    // An unknown size counts as unlimited, so the default allowance becomes huge rather than zero.
    if (pages <= 0 || page <= 0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
}

std::uint64_t decode_allowance() noexcept {
    if (const std::uint64_t set = chosen.load(std::memory_order_relaxed)) return set;
    static const std::uint64_t half = physical_memory() / 2;
    return half;
}

void set_decode_allowance(std::uint64_t bytes) noexcept { chosen.store(bytes, std::memory_order_relaxed); }

}  // namespace zorva::base
