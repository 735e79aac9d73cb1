#include "zorva/base/large_pages.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace zorva::base {

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

std::size_t round_up(std::size_t bytes) { return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE; }

}  // namespace

void* allocate_large(std::size_t bytes) {
    const std::size_t size = round_up(bytes);
    if (size < bytes || size + HUGE_PAGE < size) throw std::bad_alloc();
    // Map one huge page more than needed, then trim both ends so the buffer starts on a
    // huge-page boundary: the kernel backs only aligned 2 MiB ranges with huge pages.
    void* raw = mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    if (aligned > start) munmap(raw, aligned - start);
    const std::size_t tail = HUGE_PAGE - (aligned - start);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* p = reinterpret_cast<void*>(aligned);
    // Advice only: without transparent huge pages the buffer still works with small pages.
    madvise(p, size, MADV_HUGEPAGE);
    return p;
}

void deallocate_large(void* p, std::size_t bytes) noexcept { munmap(p, round_up(bytes)); }

}  // namespace zorva::base
