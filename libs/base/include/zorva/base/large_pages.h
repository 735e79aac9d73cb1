#pragma once
// Memory for large buffers (pixels, a sort's scratch). Writing a fresh buffer of hundreds of
// megabytes costs one page fault per 4 KiB page, which on a virtual machine dominates a pass
// over it; these buffers are mapped on their own and offered transparent huge pages, so a
// 24 MP float image takes a few hundred faults instead of tens of thousands.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace zorva::base {

// Buffers from this size up take the large-page path: from one huge page up, so that the
// working planes of a megapixel or so that a pass makes and drops again (a feature detector's
// blurs, a working image) come back from the free list with their pages in place, where the
// heap gave them back to the system and took a fault per 4 KiB page on every call.
inline constexpr std::size_t LARGE_BUFFER_BYTES = std::size_t{2} << 20;

// Like ::operator new(bytes): never null, throws std::bad_alloc when the memory cannot be had.
// The contents are unspecified: a buffer of the same rounded size given back earlier is
// handed out again, its pages already in place (a fresh mapping costs a fault per page on
// first touch, on every frame of a pipeline that allocates its intermediates anew).
void* allocate_large(std::size_t bytes);
// `bytes` must be the size given to allocate_large. The buffer is kept for reuse while the
// kept ones stay within LARGE_BUFFERS_KEPT_BYTES (the longest kept go first), else unmapped.
void deallocate_large(void* p, std::size_t bytes) noexcept;

// What the free list of large buffers may hold at once.
inline constexpr std::size_t LARGE_BUFFERS_KEPT_BYTES = std::size_t{1} << 30;
inline constexpr std::size_t LARGE_BUFFERS_KEPT = 8;

// Gives every buffer kept for reuse back to the system (the process's memory-release path
// calls it along with the allocator's own trim).
void release_large_buffers() noexcept;

// What large buffers take, for profiling stage tables. `held` counts what is mapped: the
// buffers in use and those kept for reuse (which stay resident).
struct LargeBufferUse {
    std::uint64_t allocated = 0;  // bytes handed out by allocate_large since the start
    std::uint64_t held = 0;
    std::uint64_t peak = 0;  // the most held since the peak was last reset
};
LargeBufferUse large_buffer_use() noexcept;
// Sets the peak to what is held now and gives the peak before. A step measured inside another
// resets it, reads its own, and raises it back by the outer peak it was given.
std::uint64_t reset_large_buffer_peak() noexcept;
void raise_large_buffer_peak(std::uint64_t bytes) noexcept;

// Address space of `bytes` whose pages read as zero and take memory only once written (a
// file-sized image of which a few ranges are filled). Null when it cannot be had.
void* map_sparse(std::size_t bytes) noexcept;
void unmap_sparse(void* p, std::size_t bytes) noexcept;

// Asks for huge pages under the aligned 2 MiB ranges of a buffer not yet touched; a hint only.
void advise_huge_pages(void* p, std::size_t bytes) noexcept;

// An allocator whose value-less construct() default-initialises: a vector of a trivial type
// sized with vector(n) is not zero-filled, so the pass that writes every element also
// touches its pages first. Everything else (copies, vector(n, T{}), push_back) behaves as
// with std::allocator. Large buffers come from allocate_large.
template <class T, std::size_t LARGE = LARGE_BUFFER_BYTES>
struct DefaultInitAllocator : std::allocator<T> {
    using std::allocator<T>::allocator;
    template <class U>
    struct rebind {
        using other = DefaultInitAllocator<U, LARGE>;
    };
    DefaultInitAllocator() noexcept = default;
    template <class U>
    DefaultInitAllocator(const DefaultInitAllocator<U, LARGE>&) noexcept {}
    [[nodiscard]] T* allocate(std::size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        if (n * sizeof(T) >= LARGE && alignof(T) <= 4096) {
            return static_cast<T*>(allocate_large(n * sizeof(T)));
        }
        return std::allocator<T>::allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) >= LARGE && alignof(T) <= 4096) {
            deallocate_large(p, n * sizeof(T));
            return;
        }
        std::allocator<T>::deallocate(p, n);
    }
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A vector that is not zero-filled on sizing, for a pass's working memory: from 1 MiB up it
// takes a mapping of its own (a fault per 2 MiB, where small pages cost one per 4 KiB).
template <class T>
using ScratchVec = std::vector<T, DefaultInitAllocator<T, std::size_t{1} << 20>>;

}  // namespace zorva::base
