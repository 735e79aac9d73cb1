/*
 * Hands out large buffers rounded up to whole 2 MiB pages and keeps returned ones for reuse. An
 * allocation first looks in a mutex-guarded free list for a buffer of the same rounded size and
 * maps a fresh one only when there is none. A returned buffer goes back to that list, or is
 * unmapped if the list refuses it or the thread is in a KeepNoLargeBuffers scope. Atomic counters
 * follow the bytes requested, mapped and mapped at peak; kept buffers still count as mapped. The
 * sparse mappings use neither the list nor the counters.
 */
#include "zorva/base/large_pages.h"
#include "zorva/base/discard_pages.h"
#include "zorva/base/large_pages_scope.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zorva::base {

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

// 3 MiB becomes 4 MiB. Near the top of the range the sum wraps to a small result, which
// allocate_large detects.
std::size_t round_up(std::size_t bytes) { return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE; }

// A fresh buffer of `size` bytes (a multiple of HUGE_PAGE) starting on a huge-page boundary.
void* map_fresh(std::size_t size) {
    if (size + HUGE_PAGE < size) throw std::bad_alloc();
#if defined(__linux__)
    // Map one huge page more than needed, then trim both ends so the buffer starts on a
    // huge-page boundary: the kernel backs only aligned 2 MiB ranges with huge pages.
    void* raw = mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    if (aligned > start) munmap(raw, aligned - start);
    // The two trimmed ends add up to one huge page. For 4 MiB mapped at 5 MiB, the range is 5 to
    // 11: 1 MiB goes in front, the buffer is 6 to 10, and 1 MiB goes behind.
    const std::size_t tail = HUGE_PAGE - (aligned - start);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* p = reinterpret_cast<void*>(aligned);
    advise_huge_pages(p, size);
    return p;
#else
    void* p = std::aligned_alloc(HUGE_PAGE, size);
    if (!p) throw std::bad_alloc();
    return p;
#endif
}

// Process-wide, like the free list whose buffers they count.
struct Counters {
    std::atomic<std::uint64_t> allocated{0};
    std::atomic<std::uint64_t> held{0};
    std::atomic<std::uint64_t> peak{0};

    void raise(std::uint64_t v) noexcept {
        std::uint64_t p = peak.load(std::memory_order_relaxed);
        // A failed exchange reloads p, so the loop ends once this value is stored or another
        // thread has stored one at least as high.
        while (p < v && !peak.compare_exchange_weak(p, v, std::memory_order_relaxed)) {}
    }
    void mapped(std::size_t size) noexcept { raise(held.fetch_add(size, std::memory_order_relaxed) + size); }
    void unmapped(std::size_t size) noexcept { held.fetch_sub(size, std::memory_order_relaxed); }
};

Counters& counters() {
    static Counters* const c = new Counters;
    return *c;
}

void unmap(void* p, std::size_t size) noexcept {
    counters().unmapped(size);
#if defined(__linux__)
    munmap(p, size);
#else
    (void)size;
    std::free(p);
#endif
}

// Buffers given back, by rounded size, the most recent last.
class FreeList {
public:
    void* take(std::size_t size) noexcept {
        std::lock_guard lock(mutex_);
        // Searches from the back to reuse the most recently returned buffer. Only an exact size
        // fits, because the caller later gives the buffer back under that size.
        for (std::size_t i = kept_.size(); i-- > 0;) {
            if (kept_[i].size != size) continue;
            void* p = kept_[i].p;
            bytes_ -= size;
            kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));
            return p;
        }
        return nullptr;
    }

    // False when the buffer is not kept (the caller unmaps it).
    bool give(void* p, std::size_t size) noexcept {
        // Such a buffer would push out all the others and then itself.
        if (size > LARGE_BUFFERS_KEPT_BYTES) return false;
        {
            std::lock_guard lock(mutex_);
            try {
                // Room for one above the limit is enough, as each call trims back to the limit.
                // With it reserved, push_back cannot throw after the list has taken the buffer.
                kept_.reserve(LARGE_BUFFERS_KEPT + 1);
            } catch (...) {
                return false;
            }
            kept_.push_back({p, size});
            bytes_ += size;
            std::size_t cut = 0;
            std::size_t bytes = bytes_;
            // Counts how many of the oldest buffers must go until both limits hold. If the limit
            // were 2 buffers, returning a third small one would make cut 1.
            while (bytes > LARGE_BUFFERS_KEPT_BYTES || kept_.size() - cut > LARGE_BUFFERS_KEPT)
                bytes -= kept_[cut++].size;
            for (std::size_t i = 0; i < cut; ++i) unmap(kept_[i].p, kept_[i].size);
            kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(cut));
            bytes_ = bytes;
        }
        return true;
    }

    void clear() noexcept {
        std::vector<Kept> gone;
        {
            std::lock_guard lock(mutex_);
            gone.swap(kept_);
            bytes_ = 0;
        }
        // Unmapped outside the lock: an unmap of a touched buffer can take a while.
        for (const Kept& k : gone) unmap(k.p, k.size);
    }

private:
    struct Kept {
        void* p;
        std::size_t size;
    };
    std::mutex mutex_;
    std::vector<Kept> kept_;
    std::size_t bytes_ = 0;
};

FreeList& free_list() {
    // Never destroyed: buffers may be given back while the process ends.
    static FreeList* const list = new FreeList;
    return *list;
}

}  // namespace

void* allocate_large(std::size_t bytes) {
    const std::size_t size = round_up(bytes);
    // Smaller than asked means that the rounding wrapped.
    if (size < bytes) throw std::bad_alloc();
    // Counts reused buffers too, whereas held changes only when memory is mapped or unmapped.
    counters().allocated.fetch_add(size, std::memory_order_relaxed);
    if (void* p = free_list().take(size)) return p;
    void* p = map_fresh(size);
    counters().mapped(size);
    return p;
}

namespace {
// Depths rather than flags, so the end of an inner scope leaves an outer one in force. Being
// thread-local, they do not affect what other threads allocate or free.
thread_local unsigned keep_none = 0;
thread_local unsigned small_pages = 0;
}

KeepNoLargeBuffers::KeepNoLargeBuffers() noexcept { ++keep_none; }
KeepNoLargeBuffers::~KeepNoLargeBuffers() { --keep_none; }

NoFreshHugePages::NoFreshHugePages() noexcept { ++small_pages; }
NoFreshHugePages::~NoFreshHugePages() { --small_pages; }

// The byte count must round to the same size as the one allocated, since the list and munmap both
// rely on it.
void deallocate_large(void* p, std::size_t bytes) noexcept {
    const std::size_t size = round_up(bytes);
    if (keep_none > 0 || !free_list().give(p, size)) unmap(p, size);
}

void release_large_buffers() noexcept { free_list().clear(); }

LargeBufferUse large_buffer_use() noexcept {
    const Counters& c = counters();
    return {c.allocated.load(std::memory_order_relaxed), c.held.load(std::memory_order_relaxed),
            c.peak.load(std::memory_order_relaxed)};
}

std::uint64_t reset_large_buffer_peak() noexcept {
    Counters& c = counters();
    // The new peak starts from what is mapped now, not from zero, because those bytes are still in
    // use or kept.
    return c.peak.exchange(c.held.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void raise_large_buffer_peak(std::uint64_t bytes) noexcept { counters().raise(bytes); }

void* map_sparse(std::size_t bytes) noexcept {
    if (bytes == 0) return nullptr;
#if defined(__linux__)
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_NORESERVE
    // Asks the kernel not to reserve swap for the whole range, which may be far larger than the
    // part ever touched.
    flags |= MAP_NORESERVE;
#endif
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
#else
    return std::calloc(bytes, 1);
#endif
}

void unmap_sparse(void* p, std::size_t bytes) noexcept {
    if (!p) return;
#if defined(__linux__)
    munmap(p, bytes);
#else
    (void)bytes;
    std::free(p);
#endif
}

void discard_pages(void* p, std::size_t bytes) noexcept {
#if defined(__linux__)
    constexpr std::uintptr_t PAGE = 4096;
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    // Rounds inward, so bytes outside the range that share its first or last page survive. For
    // 10000 bytes at address 5000, first is 8192 and end is 12288: one page is dropped and reads
    // as zeros afterwards if it is private anonymous memory.
    const std::uintptr_t first = (begin + PAGE - 1) & ~(PAGE - 1), end = (begin + bytes) & ~(PAGE - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
#else
    (void)p;
    (void)bytes;
#endif
}

void advise_huge_pages(void* p, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (small_pages > 0) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (begin + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t end = begin + bytes;
    // Only whole huge pages inside the range are advised: 6 MiB starting at 1 MiB gives first at 2
    // MiB and end at 7 MiB, so 4 MiB are advised. The test also keeps end - first from wrapping on
    // short ranges.
    if (end >= first + HUGE_PAGE) madvise(reinterpret_cast<void*>(first), (end - first) & ~(HUGE_PAGE - 1), MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

}  // namespace zorva::base
