// Counts the calls to operator new made on the calling thread, for tests and benchmarks that
// show a piece of code allocates nothing. Replaces the global operator new: include it in one
// unit of a program only.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace zorva_test {

inline thread_local std::size_t allocations = 0;

// The allocations made on this thread while it lives.
class AllocationCount {
public:
    AllocationCount() : start_(allocations) {}
    std::size_t count() const { return allocations - start_; }

private:
    std::size_t start_;
};

inline void* counted_allocation(std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}

}  // namespace zorva_test

void* operator new(std::size_t n) { return zorva_test::counted_allocation(n); }
void* operator new[](std::size_t n) { return zorva_test::counted_allocation(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    ++zorva_test::allocations;
    return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
